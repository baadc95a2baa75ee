// Owning wrappers for the Win32 handles the kit creates, on the base library's template, and
// guards for what is borrowed.
#pragma once

#include <windows.h>

#include <usp10.h>

#include "base/unique.h"
#include "base/win32_handles.h"

namespace deck {

inline void destroy_window(HWND h) {
  ::DestroyWindow(h);
}
template <typename T>
void delete_object(T h) {
  ::DeleteObject(h);
}
inline void delete_dc(HDC h) {
  ::DeleteDC(h);
}
inline void free_library(HMODULE h) {
  ::FreeLibrary(h);
}

using UniqueWindow = base::Unique<HWND, destroy_window>;
using UniqueFont = base::Unique<HFONT, delete_object<HFONT>>;
using UniqueBrush = base::Unique<HBRUSH, delete_object<HBRUSH>>;
using UniqueBitmap = base::Unique<HBITMAP, delete_object<HBITMAP>>;
using UniqueMemoryDc = base::Unique<HDC, delete_dc>;
using UniqueLibrary = base::Unique<HMODULE, free_library>;
using base::UniqueCom;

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
