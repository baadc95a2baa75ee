// Local wall-clock time of epoch seconds, for the decision and the status sentence.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "pl_core/os/os.h"

namespace pl {

// Whole epoch seconds of ts (rounded down), clamped to the years every C run-time here
// converts (1970 to 2999); NaN counts as the earliest.
std::int64_t clamp_seconds(double ts);

// Local date and time of ts in a zone (the system's unless given).
std::tm local_time(double ts, const os::TimeZone& zone = {});

// Epoch seconds of a local wall-clock time in a zone (month 1-12).
double local_epoch(int year, int month, int day, int hour, int minute, int second = 0,
                   const os::TimeZone& zone = {});

// Days from 1970-01-01 to a date of the Gregorian calendar (month 1-12).
std::int64_t days_from_civil(std::int64_t year, int month, int day);

// "2026-12-16" for a local date (days since 1970-01-01), and back; nullopt for anything
// else.
std::string date_text(std::int64_t date);
std::optional<std::int64_t> read_date(std::string_view text);

// Weekday of a date (days since 1970-01-01), Monday = 0.
int weekday_of(std::int64_t date);

// Weekday (Monday = 0; -1 for a tm_wday outside 0-6), minute of the day and date (days
// since 1970-01-01) of a local time.
struct WallMinute {
  int day;
  int minute;
  std::int64_t date = 0;
  bool operator==(const WallMinute&) const = default;
};
WallMinute wall_minute(const std::tm& local);

// Local wall-clock minutes of a rising run of epoch seconds in one zone, asking the system
// once per six hours of the run instead of at every call. Between two answers that agree on
// the UTC offset, the offset is taken as constant: no zone changes it twice within six
// hours (the closest changes in the time zone database lie four days apart). Where two
// answers differ, the change is found to the second by bisection, so results are exact
// across daylight saving changes. Holds its state for one scan only: a changed time zone
// shows in the next scan.
class LocalMinutes {
 public:
  explicit LocalMinutes(os::TimeZone zone = {}) : zone_(std::move(zone)) {}
  WallMinute at(std::int64_t t) {
    if (t < from_ || t >= to_) enter_day(t);
    return {day_, int((t - midnight_) / 60), date_};
  }

 private:
  struct Change {
    std::int64_t at;
    std::int64_t offset;
  };
  void enter_day(std::int64_t t);
  void restart(std::int64_t t);
  void advance(std::int64_t t);
  std::int64_t utc_offset(std::int64_t t) const;

  os::TimeZone zone_;
  bool known_ = false;
  std::int64_t lo_ = 0, hi_ = 0;  // every second in [lo_, hi_] has offset_
  std::int64_t offset_ = 0;
  std::optional<Change> next_;  // the change right after hi_, once found
  // [from_, to_): seconds of one local day within [lo_, hi_], whose local midnight is
  // the epoch second midnight_ and whose weekday is day_.
  std::int64_t from_ = 0, to_ = 0, midnight_ = 0;
  int day_ = 0;
  std::int64_t date_ = 0;
};

}  // namespace pl
