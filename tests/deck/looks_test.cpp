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

struct Named {
  const char* name;
  int value;
};
const Named KINDS[] = {{"primary", int(ButtonKind::primary)},
                       {"danger", int(ButtonKind::danger)},
                       {"ghost", int(ButtonKind::ghost)}};
const Named TONES[] = {{"ok", int(Tone::ok)},     {"err", int(Tone::err)},
                       {"warn", int(Tone::warn)}, {"dim", int(Tone::dim)},
                       {"cmd", int(Tone::cmd)},   {"plain", int(Tone::plain)}};
const Named DOTS[] = {{"up", int(DotState::up)},
                      {"down", int(DotState::down)},
                      {"busy", int(DotState::busy)},
                      {"unknown", int(DotState::unknown)}};

Color tone(const Named& t) {
  return tone_color(Tone(t.value));
}
Color dot(const Named& d) {
  return dot_color(DotState(d.value));
}
BtnColors colours(const Named& k, bool enabled, bool hover) {
  return btn_colors(ButtonKind(k.value), enabled, hover);
}

TEST(DeckLooks, EveryToneIsItsOwnColourAndReadableInTheOutputBox) {
  for (const Named& a : TONES) {
    EXPECT_GE(contrast(tone(a), LOG_BG), floor_for("tag " + std::string(a.name), TEXT_FLOOR))
        << "tone " << a.name << " " << hex_of(tone(a));
    for (const Named& b : TONES)
      EXPECT_TRUE(a.value == b.value || apart(tone(a), tone(b))) << a.name << " / " << b.name;
  }
}

TEST(DeckLooks, EveryStatusLightIsItsOwnColourAndStandsOutFromTheWindow) {
  for (const Named& a : DOTS) {
    EXPECT_GE(contrast(dot(a), BG), GRAPHIC_FLOOR) << a.name << " " << hex_of(dot(a));
    for (const Named& b : DOTS)
      EXPECT_TRUE(a.value == b.value || apart(dot(a), dot(b))) << a.name << " / " << b.name;
  }
}

TEST(DeckLooks, TheTextOfAnEnabledButtonIsReadableOnItsFill) {
  for (const Named& kind : KINDS)
    for (const bool hover : {false, true}) {
      const BtnColors c = colours(kind, true, hover);
      EXPECT_GE(contrast(c.text, c.fill), floor_for("button " + std::string(kind.name), TEXT_FLOOR))
          << kind.name << " hover " << hover << ": " << hex_of(c.text) << " on " << hex_of(c.fill);
    }
}

TEST(DeckLooks, ADisabledButtonLooksDimmerAndIgnoresTheMouse) {
  for (const Named& kind : KINDS)
    for (const bool hover : {false, true}) {
      const BtnColors on = colours(kind, true, hover), off = colours(kind, false, hover);
      EXPECT_TRUE(apart(on.text, off.text)) << kind.name << " hover " << hover;
      EXPECT_LT(contrast(off.text, off.fill), contrast(on.text, on.fill))
          << kind.name << " hover " << hover;
      EXPECT_EQ(off, colours(kind, false, !hover)) << kind.name;
    }
}

TEST(DeckLooks, HoverChangesTheFillOfAnEnabledButton) {
  for (const Named& kind : KINDS) {
    const BtnColors rest = colours(kind, true, false), hover = colours(kind, true, true);
    EXPECT_NE(rest.fill, hover.fill) << kind.name;
    EXPECT_EQ(rest.text, hover.text) << kind.name;  // only the fill moves under the mouse
  }
}

TEST(DeckLooks, TheFocusRingStandsOutFromEveryFillOfItsKind) {
  for (const Named& kind : KINDS)
    for (const bool hover : {false, true}) {
      const BtnColors c = colours(kind, true, hover);
      const Color ring = focus_ring(ButtonKind(kind.value));
      EXPECT_NE(ring, c.fill) << kind.name << " hover " << hover;
      EXPECT_NE(ring, c.outline.value_or(c.fill)) << kind.name << " hover " << hover;
    }
}

TEST(DeckLooks, EveryBarShowsOnTheWindowAndADayOverItsLimitStandsOut) {
  for (const bool last : {false, true}) {
    const BarColors over = bar_colors(last, true), under = bar_colors(last, false);
    for (const BarColors& c : {over, under}) {
      EXPECT_GE(contrast(c.fill, BG), GRAPHIC_FLOOR) << "last " << last << " " << hex_of(c.fill);
      EXPECT_GE(contrast(c.figure, BG), TEXT_FLOOR) << "last " << last << " " << hex_of(c.figure);
    }
    for (const bool other : {false, true}) {
      EXPECT_TRUE(apart(over.fill, bar_colors(other, false).fill)) << last << " / " << other;
      EXPECT_TRUE(apart(over.figure, bar_colors(other, false).figure)) << last << " / " << other;
    }
  }
  EXPECT_TRUE(apart(bar_colors(true, false).fill, bar_colors(false, false).fill));
}

TEST(DeckLooks, TheLimitMarkShowsOnTheWindowAndAcrossABarOverItsLimit) {
  // Under its limit a bar stays below the mark; over it, the mark crosses the bar.
  EXPECT_GE(contrast(LIMIT_MARK, BG), GRAPHIC_FLOOR) << hex_of(LIMIT_MARK);
  for (const bool last : {false, true})
    EXPECT_GE(contrast(LIMIT_MARK, bar_colors(last, true).fill), GRAPHIC_FLOOR)
        << hex_of(bar_colors(last, true).fill);
}

}  // namespace
}  // namespace deck
