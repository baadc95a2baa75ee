// Placing a top-level window of the kit on its screen.
#pragma once

#include "deck_ui/core/layout.h"
#include "deck_ui/widget.h"

namespace deck {

// Sizes the window to px(w) × px(h) (at most the work area less 40 × 80) and centres it in
// the work area, 30 pixels above the middle.
void center_window(Window& win, int w, int h);

// Sizes the window towards the size its content asks for: growing never beyond the work
// area, shrinking never below `least`; keeps it inside the work area. A maximised window
// stays as it is.
void fit_to_content(Window& win, Size least);

}  // namespace deck
