// The Win32 kernel, registry, service and COM handles as owning wrappers (Windows only).
#pragma once

#include <windows.h>

#include <oleauto.h>

#include "base/unique.h"

namespace base {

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
template <typename T>
void release(T* p) {
  p->Release();
}
inline void free_bstr(BSTR s) {
  ::SysFreeString(s);
}

// Kernel objects: null means none. Files and snapshots: INVALID_HANDLE_VALUE means none.
using UniqueHandle = Unique<HANDLE, close_handle, 0>;
using UniqueFile = Unique<HANDLE, close_handle, -1>;
using UniqueKey = Unique<HKEY, close_key, 0>;
using UniqueLocal = Unique<HLOCAL, free_local, 0>;
using UniqueService = Unique<SC_HANDLE, close_service, 0>;
// A COM interface pointer, released once; a BSTR, freed once.
template <typename T>
using UniqueCom = Unique<T*, release<T>>;
using UniqueBstr = Unique<BSTR, free_bstr, 0>;

}  // namespace base
