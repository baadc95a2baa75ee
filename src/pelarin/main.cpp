// The program's entry: one file plays the guard, the self-check and the control panel.
#include <windows.h>

#include <string_view>

#include "pl_core/guard.h"

namespace {

bool has_switch(int argc, wchar_t** argv, std::wstring_view sw) {
  for (int i = 1; i < argc; ++i)
    if (sw == argv[i]) return true;
  return false;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (has_switch(argc, argv, L"--enforce")) return pl::enforce_loop();
  return 0;
}
