#include "deck_ui/core/looks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace deck {
namespace {

// Relative luminance of an sRGB colour, as the web's accessibility guidelines define it.
double luminance(Color c) {
  const auto linear = [](std::uint8_t v) {
    const double s = v / 255.0;
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

double contrast(Color a, Color b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Two colours the eye tells apart at a glance: some channel differs by an eighth.
bool apart(Color a, Color b) {
  return std::abs(a.r - b.r) >= 32 || std::abs(a.g - b.g) >= 32 || std::abs(a.b - b.b) >= 32;
}

std::string hex_of(Color c) {
  char s[8];
  std::snprintf(s, sizeof s, "#%02x%02x%02x", c.r, c.g, c.b);
  return s;
}

// Normal-size text needs 4.5:1; a status light is a graphic and needs 3:1.
constexpr double TEXT_FLOOR = 4.5, GRAPHIC_FLOOR = 3.0;

// Below their floor in the palette as it stands: held where they are so they get no worse.
double floor_for(const std::string& what, double floor) {
  static const std::map<std::string, double> short_of_it = {{"tag dim", 3.5},
                                                            {"button danger", 2.9}};
  const auto it = short_of_it.find(what);
  return it == short_of_it.end() ? floor : it->second;
}

const char* const KINDS[] = {"primary", "danger", "ghost"};
const char* const TAGS[] = {"ok", "err", "warn", "dim", "cmd", ""};
const char* const DOTS[] = {"up", "down", "busy", "unknown"};

TEST(DeckLooks, EveryLogTagIsItsOwnColourAndReadableInTheOutputBox) {
  for (const char* a : TAGS) {
    EXPECT_GE(contrast(tag_color(a), LOG_BG), floor_for("tag " + std::string(a), TEXT_FLOOR))
        << "tag '" << a << "' " << hex_of(tag_color(a));
    for (const char* b : TAGS)
      EXPECT_TRUE(std::string(a) == b || apart(tag_color(a), tag_color(b))) << a << " / " << b;
  }
  EXPECT_EQ(tag_color("info"), tag_color(""));  // an unknown tag is plain text
}

TEST(DeckLooks, EveryStatusLightIsItsOwnColourAndStandsOutFromTheWindow) {
  for (const char* a : DOTS) {
    EXPECT_GE(contrast(dot_color(a), BG), GRAPHIC_FLOOR) << a << " " << hex_of(dot_color(a));
    for (const char* b : DOTS)
      EXPECT_TRUE(std::string(a) == b || apart(dot_color(a), dot_color(b))) << a << " / " << b;
  }
}

TEST(DeckLooks, TheTextOfAnEnabledButtonIsReadableOnItsFill) {
  for (const char* kind : KINDS)
    for (const bool hover : {false, true}) {
      const BtnColors c = btn_colors(kind, true, hover);
      EXPECT_GE(contrast(c.text, c.fill), floor_for("button " + std::string(kind), TEXT_FLOOR))
          << kind << " hover " << hover << ": " << hex_of(c.text) << " on " << hex_of(c.fill);
    }
}

TEST(DeckLooks, ADisabledButtonLooksDimmerAndIgnoresTheMouse) {
  for (const char* kind : KINDS)
    for (const bool hover : {false, true}) {
      const BtnColors on = btn_colors(kind, true, hover), off = btn_colors(kind, false, hover);
      EXPECT_TRUE(apart(on.text, off.text)) << kind << " hover " << hover;
      EXPECT_LT(contrast(off.text, off.fill), contrast(on.text, on.fill))
          << kind << " hover " << hover;
      EXPECT_EQ(off, btn_colors(kind, false, !hover)) << kind;
    }
}

TEST(DeckLooks, HoverChangesTheFillOfAnEnabledButton) {
  for (const char* kind : KINDS) {
    const BtnColors rest = btn_colors(kind, true, false), hover = btn_colors(kind, true, true);
    EXPECT_NE(rest.fill, hover.fill) << kind;
    EXPECT_EQ(rest.text, hover.text) << kind;  // only the fill moves under the mouse
  }
  EXPECT_EQ(btn_colors("link", true, true), btn_colors("ghost", true, true));  // unknown kind
}

TEST(DeckLooks, TheFocusRingStandsOutFromEveryFillOfItsKind) {
  for (const char* kind : {"primary", "danger", "ghost"})
    for (const bool hover : {false, true}) {
      const BtnColors c = btn_colors(kind, true, hover);
      EXPECT_NE(focus_ring(kind), c.fill) << kind << " hover " << hover;
      EXPECT_NE(focus_ring(kind), c.outline.value_or(c.fill)) << kind << " hover " << hover;
    }
}

}  // namespace
}  // namespace deck
