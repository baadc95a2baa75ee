// What the widgets look like in each state: pure functions of the state, so the rules are
// tested without windows.
#pragma once

#include <optional>

#include "deck_ui/core/palette.h"

namespace deck {

enum class ButtonKind { primary, danger, ghost };
// The status light's states.
enum class DotState { unknown, up, down, busy };
// The colour class of a line in the output box.
enum class Tone { plain, ok, err, warn, dim, cmd };

struct BtnColors {
  Color fill, text;
  std::optional<Color> outline;  // none: the outline is drawn in the fill colour
  bool operator==(const BtnColors&) const = default;
};

// A disabled button ignores the hover flag.
BtnColors btn_colors(ButtonKind kind, bool enabled, bool hover);

// The ring that shows the keyboard focus on a button of the kind, inside its outline.
Color focus_ring(ButtonKind kind);

Color dot_color(DotState state);

Color tone_color(Tone tone);

// A bar of the chart and the figure above it: a day over its limit in the warning colours,
// the last day in gold and the days before it dimmer.
struct BarColors {
  Color fill, figure;
  bool operator==(const BarColors&) const = default;
};
BarColors bar_colors(bool last, bool over);

// The limit mark: it shows on the window and across a bar over its limit.
inline constexpr Color LIMIT_MARK = TEXT;

}  // namespace deck
