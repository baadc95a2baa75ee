// Local wall-clock times for the core tests, and a time zone set for one test.
#pragma once

#include <time.h>

#include <ctime>
#include <optional>
#include <string>

#include "pl_core/local_time.h"
#include "pl_core/os/os.h"

namespace pl::test {

// Epoch seconds of a local wall-clock time in the current zone.
inline double local_ts(int year, int month, int day, int hour, int minute, int second = 0) {
  return local_epoch(year, month, day, hour, minute, second);
}

// Sets TZ for the life of the object and puts the old value back afterwards.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const std::string& zone) : old_(os::get_env("TZ")) {
    os::set_env("TZ", zone);
    reload();
  }
  ~ScopedTimeZone() {
    os::set_env("TZ", old_);
    reload();
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

  // Whether local time follows the zone: its UTC offset at epoch second t must be offset.
  // On Windows local time is Windows' own zone setting, which TZ does not move.
  static bool offset_is(std::time_t t, long offset) {
    const std::tm tm = os::local_tm(t);
    const std::int64_t local =
        days_from_civil(tm.tm_year + 1900LL, tm.tm_mon + 1, tm.tm_mday) * 86400 +
        tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
    return local - std::int64_t(t) == offset;
  }

 private:
  static void reload() {
#ifdef _WIN32
    _tzset();
#else
    tzset();
#endif
  }
  std::optional<std::string> old_;
};

// Skips the test unless the zone is in force with the given offset at epoch second t.
#define PL_USE_ZONE(var, zone, t, offset)                    \
  ::pl::test::ScopedTimeZone var(zone);                      \
  if (!::pl::test::ScopedTimeZone::offset_is((t), (offset))) \
  GTEST_SKIP() << "local time here does not follow TZ=" << (zone)

}  // namespace pl::test
