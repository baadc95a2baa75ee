#include "pl_core/enforcement/clock_watch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pl {
namespace {

const os::ZoneReading TAIPEI = {"Taipei Standard Time", "台北標準時間", 480};
const os::ZoneReading BAKER = {"Dateline Standard Time", "換日線標準時間", -720};
const os::ZoneReading NY_WINTER = {"Eastern Standard Time", "美東標準時間", -300};
const os::ZoneReading NY_SUMMER = {"Eastern Standard Time", "美東標準時間", -240};
const os::ZoneReading KOLKATA = {"India Standard Time", "", 330};

// Ten seconds of a tick between two readings, plus what someone did to the clock.
TEST(ClockNotices, NameWhatMovedTheTimeAndNothingElse) {
  struct Case {
    const char* name;
    os::ZoneReading before, after;
    double wall_moved;  // seconds beyond the ten that passed
    std::vector<std::string> notices;
  };
  const Case cases[] = {
      {"nothing happened", TAIPEI, TAIPEI, 0, {}},
      {"a slow tick and a little drift", TAIPEI, TAIPEI, 45, {}},
      {"daylight saving begins", NY_WINTER, NY_SUMMER, 0, {}},
      {"daylight saving ends", NY_SUMMER, NY_WINTER, 0, {}},
      {"the child's favourite trick",
       TAIPEI,
       BAKER,
       0,
       {"⚠ 系統時區被改了：台北標準時間 (UTC+08:00) → 換日線標準時間 (UTC-12:00)"}},
      {"a zone without a shown name, half an hour off",
       TAIPEI,
       KOLKATA,
       0,
       {"⚠ 系統時區被改了：台北標準時間 (UTC+08:00) → India Standard Time (UTC+05:30)"}},
      {"clock set forward",
       TAIPEI,
       TAIPEI,
       3 * 3600 + 5 * 60,
       {"⚠ 系統時間被調整：往後 3 小時 5 分"}},
      {"clock set back", TAIPEI, TAIPEI, -(2 * 3600), {"⚠ 系統時間被調整：往前 2 小時"}},
      {"just past two minutes", TAIPEI, TAIPEI, 150, {"⚠ 系統時間被調整：往後 3 分"}},
      {"zone and clock at once",
       TAIPEI,
       BAKER,
       -(20 * 60),
       {"⚠ 系統時區被改了：台北標準時間 (UTC+08:00) → 換日線標準時間 (UTC-12:00)",
        "⚠ 系統時間被調整：往前 20 分"}},
  };
  for (const Case& c : cases) {
    const ClockReading before{c.before, 1797000000.0, 5000000};
    const ClockReading after{c.after, before.wall + 10 + c.wall_moved, before.uptime_ms + 10000};
    EXPECT_EQ(clock_notices(before, after), c.notices) << c.name;
  }
}

}  // namespace
}  // namespace pl
