// What the kit's windows show, read back: a pixel of a window's painting, rendered
// off-screen, and the colour of one character of a rich edit control.
#pragma once

#include <windows.h>

#include <richedit.h>

#include "deck_ui/draw.h"

namespace deck {

inline Color painted(HWND hwnd, int x, int y) {
  RECT rc{};
  ::GetClientRect(hwnd, &rc);
  WindowDc screen(nullptr);
  UniqueMemoryDc dc(::CreateCompatibleDC(screen.get()));
  UniqueBitmap bmp(::CreateCompatibleBitmap(screen.get(), rc.right, rc.bottom));
  Selected sel(dc.get(), bmp.get());
  ::SendMessageW(hwnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc.get()), PRF_CLIENT);
  return from_colorref(::GetPixel(dc.get(), x, y));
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
