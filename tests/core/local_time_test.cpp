#include "pl_core/local_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/local_clock.h"
#include "pl_core/os/os.h"

namespace pl {
namespace {

TEST(ClampSeconds, RoundsDownAndKeepsToTheConvertibleYears) {
  EXPECT_EQ(clamp_seconds(1762678825.7), 1762678825);
  EXPECT_EQ(clamp_seconds(1762678825.0), 1762678825);
  const std::int64_t earliest = clamp_seconds(-1e300), latest = clamp_seconds(1e300);
  EXPECT_EQ(earliest, 86400);
  EXPECT_EQ(latest, 32503680000 - 86400);
  EXPECT_EQ(clamp_seconds(std::nan("")), earliest);
  EXPECT_EQ(clamp_seconds(-HUGE_VAL), earliest);
  EXPECT_EQ(clamp_seconds(HUGE_VAL), latest);
  EXPECT_EQ(clamp_seconds(0.5), earliest);
}

TEST(DaysFromCivil, CountsGregorianDays) {
  EXPECT_EQ(days_from_civil(1970, 1, 1), 0);
  EXPECT_EQ(days_from_civil(1969, 12, 31), -1);
  EXPECT_EQ(days_from_civil(2000, 3, 1), 11017);
  EXPECT_EQ(days_from_civil(2026, 11, 9), 20766);
  EXPECT_EQ(days_from_civil(2400, 2, 29), 157113);
  EXPECT_EQ(days_from_civil(1, 1, 1), -719162);
}

// The scan's cheap conversion must agree with the C run-time at every minute, across
// every offset change of the year, including half-hour shifts and a skipped day.
struct Span {
  const char* zone;
  std::int64_t from, to;  // epoch seconds
  long january_offset;    // at 2026-01-15 12:00 UTC, to tell that the zone is in force
};

void expect_same_as_runtime(const Span& s, std::int64_t step) {
  LocalMinutes scan;
  int mismatches = 0;
  for (std::int64_t t = s.from; t < s.to && mismatches < 5; t += step) {
    const WallMinute expected = wall_minute(os::local_tm(std::time_t(t)));
    const WallMinute got = scan.at(t);
    if (got != expected) {
      ++mismatches;
      ADD_FAILURE() << s.zone << " at " << t << ": day " << got.day << " minute " << got.minute
                    << ", the run-time says day " << expected.day << " minute " << expected.minute;
    }
  }
}

TEST(LocalMinutes, AgreesWithTheRuntimeEveryMinuteOfAYear) {
  const std::int64_t y2026 = 1767225600, y2027 = 1798761600;
  const std::vector<Span> spans = {
      {"America/New_York", y2026, y2027, -5 * 3600},
      {"Europe/Berlin", y2026, y2027, 3600},
      {"Australia/Lord_Howe", y2026, y2027, 39600},  // half-hour daylight saving
      {"America/St_Johns", y2026, y2027, -12600},    // half-hour zone with daylight saving
      {"EST5EDT", y2026, y2027, -5 * 3600},  // POSIX style, for run-times without zone names
      {"Asia/Taipei", y2026, y2026 + 8 * 86400, 8 * 3600},
      // Samoa skipped 30 December 2011: the offset moved by a whole day.
      {"Pacific/Apia", 1324771200, 1324771200 + 14 * 86400, 13 * 3600},
  };
  int zones_followed = 0;
  for (const Span& s : spans) {
    test::ScopedTimeZone zone(s.zone);
    if (!test::ScopedTimeZone::offset_is(1768478400, s.january_offset)) continue;
    ++zones_followed;
    expect_same_as_runtime({s.zone, s.from + 17, s.to, 0}, 60);  // off the whole minute
  }
  if (zones_followed == 0) GTEST_SKIP() << "local time here does not follow named TZ zones";
}

TEST(LocalMinutes, AgreesAtEverySecondAroundAChange) {
  PL_USE_ZONE(zone, "America/New_York", 1768478400, -5 * 3600);
  const std::int64_t fall_back = 1793512800;  // 2026-11-01 06:00 UTC
  expect_same_as_runtime({"America/New_York", fall_back - 7200, fall_back + 7200, 0}, 1);
  const std::int64_t spring_forward = 1772953200;  // 2026-03-08 07:00 UTC
  expect_same_as_runtime({"America/New_York", spring_forward - 5, spring_forward + 5, 0}, 1);
}

TEST(LocalMinutes, FollowsJumpsBothWays) {
  LocalMinutes scan;
  const auto runtime = [](std::int64_t t) { return wall_minute(os::local_tm(std::time_t(t))); };
  const std::int64_t t = 1794214800;
  for (std::int64_t at : {t, t + 3 * 86400, t, t + 400 * 86400 + 123, t - 86400 * 200 - 7})
    EXPECT_EQ(scan.at(at), runtime(at)) << at;
}

}  // namespace
}  // namespace pl
