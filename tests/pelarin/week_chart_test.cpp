#include "pelarin/core/week_chart.h"

#include <gtest/gtest.h>

#include "pl_core/local_time.h"

namespace pelarin {
namespace {

// Wednesday 16 December 2026, 18:00 local time.
const double NOW = pl::local_epoch(2026, 12, 16, 18, 0);
const std::int64_t TODAY = pl::days_from_civil(2026, 12, 16);

TEST(WeekChart, TheLastSevenDaysWithTheirUseTheirLimitsAndTheirWords) {
  pl::Config cfg = pl::default_cfg();
  cfg.daily_minutes[0] = 120;  // Mondays
  cfg.daily_minutes[2] = 0;    // Wednesdays
  // Monday's use was counted under a limit of 60, Friday's under none at all; Tuesday's
  // record is of the first form, which knew no limits.
  const pl::Usage use{{{TODAY, 35 * 60 + 30},
                       {TODAY - 1, 30 * 60},
                       {TODAY - 2, 75 * 60},
                       {TODAY - 5, 90 * 60},
                       {TODAY - 9, 600 * 60}},
                      {{TODAY - 2, 60}, {TODAY - 9, 30}}};
  const WeekChart chart = week_chart(cfg, use, NOW);
  ASSERT_EQ(chart.bars.size(), 7u);
  EXPECT_EQ(chart.bars[0], (deck::Bar{"四", 0, std::nullopt, "0 分"}));
  EXPECT_EQ(chart.bars[1], (deck::Bar{"五", 90, std::nullopt, "1 小時 30 分"}));
  EXPECT_EQ(chart.bars[4], (deck::Bar{"一", 75, 60.0, "1 小時 15 分"}));
  EXPECT_EQ(chart.bars[5], (deck::Bar{"二", 30, std::nullopt, "30 分"}));
  EXPECT_EQ(chart.bars[6], (deck::Bar{"今天", 35, 0.0, "35 分"}));
  EXPECT_EQ(chart.spoken,
            "這一週：星期四 0 分；星期五 1 小時 30 分；星期六 0 分；星期日 0 分；星期一 1 小時 "
            "15 分，最多 1 小時（超過上限）；星期二 30 分；星期三（今天） 35 分，最多 0 分（超過上"
            "限）");
  EXPECT_EQ(chart.empty_text, "");
}

TEST(WeekChart, FiguresReadAsAmountsNeverAsClockTimes) {
  const struct {
    double seconds;
    const char* figure;
  } cases[] = {{0, "0 分"},        {59, "0 分"},           {60, "1 分"},
               {3600, "1 小時"},   {5400, "1 小時 30 分"}, {5459, "1 小時 30 分"},
               {36000, "10 小時"}, {86400, "24 小時"}};
  for (const auto& c : cases) {
    const WeekChart chart = week_chart(pl::default_cfg(), pl::Usage{{{TODAY, c.seconds}}}, NOW);
    EXPECT_EQ(chart.bars.back().figure, c.figure) << c.seconds;
  }
}

TEST(WeekChart, TodaysMarkComesFromTheSettingsAndADayWithoutRecordHasNone) {
  pl::Config cfg = pl::default_cfg();
  cfg.daily_minutes.fill(45);
  // What the guard recorded for today gives way to the settings.
  const pl::Usage use{{{TODAY, 600}}, {{TODAY, 120}}};
  const WeekChart chart = week_chart(cfg, use, NOW);
  EXPECT_EQ(chart.bars.back().limit, 45.0);
  for (size_t i = 0; i + 1 < chart.bars.size(); ++i) EXPECT_FALSE(chart.bars[i].limit) << i;
}

TEST(WeekChart, NoRecordAtAllSaysSo) {
  const WeekChart chart = week_chart(pl::default_cfg(), {}, NOW);
  EXPECT_EQ(chart.empty_text, "還沒有紀錄");
  for (const deck::Bar& b : chart.bars) EXPECT_EQ(b.value, 0);
}

}  // namespace
}  // namespace pelarin
