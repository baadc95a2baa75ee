// DLLs of Windows beyond the program's import table, loaded from System32 alone (Windows
// only). The delay-loaded ones of cmake/system_dlls.cmake come here on their first call.
#pragma once

#include <windows.h>

namespace base {

// The DLL `name` ("Msftedit.dll") from System32, never from the program's folder, the
// current one or PATH. One that cannot be loaded ends the program with a message naming
// it: without its DLLs nothing the program goes on to do would work.
HMODULE system_dll(const char* name);

}  // namespace base
