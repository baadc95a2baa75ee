// The screen a window is on: its pixel density, its size and work area.
#pragma once

#include <windows.h>

#include <optional>
#include <string_view>

#include "deck_ui/core/geometry.h"
#include "deck_ui/core/layout.h"

namespace deck {

// Pixels per inch of the window's screen; nullopt when Windows cannot say.
std::optional<double> screen_dpi(HWND hwnd);

// The outer size of the top-level window for a client area of the given size: its frame as
// its own screen draws it.
Size outer_size(HWND hwnd, Size client);

// The whole of the window's monitor, in screen pixels.
Rect screen_area(HWND hwnd);
// The part of the window's monitor that the taskbar leaves free, in screen pixels.
Rect work_area(HWND hwnd);

// Brings to the front the first visible top-level window of the kit in another process
// whose title begins with `title` (restoring it when it is minimised); false when there is
// none on this desktop, as for one in another signed-in account.
bool raise_other_instance(std::string_view title);

}  // namespace deck
