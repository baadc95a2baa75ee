// High contrast: while Windows runs a high-contrast theme the kit draws every palette
// colour as the system colour that stands for it, and follows the setting while it runs.
#pragma once

#include <windows.h>

#include "deck_ui/core/palette.h"

namespace deck {

// Whether the kit draws in the system's colours; read from the system on first use.
bool high_contrast();
// What the kit draws in from now on; the windows show it once repainted.
void set_high_contrast(bool on);
// Whether Windows runs a high-contrast theme now.
bool system_high_contrast();

// The system colour (COLOR_*) that stands for a colour of the palette; -1 for a colour
// outside it, which is shown as it is.
int system_colour(Color c);
// The colour a palette colour is drawn in now.
Color shown(Color c);

// Shows a top-level window in the colours drawn now: passes the news (WM_SYSCOLORCHANGE)
// to every window inside it, for the colours they keep, and repaints them all.
void repaint_in_new_colours(HWND root);
// Follows a change of the system's colours: reads the setting again and repaints root.
void follow_system_colours(HWND root);

}  // namespace deck
