// Whether the tests run under Wine, for what only real Windows shows: Wine keeps no
// security descriptors on files, it derives them from the Unix modes, with the caller's
// account as the owner of its own files.
#pragma once

#include <windows.h>

namespace pl::test {

inline bool on_wine() {
  return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

}  // namespace pl::test
