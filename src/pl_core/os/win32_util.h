// Shared by the Win32 side of the seam: UTF-8/UTF-16 conversion and owning handles.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <utility>

namespace pl::os {

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

// Owns one handle of any kind: move-only, closed exactly once.
template <typename T, auto Close, auto Invalid>
class Unique {
 public:
  Unique() = default;
  explicit Unique(T h) : h_(h) {}
  Unique(Unique&& o) noexcept : h_(std::exchange(o.h_, T(Invalid))) {}
  Unique& operator=(Unique&& o) noexcept {
    if (this != &o) reset(std::exchange(o.h_, T(Invalid)));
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
  T release() { return std::exchange(h_, T(Invalid)); }
  void reset(T h = T(Invalid)) {
    if (h_ != T(Invalid)) Close(h_);
    h_ = h;
  }
  explicit operator bool() const { return h_ != T(Invalid); }

 private:
  T h_ = T(Invalid);
};

inline void close_handle(HANDLE h) { ::CloseHandle(h); }
inline void close_key(HKEY k) { ::RegCloseKey(k); }
inline void free_local(HLOCAL p) { ::LocalFree(p); }

// Kernel objects: null means none. Files: INVALID_HANDLE_VALUE means none.
using UniqueHandle = Unique<HANDLE, close_handle, nullptr>;
using UniqueFile = Unique<HANDLE, close_handle, INVALID_HANDLE_VALUE>;
using UniqueKey = Unique<HKEY, close_key, nullptr>;
using UniqueLocal = Unique<HLOCAL, free_local, nullptr>;

}  // namespace pl::os
