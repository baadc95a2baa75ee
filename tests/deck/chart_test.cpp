#include "deck_ui/core/chart.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace deck {
namespace {

// A line of 14 pixels, 2 between a text and what is next to it, a mark 2 thick.
constexpr ChartRoom ROOM{.line = 14, .gap = 2, .mark = 2};

TEST(ChartPlaces, BarsStandOnThePlotInEqualColumnsWithProportionalHeights) {
  const std::vector<Bar> bars = {{"一", 30, std::nullopt, "30 分"},
                                 {"二", 120, 90.0, "2 小時"},
                                 {"三", 0, std::nullopt, "0 分"},
                                 {"今天", 0.1, 240.0, "0 分"}};
  // 17 above the plot for a figure and half the mark, as much below for the labels.
  const ChartPlaces at = chart_places({400, 184}, bars, ROOM);
  EXPECT_EQ(at.plot, (Rect{0, 17, 400, 150}));
  EXPECT_EQ(at.label_y, 167 + 1 + 2);
  ASSERT_EQ(at.bars.size(), 4u);
  // The top is the largest limit: 240 fills the 150 pixels.
  EXPECT_EQ(at.bars[0],
            (BarPlace{{0, 17, 100, 150}, {20, 167 - 19, 60, 19}, std::nullopt, 148 - 2 - 14}));
  EXPECT_EQ(at.bars[1].bar, (Rect{120, 167 - 75, 60, 75}));
  EXPECT_EQ(at.bars[1].mark_y, 167 - 56);
  EXPECT_EQ(at.bars[1].figure_y, 92 - 2 - 14);  // over its limit: above the bar
  EXPECT_EQ(at.bars[2].bar.h, 0);
  EXPECT_EQ(at.bars[3].bar.h, 1);  // a little use still shows
  EXPECT_EQ(at.bars[3].mark_y, 17);
  EXPECT_EQ(at.bars[3].figure_y, 0);  // above the mark at the top
}

TEST(ChartPlaces, LittleUseDoesNotStretchToTheTopAndNothingFitsNothing) {
  const ChartRoom none{};
  const ChartPlaces at = chart_places({300, 100}, {{"一", 15, std::nullopt, ""}}, none);
  EXPECT_EQ(at.bars[0].bar.h, 25);  // against an hour
  EXPECT_TRUE(chart_places({300, 100}, {}, ROOM).bars.empty());
  EXPECT_TRUE(chart_places({0, 100}, {{"一", 15, std::nullopt, ""}}, ROOM).bars.empty());
  EXPECT_EQ(chart_places({300, 10}, {{"一", 15, std::nullopt, ""}}, ROOM).plot.h, 0);
}

TEST(ChartPlaces, OnlyABarOverItsLimitIsOver) {
  EXPECT_TRUE(over_limit({"一", 121, 120.0, ""}));
  EXPECT_FALSE(over_limit({"一", 120, 120.0, ""}));
  EXPECT_FALSE(over_limit({"一", 0, 0.0, ""}));
  EXPECT_FALSE(over_limit({"一", 600, std::nullopt, ""}));
}

// Rows first to last, half open.
struct Band {
  int top, end;
};
bool cross(Band a, Band b) {
  return a.top < b.end && b.top < a.end;
}
Band mark_band(int y, ChartRoom room) {
  return {y - mark_half(room), y + mark_half(room)};
}

TEST(ChartPlaces, NoMarkCrossesAFigureOrALabel) {
  struct Case {
    const char* name;
    std::vector<Bar> bars;
  };
  // Minutes as the week's chart gives them.
  const auto day = [](double used, std::optional<double> limit) {
    return Bar{"一", used, limit, "1 小時 30 分"};
  };
  const std::vector<Case> cases = {
      {"a limit just above the use", {day(60, 62), day(0, 1), day(90, 91)}},
      {"a limit just below", {day(62, 60), day(91, 90), day(2, 1)}},
      {"a limit at the use", {day(120, 120), day(30, 30), day(45, 45)}},
      {"a limit of 0", {day(0, 0), day(30, 0)}},
      {"a limit at the top", {day(0, 600), day(600, 600), day(300, 600)}},
      {"no use, limits", {day(0, 30), day(0, 60), day(0, 45), day(0, std::nullopt)}},
      {"a week",
       {day(30, std::nullopt), day(60, 120), day(150, 120), day(120, 120), day(45, 60),
        day(0, std::nullopt), day(75, 120)}},
  };
  const std::vector<ChartRoom> rooms = {
      ROOM, {.line = 19, .gap = 3, .mark = 3}, {.line = 24, .gap = 4, .mark = 4}};
  for (const Case& c : cases)
    for (const ChartRoom& room : rooms)
      for (const Size size : {Size{480, 150}, Size{784, 150}, Size{720, 225}}) {
        const ChartPlaces at = chart_places(size, c.bars, room);
        const std::string what = std::string(c.name) + " at a line of " +
                                 std::to_string(room.line) + " in " + std::to_string(size.w);
        const Band labels{at.label_y, at.label_y + room.line};
        EXPECT_LE(labels.end, size.h) << what;
        for (const BarPlace& p : at.bars) {
          const Band figure{p.figure_y, p.figure_y + room.line};
          EXPECT_GE(figure.top, 0) << what;
          EXPECT_LE(figure.end + room.gap, p.bar.y) << what;
          if (!p.mark_y) continue;
          const Band mark = mark_band(*p.mark_y, room);
          EXPECT_GE(mark.top, 0) << what;
          EXPECT_FALSE(cross(figure, {mark.top - room.gap, mark.end})) << what;
          EXPECT_LE(mark.end + room.gap, labels.top) << what;
        }
      }
}

TEST(AcrossY, TheEmptyChartsWordsKeepClearOfTheMarks) {
  struct Case {
    const char* name;
    std::vector<std::optional<double>> limits;  // of bars without use
    int expected;                               // the words' top
  };
  // The plot runs from 17 to 167; its middle line starts at 17 + (150 - 14) / 2 = 85.
  const std::vector<Case> cases = {
      {"no limits", {std::nullopt, std::nullopt}, 85},
      {"clear of the middle", {120.0, 600.0}, 85},
      // 60 of 120 marks row 92: the words go just above it or just below, the nearer first.
      {"across the middle", {120.0, 60.0}, 92 - 1 - 2 - 14},
      {"two marks around the middle", {120.0, 60.0, 66.0}, 92 + 1 + 2},
  };
  for (const Case& c : cases) {
    std::vector<Bar> bars;
    for (const auto& limit : c.limits) bars.push_back({"一", 0, limit, "0 分"});
    const ChartPlaces at = chart_places({400, 184}, bars, ROOM);
    const int y = across_y(at, ROOM, 0, 400);
    EXPECT_EQ(y, c.expected) << c.name;
    for (const BarPlace& p : at.bars) {
      if (!p.mark_y) continue;
      EXPECT_FALSE(cross({y - ROOM.gap, y + ROOM.line + ROOM.gap}, mark_band(*p.mark_y, ROOM)))
          << c.name;
    }
  }
  // Where no place is clear, the middle.
  std::vector<Bar> crowded;
  for (int m = 0; m <= 120; m += 5) crowded.push_back({"一", 0, double(m), ""});
  EXPECT_EQ(across_y(chart_places({400, 184}, crowded, ROOM), ROOM, 0, 400), 85);
  // Only the marks of the columns under the words count: 60 of 120 in the last of four.
  const ChartPlaces at = chart_places({400, 184},
                                      {{"一", 0, std::nullopt, ""},
                                       {"二", 0, 120.0, ""},
                                       {"三", 0, std::nullopt, ""},
                                       {"今天", 0, 60.0, ""}},
                                      ROOM);
  EXPECT_EQ(across_y(at, ROOM, 150, 250), 85);
  EXPECT_EQ(across_y(at, ROOM, 150, 301), 92 - 1 - 2 - 14);
}

}  // namespace
}  // namespace deck
