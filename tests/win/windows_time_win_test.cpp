// Local time is Windows' own: the zone the family sees on the clock, whatever TZ the
// environment holds. The test command runs these once more with TZ=Asia/Taipei, where
// Wine's Windows zone is Taipei and the C run-time would take the name for UTC.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "pl_core/enforcement/clock_watch.h"
#include "pl_core/enforcement/event_log.h"
#include "pl_core/paths.h"
#include "pl_core/pl_core.h"
#include "support/temp_program_data.h"

namespace pl {
namespace {

std::string windows_stamp() {
  SYSTEMTIME t{};
  ::GetLocalTime(&t);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour,
                t.wMinute);
  return buf;
}

TEST(WindowsTime, TheLogIsStampedWithWindowsLocalTime) {
  test::TempProgramData data;
  std::filesystem::create_directories(app_dir());
  std::string before, line, after;
  do {  // a minute may turn between the two readings
    before = windows_stamp();
    write_log("x");
    line = read_log(1).at(0);
    after = windows_stamp();
  } while (before != after);
  EXPECT_EQ(line.substr(0, 16), before) << line;
}

TEST(WindowsTime, TheZoneAndTheClockAreWindowsOwn) {
  TIME_ZONE_INFORMATION tz{};
  const DWORD which = ::GetTimeZoneInformation(&tz);
  const LONG bias = tz.Bias + (which == TIME_ZONE_ID_DAYLIGHT ? tz.DaylightBias : tz.StandardBias);
  const ClockReading now = read_clock();
  EXPECT_EQ(now.zone.offset_minutes, -bias);
  EXPECT_FALSE(now.zone.key.empty());
  EXPECT_NEAR(double(now.uptime_ms), double(::GetTickCount64()), 1000);
  RecordProperty("zone", now.zone.key + " / " + now.zone.name);
}

}  // namespace
}  // namespace pl
