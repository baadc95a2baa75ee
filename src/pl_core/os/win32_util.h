// Shared by the Win32 side of the seam: UTF-8/UTF-16 conversion and owning handles.
#pragma once

#include <windows.h>

#include "base/unique.h"
#include "base/utf.h"

namespace pl::os {

using base::narrow;
using base::widen;

inline void close_handle(HANDLE h) {
  ::CloseHandle(h);
}
inline void close_key(HKEY k) {
  ::RegCloseKey(k);
}
inline void free_local(HLOCAL p) {
  ::LocalFree(p);
}
inline void close_service(SC_HANDLE h) {
  ::CloseServiceHandle(h);
}

// Kernel objects: null means none. Files: INVALID_HANDLE_VALUE means none.
using UniqueHandle = base::Unique<HANDLE, close_handle, 0>;
using UniqueFile = base::Unique<HANDLE, close_handle, -1>;  // INVALID_HANDLE_VALUE
using UniqueKey = base::Unique<HKEY, close_key, 0>;
using UniqueLocal = base::Unique<HLOCAL, free_local, 0>;
using UniqueService = base::Unique<SC_HANDLE, close_service, 0>;

}  // namespace pl::os
