#include "pl_core/policy/notices.h"
#include "pl_core/enforcement/event_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/local_clock.h"
#include "pl_core/paths.h"
#include "support/temp_program_data.h"

namespace pl {
namespace {

using test::local_ts;

// Monday 14 December 2026, 21:00 local time.
const double NOW = local_ts(2026, 12, 14, 21, 0);

TEST(RecentNotices, TakesTheStampedNoticesOfTheLastWeekNewestFirst) {
  const std::vector<std::string> lines = {
      "2025-12-14 20:00:00 ⚠ 系統時區被改了：去年",          // another year
      "2026-12-07 20:59:59 ⚠ 系統時間被調整：一週前少一秒",  // before the edge
      "2026-12-07 21:00:00 ⚠ 系統時間被調整：剛好一週前",    // on the edge
      "2026-12-10 08:00:00 手動斷網 → 斷網",                 // a state line
      "2026-12-10 09:00:00 （設定畫面）⚠ 不是背景守護寫的",  // the panel's own line
      "2026-12-1 09:00:00 ⚠ 日期不對",                       // malformed
      "⚠ 沒有時間",                                          // malformed
      "2026-12-11 25:00:00 ⚠ 沒有這個時刻",                  // malformed
      "",                                                    // an empty line
      "2026-12-12 07:30:00 ⚠ 斷網規則被刪掉，已補回",
      "2026-12-13 20:41:00 ⚠ 系統時區被改了：台北 → 東京",
  };
  EXPECT_EQ(recent_notices(lines, NOW),
            (std::vector<Notice>{
                {local_ts(2026, 12, 13, 20, 41), "系統時區被改了：台北 → 東京"},
                {local_ts(2026, 12, 12, 7, 30), "斷網規則被刪掉，已補回"},
                {local_ts(2026, 12, 7, 21, 0), "系統時間被調整：剛好一週前"},
            }));
  EXPECT_EQ(recent_notices({}, NOW), std::vector<Notice>{});
}

TEST(RecentNotices, TheWeekReachesBackToTheSameLocalTimeAcrossADaylightSavingChange) {
  PL_USE_ZONE(zone, "America/New_York", 1768478400, -5 * 3600);
  // 1 November 2026 went back from EDT to EST: a week before Tuesday 3 November 12:00 EST
  // is Tuesday 27 October 12:00 EDT, 169 hours earlier.
  const double now = 1793725200;  // 2026-11-03 12:00 EST
  const std::vector<std::string> lines = {"2026-10-27 11:59:59 ⚠ 早一秒",
                                          "2026-10-27 12:00:00 ⚠ 剛好"};
  EXPECT_EQ(recent_notices(lines, now), (std::vector<Notice>{{now - 169 * 3600, "剛好"}}));
}

TEST(NoticeText, GivesTheDateAndTimeBeforeTheText) {
  EXPECT_EQ(notice_text({local_ts(2026, 12, 5, 8, 7), "系統時區被改了"}),
            "12/5 08:07 系統時區被改了");
}

// The guard's latest line and its latest error; the panel's and the installation's lines
// are not the guard's.
TEST(GuardLines, TakeTheGuardsLatestLineAndItsLatestError) {
  const std::vector<std::string> lines = {
      "2026-12-14 20:59:00 出錯：加入斷網規則失敗：舊的",
      "2026-12-14 20:59:10 手動斷網 → 斷網",
      "2026-12-14 20:59:20 出錯：加入斷網規則失敗：拒絕存取。",
      "2026-12-14 20:59:30 背景守護啟動",
      "2026-12-14 20:59:40 （設定畫面）已斷網，按「恢復照時段」才會再通",
      "2026-12-14 20:59:50 啟用／更新背景守護",
      "出錯：沒有時間",
  };
  EXPECT_EQ(guard_lines(lines), (GuardLines{.last = local_ts(2026, 12, 14, 20, 59, 30),
                                            .error = Notice{local_ts(2026, 12, 14, 20, 59, 20),
                                                            "加入斷網規則失敗：拒絕存取。"}}));
  EXPECT_EQ(guard_lines({"2026-12-14 20:59:40 （設定畫面）已恢復照時段",
                         "2026-12-14 20:59:45 " + std::string(PASSWORD_RESET_NOTICE)}),
            GuardLines{});
  EXPECT_EQ(guard_lines({"2026-12-14 20:59:10 時段外 → 斷網"}),
            (GuardLines{.last = local_ts(2026, 12, 14, 20, 59, 10), .error = std::nullopt}));
}

TEST(ReadWholeLog, ReadsTheRotatedGenerationFirst) {
  test::TempProgramData data;
  std::filesystem::create_directories(app_dir());
  std::filesystem::path older = log_path();
  older += ".1";
  test::write_bytes(older, "a\r\nb\r\n");
  test::write_bytes(log_path(), "c\r\n");
  EXPECT_EQ(read_whole_log(), (std::vector<std::string>{"a", "b", "c"}));
  std::filesystem::remove(older);
  EXPECT_EQ(read_whole_log(), std::vector<std::string>{"c"});
}

}  // namespace
}  // namespace pl
