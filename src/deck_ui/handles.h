// Owning wrappers for the Win32 handles the kit creates: move-only, released exactly once.
#pragma once

#include <windows.h>

#include <usp10.h>

#include <utility>

namespace deck {

// Traits give the handle type, its empty value and how to release it.
template <typename Traits>
class Owned {
 public:
  using Handle = typename Traits::Handle;

  Owned() = default;
  explicit Owned(Handle h) : h_(h) {}
  Owned(Owned&& o) noexcept : h_(o.release()) {}
  Owned& operator=(Owned&& o) noexcept {
    if (this != &o) reset(o.release());
    return *this;
  }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  ~Owned() { reset(); }

  Handle get() const { return h_; }
  explicit operator bool() const { return h_ != Traits::empty(); }
  Handle release() { return std::exchange(h_, Traits::empty()); }
  void reset(Handle h = Traits::empty()) {
    if (h_ != Traits::empty()) Traits::close(h_);
    h_ = h;
  }

 private:
  Handle h_ = Traits::empty();
};

struct WindowTraits {
  using Handle = HWND;
  static Handle empty() { return nullptr; }
  static void close(Handle h) { ::DestroyWindow(h); }
};

template <typename T>
struct GdiTraits {
  using Handle = T;
  static Handle empty() { return nullptr; }
  static void close(Handle h) { ::DeleteObject(h); }
};

struct MemoryDcTraits {
  using Handle = HDC;
  static Handle empty() { return nullptr; }
  static void close(Handle h) { ::DeleteDC(h); }
};

struct LibraryTraits {
  using Handle = HMODULE;
  static Handle empty() { return nullptr; }
  static void close(Handle h) { ::FreeLibrary(h); }
};

template <typename T>
struct ComTraits {
  using Handle = T*;
  static Handle empty() { return nullptr; }
  static void close(Handle h) { h->Release(); }
};

using UniqueWindow = Owned<WindowTraits>;
using UniqueFont = Owned<GdiTraits<HFONT>>;
using UniqueBrush = Owned<GdiTraits<HBRUSH>>;
using UniqueBitmap = Owned<GdiTraits<HBITMAP>>;
using UniqueMemoryDc = Owned<MemoryDcTraits>;
using UniqueLibrary = Owned<LibraryTraits>;
template <typename T>
using UniqueCom = Owned<ComTraits<T>>;

// A device context borrowed from a window (GetDC), given back on destruction.
class WindowDc {
 public:
  explicit WindowDc(HWND hwnd) : hwnd_(hwnd), dc_(::GetDC(hwnd)) {}
  WindowDc(const WindowDc&) = delete;
  WindowDc& operator=(const WindowDc&) = delete;
  ~WindowDc() {
    if (dc_) ::ReleaseDC(hwnd_, dc_);
  }
  HDC get() const { return dc_; }

 private:
  HWND hwnd_;
  HDC dc_;
};

// BeginPaint in the constructor, EndPaint in the destructor.
class Painting {
 public:
  explicit Painting(HWND hwnd) : hwnd_(hwnd) { ::BeginPaint(hwnd, &ps_); }
  Painting(const Painting&) = delete;
  Painting& operator=(const Painting&) = delete;
  ~Painting() { ::EndPaint(hwnd_, &ps_); }
  HDC dc() const { return ps_.hdc; }
  const RECT& area() const { return ps_.rcPaint; }

 private:
  HWND hwnd_;
  PAINTSTRUCT ps_{};
};

// Selects a GDI object into a device context for the life of the guard.
class Selected {
 public:
  Selected(HDC dc, HGDIOBJ obj) : dc_(dc), old_(::SelectObject(dc, obj)) {}
  Selected(const Selected&) = delete;
  Selected& operator=(const Selected&) = delete;
  ~Selected() { ::SelectObject(dc_, old_); }

 private:
  HDC dc_;
  HGDIOBJ old_;
};

// Uniscribe's cache of a font's glyphs, filled by its calls and freed at the end.
class ShapingCache {
 public:
  ShapingCache() = default;
  ShapingCache(const ShapingCache&) = delete;
  ShapingCache& operator=(const ShapingCache&) = delete;
  ~ShapingCache() { ::ScriptFreeCache(&cache_); }
  SCRIPT_CACHE* get() { return &cache_; }

 private:
  SCRIPT_CACHE cache_ = nullptr;
};

}  // namespace deck
