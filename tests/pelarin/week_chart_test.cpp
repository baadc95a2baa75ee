#include "pelarin/week_chart.h"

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
  const pl::Usage use{{{TODAY, 35 * 60 + 30}, {TODAY - 2, 75 * 60}, {TODAY - 9, 600 * 60}}};
  const WeekChart chart = week_chart(cfg, use, NOW);
  ASSERT_EQ(chart.bars.size(), 7u);
  EXPECT_EQ(chart.bars[0], (deck::Bar{"四", 0, std::nullopt, "0:00"}));
  EXPECT_EQ(chart.bars[4], (deck::Bar{"一", 75, 120.0, "1:15"}));
  EXPECT_EQ(chart.bars[6], (deck::Bar{"今天", 35, 0.0, "0:35"}));
  EXPECT_EQ(
      chart.spoken,
      "這一週：星期四 0 分；星期五 0 分；星期六 0 分；星期日 0 分；星期一 1 小時 15 分，最多 2 "
      "小時；星期二 0 分；星期三（今天） 35 分，最多 0 分");
  EXPECT_EQ(chart.empty_text, "");
}

TEST(WeekChart, NoRecordAtAllSaysSo) {
  const WeekChart chart = week_chart(pl::default_cfg(), {}, NOW);
  EXPECT_EQ(chart.empty_text, "還沒有紀錄");
  for (const deck::Bar& b : chart.bars) EXPECT_EQ(b.value, 0);
}

}  // namespace
}  // namespace pelarin
