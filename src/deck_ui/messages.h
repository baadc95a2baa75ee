// The kit's own window messages, numbered in one place so that no two share a number.
#pragma once

#include <windows.h>

namespace deck {

// Posted to a top-level window when its content asked for a new layout.
inline constexpr UINT RELAYOUT = WM_APP + 1;
// Posted to a widget's window when a screen reader asks for its default action: the action
// runs from the event loop, not inside the reader's call.
inline constexpr UINT DEFAULT_ACTION = WM_APP + 2;

}  // namespace deck
