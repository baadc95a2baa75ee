#include "deck_ui/core/chart.h"

#include <gtest/gtest.h>

#include <vector>

namespace deck {
namespace {

TEST(ChartPlaces, BarsStandOnThePlotInEqualColumnsWithProportionalHeights) {
  const std::vector<Bar> bars = {{"一", 30, std::nullopt, "0:30"},
                                 {"二", 120, 90.0, "2:00"},
                                 {"三", 0, std::nullopt, "0:00"},
                                 {"今天", 0.1, 240.0, "0:00"}};
  const ChartPlaces at = chart_places({400, 200}, bars, 20, 30);
  EXPECT_EQ(at.plot, (Rect{0, 20, 400, 150}));
  ASSERT_EQ(at.bars.size(), 4u);
  // The top is the largest limit: 240 fills the 150 pixels.
  EXPECT_EQ(at.bars[0], (BarPlace{{0, 20, 100, 150}, {20, 170 - 19, 60, 19}, std::nullopt}));
  EXPECT_EQ(at.bars[1].bar, (Rect{120, 170 - 75, 60, 75}));
  EXPECT_EQ(at.bars[1].mark_y, 170 - 56);
  EXPECT_EQ(at.bars[2].bar.h, 0);
  EXPECT_EQ(at.bars[3].bar.h, 1);  // a little use still shows
  EXPECT_EQ(at.bars[3].mark_y, 20);
}

TEST(ChartPlaces, LittleUseDoesNotStretchToTheTopAndNothingFitsNothing) {
  const ChartPlaces at = chart_places({300, 100}, {{"一", 15, std::nullopt, ""}}, 0, 0);
  EXPECT_EQ(at.bars[0].bar.h, 25);  // against an hour
  EXPECT_TRUE(chart_places({300, 100}, {}, 10, 10).bars.empty());
  EXPECT_TRUE(chart_places({0, 100}, {{"一", 15, std::nullopt, ""}}, 10, 10).bars.empty());
  EXPECT_EQ(chart_places({300, 10}, {{"一", 15, std::nullopt, ""}}, 10, 10).plot.h, 0);
}

}  // namespace
}  // namespace deck
