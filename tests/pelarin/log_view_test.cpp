/*
 * Checks how stored log lines become the list that is shown. log_view turns oldest-first lines
 * around, folds a run of one message into its newest line with the span and the count, and marks
 * the notices or keeps them alone. Each case gives input lines, the filter and the exact result,
 * so order, wording and marks are compared together.
 */
#include "pelarin/core/log_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelarin {
namespace {

const std::string FAIL = "出錯：加入斷網規則失敗：存取被拒。";

// Writes one failure every ten seconds from the given minute after 02:00. For (31, 14) the last is
// at 31 * 60 + 13 * 10 = 1990 seconds, which is 02:33:10. The run has to end before 03:00, since
// the hour is fixed text.
std::vector<std::string> failing_ticks(int from_minute, int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) {
    const int s = from_minute * 60 + i * 10;
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "2026-12-15 02:%02d:%02d ", s / 60, s % 60);
    out.push_back(stamp + FAIL);
  }
  return out;
}

TEST(LogView, NewestFirstWithRepeatsFoldedAndNoticesMarked) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    LogShown shown;
    std::vector<LogViewLine> want;
  };
  std::vector<std::string> ticks = failing_ticks(31, 14);  // 02:31:00 … 02:33:10
  ticks.insert(ticks.begin(), "2026-12-15 02:30:55 照時段斷網 → 斷網");
  ticks.push_back("2026-12-15 02:33:20 照時段可以上網 → 恢復上網");
  // Filtering comes before folding: with notices alone, the schedule line at 08:00:10 no longer
  // parts the two equal notices around it, so they count as 2. A line without a time is left out
  // of that view. In the full view an empty line is dropped, and a one-digit hour is not a stamp,
  // so that line stays unfolded.
  const Case cases[] = {
      {"nothing", {}, LogShown::all, {}},
      {"single lines, newest first",
       {"2026-12-15 08:00:00 （設定畫面）已恢復照時段", "2026-12-15 09:00:00 照時段斷網 → 斷網"},
       LogShown::all,
       {{"2026-12-15 09:00:00 照時段斷網 → 斷網"},
        {"2026-12-15 08:00:00 （設定畫面）已恢復照時段"}}},
      {"a guard failing at every tick is one line",
       ticks,
       LogShown::all,
       {{"2026-12-15 02:33:20 照時段可以上網 → 恢復上網"},
        {"2026-12-15 02:33:10 " + FAIL + "（02:31–02:33，14 次）"},
        {"2026-12-15 02:30:55 照時段斷網 → 斷網"}}},
      {"within one minute the time is said once",
       failing_ticks(40, 3),
       LogShown::all,
       {{"2026-12-15 02:40:20 " + FAIL + "（02:40，3 次）"}}},
      {"a run over midnight names both days",
       {"2026-12-14 23:59:50 " + FAIL, "2026-12-15 00:00:00 " + FAIL},
       LogShown::all,
       {{"2026-12-15 00:00:00 " + FAIL + "（12/14 23:59–12/15 00:00，2 次）"}}},
      {"the same message apart is two lines",
       {"2026-12-15 08:00:00 A", "2026-12-15 08:01:00 B", "2026-12-15 08:02:00 A"},
       LogShown::all,
       {{"2026-12-15 08:02:00 A"}, {"2026-12-15 08:01:00 B"}, {"2026-12-15 08:00:00 A"}}},
      {"notices are marked",
       {"2026-12-15 08:00:00 ⚠ 斷網規則被刪掉，已補回", "2026-12-15 08:00:10 照時段斷網 → 斷網"},
       LogShown::all,
       {{"2026-12-15 08:00:10 照時段斷網 → 斷網"},
        {"2026-12-15 08:00:00 ⚠ 斷網規則被刪掉，已補回", true}}},
      {"only notices, folded among themselves",
       {"2026-12-15 08:00:00 ⚠ 斷網規則被刪掉，已補回", "2026-12-15 08:00:10 照時段斷網 → 斷網",
        "2026-12-15 08:00:20 ⚠ 斷網規則被刪掉，已補回", "2026-12-15 08:00:30 ⚠ 系統時間被調過",
        "⚠ 沒有時間的一行"},
       LogShown::notices,
       {{"2026-12-15 08:00:30 ⚠ 系統時間被調過", true},
        {"2026-12-15 08:00:20 ⚠ 斷網規則被刪掉，已補回（08:00，2 次）", true}}},
      {"lines without a stamp stand as they are and are never folded",
       {"2026-12-15 08:00:00 A", "壞掉的一行", "壞掉的一行", "", "2026-12-15 08:00:10 A",
        "2026-12-15 8:00:20 A"},
       LogShown::all,
       {{"2026-12-15 8:00:20 A"},
        {"2026-12-15 08:00:10 A"},
        {"壞掉的一行"},
        {"壞掉的一行"},
        {"2026-12-15 08:00:00 A"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(log_view(c.lines, c.shown), c.want) << c.what;
}

}  // namespace
}  // namespace pelarin
