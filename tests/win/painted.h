// What the kit's windows show, read back: a pixel of a window's painting, rendered
// off-screen, and the colour of one character of a rich edit control.
#pragma once

#include <windows.h>

#include <richedit.h>

#include <vector>

#include "deck_ui/draw.h"

namespace deck {

// What `read` finds in the window's painting, rendered off-screen: read(dc, client rect).
template <class Read>
auto printed(HWND hwnd, Read read) {
  RECT rc{};
  ::GetClientRect(hwnd, &rc);
  WindowDc screen(nullptr);
  UniqueMemoryDc dc(::CreateCompatibleDC(screen.get()));
  UniqueBitmap bmp(::CreateCompatibleBitmap(screen.get(), rc.right, rc.bottom));
  Selected sel(dc.get(), bmp.get());
  ::SendMessageW(hwnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc.get()), PRF_CLIENT);
  return read(dc.get(), rc);
}

inline Color painted(HWND hwnd, int x, int y) {
  return printed(hwnd, [&](HDC dc, RECT) { return from_colorref(::GetPixel(dc, x, y)); });
}

// Every pixel, row by row: for small windows.
inline std::vector<COLORREF> painted(HWND hwnd) {
  return printed(hwnd, [](HDC dc, RECT rc) {
    std::vector<COLORREF> all;
    for (int y = 0; y < rc.bottom; ++y)
      for (int x = 0; x < rc.right; ++x) all.push_back(::GetPixel(dc, x, y));
    return all;
  });
}

inline Color char_colour(HWND rich, LONG at) {
  CHARRANGE r{at, at + 1};
  ::SendMessageW(rich, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&r));
  CHARFORMAT2W cf{};
  cf.cbSize = sizeof cf;
  ::SendMessageW(rich, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
  return from_colorref(cf.crTextColor);
}

}  // namespace deck
