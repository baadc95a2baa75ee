// The stack protector's own run-time (src/base/stack_guard_mingw.cpp): seeded before the
// first test, and a frame overrun past its guard ends the process before it returns.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

extern "C" std::uintptr_t __stack_chk_guard;

namespace base {
namespace {

// The value the guard has before its seeding, in stack_guard_mingw.cpp.
constexpr std::uintptr_t UNSEEDED = 0x2b992ddfa232;
constexpr DWORD FAIL_FAST = 0xC0000602;  // STATUS_FAIL_FAST_EXCEPTION, of ntstatus.h

// Writes n bytes into a buffer of 16, through a pointer the compiler cannot see through.
[[gnu::noinline]] void write_into_frame(std::size_t n) {
  char buf[16];
  volatile char* volatile p = buf;
  for (std::size_t i = 0; i < n; ++i) p[i] = 'x';
}

TEST(StackGuard, IsSeededBeforeTheProgramRuns) {
  EXPECT_NE(__stack_chk_guard, UNSEEDED);
  EXPECT_NE(__stack_chk_guard, 0u);
}

TEST(StackGuard, AnOverrunEndsTheProcessBeforeTheFrameReturns) {
  write_into_frame(16);  // up to the end of the buffer: fine
  EXPECT_EXIT(
      {
        write_into_frame(64);
        ::ExitProcess(0);
      },
      // Ended by the protector, not by a crash at the smashed return address: Windows gives
      // the overrun's own code, Wine that of any fail-fast end.
      [](int code) {
        const auto status = static_cast<DWORD>(code);
        return status == static_cast<DWORD>(STATUS_STACK_BUFFER_OVERRUN) || status == FAIL_FAST;
      },
      "");
}

}  // namespace
}  // namespace base
