#include "deck_ui/core/looks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace deck {
namespace {

TEST(DeckLooks, ButtonColoursByKindEnabledAndHover) {
  struct Case {
    std::string kind;
    bool enabled, hover;
    BtnColors want;
  };
  const std::vector<Case> cases = {
      {"primary", true, false, {GOLD, ON_GOLD, std::nullopt}},
      {"primary", true, true, {GOLD_HI, ON_GOLD, std::nullopt}},
      {"danger", true, false, {CARD, RED, RED}},
      {"danger", true, true, {CARD_HI, RED, RED}},
      {"ghost", true, false, {CARD, GOLD, LINE}},
      {"ghost", true, true, {CARD_HI, GOLD, LINE}},
      {"link", true, true, {CARD_HI, GOLD, LINE}},  // unknown kinds look like ghost
      {"primary", false, false, {CARD, GOLD_DIM, LINE}},
      {"primary", false, true, {CARD, GOLD_DIM, LINE}},  // hover ignored while disabled
      {"danger", false, true, {CARD, TEXT_FAINT, LINE}},
      {"ghost", false, false, {CARD, TEXT_FAINT, LINE}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(btn_colors(c.kind, c.enabled, c.hover), c.want)
        << c.kind << " enabled " << c.enabled << " hover " << c.hover;
}

TEST(DeckLooks, TheFocusRingStandsOutFromEveryFillOfItsKind) {
  for (const char* kind : {"primary", "danger", "ghost"})
    for (const bool hover : {false, true}) {
      const BtnColors c = btn_colors(kind, true, hover);
      EXPECT_NE(focus_ring(kind), c.fill) << kind << " hover " << hover;
      EXPECT_NE(focus_ring(kind), c.outline.value_or(c.fill)) << kind << " hover " << hover;
    }
}

TEST(DeckLooks, DotAndTagColours) {
  EXPECT_EQ(dot_color("up"), GREEN);
  EXPECT_EQ(dot_color("down"), RED);
  EXPECT_EQ(dot_color("busy"), WARN);
  EXPECT_EQ(dot_color("unknown"), TEXT_FAINT);
  EXPECT_EQ(dot_color("Up"), TEXT_FAINT);
  const std::vector<std::pair<std::string, Color>> tags = {
      {"ok", GREEN}, {"err", ERR}, {"warn", WARN}, {"dim", TEXT_FAINT},
      {"cmd", GOLD}, {"", TEXT},   {"info", TEXT}};
  for (const auto& [tag, color] : tags) EXPECT_EQ(tag_color(tag), color) << tag;
}

}  // namespace
}  // namespace deck
