// A DLL under the name of one the program loads (tests/CMakeLists.txt links one per name),
// for tests/e2e/test_dll_search.py to put beside the program: loaded, it leaves a marker
// file beside itself, named after it with ".loaded" added. It exports nothing, for the
// program must never load it: under Wine a program that did load it in place of the real
// one gets stubs, and ends at the first call into them, after the marker is written.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  wchar_t path[MAX_PATH + 8];
  const DWORD n = ::GetModuleFileNameW(self, path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return TRUE;
  ::lstrcatW(path, L".loaded");
  HANDLE marker = ::CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (marker != INVALID_HANDLE_VALUE) ::CloseHandle(marker);
  return TRUE;
}
