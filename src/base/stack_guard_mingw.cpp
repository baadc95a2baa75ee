// The run-time of the stack protector (-fstack-protector-strong), in place of the
// compiler's libssp: that one seeds its guard through CryptAcquireContext in a static
// constructor, which loads a cryptographic provider, and the DLLs under it, before the
// program's first line can keep the DLL search to System32.
#include <windows.h>

#include <cstdint>

namespace {

// Seeded as the Microsoft C run-time seeds its /GS cookie: from values that differ for
// every process and start, the stack's own randomised address among them, loading nothing.
// Run before the program's own static constructors, and never itself checked: the guard
// changes under it.
__attribute__((constructor(101), no_stack_protector)) void seed_stack_guard();

}  // namespace

extern "C" {

std::uintptr_t __stack_chk_guard = 0x2b992ddfa232;

// A smashed frame: nothing of the process can be trusted any more, so no handler may run.
[[noreturn]] __attribute__((no_stack_protector)) void __stack_chk_fail() {
  EXCEPTION_RECORD overrun{};
  overrun.ExceptionCode = static_cast<DWORD>(STATUS_STACK_BUFFER_OVERRUN);
  overrun.ExceptionFlags = EXCEPTION_NONCONTINUABLE;
  ::RaiseFailFastException(&overrun, nullptr, 0);
  ::TerminateProcess(::GetCurrentProcess(), STATUS_STACK_BUFFER_OVERRUN);
  for (;;) {
  }
}

}  // extern "C"

namespace {

void seed_stack_guard() {
  FILETIME now{};
  ::GetSystemTimeAsFileTime(&now);
  LARGE_INTEGER counter{};
  ::QueryPerformanceCounter(&counter);
  std::uintptr_t seed = (std::uintptr_t{now.dwHighDateTime} << 32) ^ now.dwLowDateTime;
  seed ^= ::GetCurrentThreadId();
  seed ^= ::GetCurrentProcessId();
  seed ^= ::GetTickCount64() << 24;
  seed ^= (static_cast<std::uintptr_t>(counter.QuadPart) << 32) ^
          static_cast<std::uintptr_t>(counter.QuadPart);
  seed ^= reinterpret_cast<std::uintptr_t>(&seed);
  __stack_chk_guard = seed & 0x0000ffffffffffff;
}

}  // namespace
