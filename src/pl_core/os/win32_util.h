// Shared by the Win32 side of the seam: UTF-8/UTF-16 conversion and owning handles.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace pl::os {

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

// Owns one handle of any kind: move-only, closed exactly once.
template <typename T, auto Close, std::intptr_t Invalid>
class Unique {
 public:
  Unique() = default;
  explicit Unique(T h) : h_(h) {}
  Unique(Unique&& o) noexcept : h_(std::exchange(o.h_, none())) {}
  Unique& operator=(Unique&& o) noexcept {
    if (this != &o) reset(std::exchange(o.h_, none()));
    return *this;
  }
  Unique(const Unique&) = delete;
  Unique& operator=(const Unique&) = delete;
  ~Unique() { reset(); }

  T get() const { return h_; }
  T* put() {
    reset();
    return &h_;
  }
  T release() { return std::exchange(h_, none()); }
  void reset(T h = none()) {
    if (h_ != none()) Close(h_);
    h_ = h;
  }
  explicit operator bool() const { return h_ != none(); }

 private:
  static T none() { return (T)(Invalid); }
  T h_ = none();
};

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
using UniqueHandle = Unique<HANDLE, close_handle, 0>;
using UniqueFile = Unique<HANDLE, close_handle, -1>;  // INVALID_HANDLE_VALUE
using UniqueKey = Unique<HKEY, close_key, 0>;
using UniqueLocal = Unique<HLOCAL, free_local, 0>;
using UniqueService = Unique<SC_HANDLE, close_service, 0>;

}  // namespace pl::os
