// What the widgets look like in each state: pure functions of the state, so the rules are
// tested without windows.
#pragma once

#include <optional>
#include <string_view>

#include "deck_ui/palette.h"

namespace deck {

struct BtnColors {
  Color fill, text;
  std::optional<Color> outline;  // none: the outline is drawn in the fill colour
  bool operator==(const BtnColors&) const = default;
};

// kind "primary", "danger" or "ghost"; any other kind looks like "ghost". A disabled
// button ignores the hover flag.
BtnColors btn_colors(std::string_view kind, bool enabled, bool hover);

// The ring that shows the keyboard focus on a button of the kind, inside its outline.
Color focus_ring(std::string_view kind);

// The status light: "up", "down", "busy", anything else.
Color dot_color(std::string_view state);

// The output box's five tags; no tag, or any other, is plain text.
Color tag_color(std::string_view tag);

}  // namespace deck
