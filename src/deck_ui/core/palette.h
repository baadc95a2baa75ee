// The kit's one dark palette. Colours are written as the designers write them, "#rrggbb".
#pragma once

#include <cstdint>

namespace deck {

struct Color {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Color&) const = default;
};

namespace detail {
consteval std::uint8_t hex_digit(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
  throw "not a hexadecimal digit";  // a compile-time error in a constant expression
}
consteval std::uint8_t hex_byte(const char* s) {
  return static_cast<std::uint8_t>(hex_digit(s[0]) * 16 + hex_digit(s[1]));
}
}  // namespace detail

// "#rrggbb" to a colour, checked at compile time.
consteval Color hex(const char (&s)[8]) {
  if (s[0] != '#') throw "a colour starts with #";
  return {detail::hex_byte(s + 1), detail::hex_byte(s + 3), detail::hex_byte(s + 5)};
}

inline constexpr Color BG = hex("#1a1a20");
inline constexpr Color CARD = hex("#26262e");
inline constexpr Color CARD_HI = hex("#32323c");
inline constexpr Color LINE = hex("#3a3a45");
inline constexpr Color GOLD = hex("#d4a94a");
inline constexpr Color GOLD_HI = hex("#e6bb56");
inline constexpr Color GOLD_DIM = hex("#8a6f2f");
inline constexpr Color ON_GOLD = hex("#1a1a20");
inline constexpr Color TEXT = hex("#e8e6e0");
inline constexpr Color TEXT_DIM = hex("#96938c");
inline constexpr Color TEXT_FAINT = hex("#6f6c65");
inline constexpr Color GREEN = hex("#5cb85c");
inline constexpr Color GREEN_HI = hex("#7ee88f");
inline constexpr Color RED = hex("#c9564e");
inline constexpr Color WARN = hex("#e0b070");
inline constexpr Color ERR = hex("#e08a7a");
inline constexpr Color TROUGH = hex("#33333d");
// A scroll bar's thumb: lighter than its trough, so that it reads as the part that moves.
inline constexpr Color SCROLL_THUMB = hex("#5c5a62");

// The output box's text area is darker than any surface of the palette.
inline constexpr Color LOG_BG = hex("#111116");

}  // namespace deck
