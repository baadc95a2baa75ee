/*
 * Maps widget states to palette colours without keeping any state. Where a switch breaks instead
 * of returning, the return after it supplies the neutral look.
 */
#include "deck_ui/core/looks.h"

namespace deck {

BtnColors btn_colors(ButtonKind kind, bool enabled, bool hover) {
  const bool primary = kind == ButtonKind::primary;
  // Tested before the kind, so a disabled danger button loses its red as well.
  if (!enabled) return {CARD, primary ? GOLD_DIM : TEXT_FAINT, LINE};
  switch (kind) {
    case ButtonKind::primary:
      return {hover ? GOLD_HI : GOLD, ON_GOLD, std::nullopt};
    case ButtonKind::danger:
      return {hover ? CARD_HI : CARD, RED, RED};
    case ButtonKind::ghost:
      break;
  }
  return {hover ? CARD_HI : CARD, GOLD, LINE};
}

Color focus_ring(ButtonKind kind) {
  // A primary button is itself filled with gold, where a gold ring would not show.
  return kind == ButtonKind::primary ? ON_GOLD : GOLD;
}

Color dot_color(DotState state) {
  switch (state) {
    case DotState::up:
      return GREEN;
    case DotState::down:
      return RED;
    case DotState::busy:
      return WARN;
    case DotState::unknown:
      break;
  }
  return TEXT_FAINT;
}

Color tone_color(Tone tone) {
  switch (tone) {
    case Tone::ok:
      return GREEN;
    case Tone::err:
      return ERR;
    case Tone::warn:
      return WARN;
    case Tone::dim:
      return TEXT_FAINT;
    case Tone::cmd:
      return GOLD;
    case Tone::plain:
      break;
  }
  return TEXT;
}

BarColors bar_colors(bool last, bool over) {
  // Being over the limit outranks being last, so the last bar turns red too.
  if (over) return {RED, ERR};
  return last ? BarColors{GOLD, TEXT} : BarColors{GOLD_DIM, TEXT_DIM};
}

}  // namespace deck
