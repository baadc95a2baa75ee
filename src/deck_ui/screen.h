// The screen a window is on: its pixel density, its size and work area, and placing a
// top-level window on it.
#pragma once

#include <windows.h>

#include <string_view>

#include "deck_ui/core/geometry.h"
#include "deck_ui/core/layout.h"
#include "deck_ui/widget.h"

namespace deck {

// Derives the window's screen factor from the pixels per inch of its screen and sets its
// point scaling. Every kit window does so when it is made; called again, it reads the
// screen the window is on now, for content made after.
void init_scaling(HWND root);

// The outer size of the top-level window for a client area of the given size: its frame as
// its own screen draws it.
Size outer_size(HWND hwnd, Size client);

// The whole of the window's monitor, in screen pixels.
Rect screen_area(HWND hwnd);
// The part of the window's monitor that the taskbar leaves free, in screen pixels.
Rect work_area(HWND hwnd);

// Sizes the window to px(w) × px(h) (at most the work area less 40 × 80) and centres it in
// the work area, 30 pixels above the middle.
void center_window(Window& win, int w, int h);

// Sizes the window towards the size its content asks for: growing never beyond the work
// area, shrinking never below `least`; keeps it inside the work area. A maximised window
// stays as it is.
void fit_to_content(Window& win, Size least);

// Brings to the front the first visible top-level window of the kit in another process
// whose title begins with `title` (restoring it when it is minimised); false when there is
// none on this desktop, as for one in another signed-in account.
bool raise_other_instance(std::string_view title);

}  // namespace deck
