#include "deck_ui/core/looks.h"

namespace deck {

BtnColors btn_colors(std::string_view kind, bool enabled, bool hover) {
  if (!enabled) return {CARD, kind == "primary" ? GOLD_DIM : TEXT_FAINT, LINE};
  if (kind == "primary") return {hover ? GOLD_HI : GOLD, ON_GOLD, std::nullopt};
  if (kind == "danger") return {hover ? CARD_HI : CARD, RED, RED};
  return {hover ? CARD_HI : CARD, GOLD, LINE};
}

Color focus_ring(std::string_view kind) {
  return kind == "primary" ? ON_GOLD : GOLD;
}

Color dot_color(std::string_view state) {
  if (state == "up") return GREEN;
  if (state == "down") return RED;
  if (state == "busy") return WARN;
  return TEXT_FAINT;
}

Color tag_color(std::string_view tag) {
  if (tag == "ok") return GREEN;
  if (tag == "err") return ERR;
  if (tag == "warn") return WARN;
  if (tag == "dim") return TEXT_FAINT;
  if (tag == "cmd") return GOLD;
  return TEXT;
}

}  // namespace deck
