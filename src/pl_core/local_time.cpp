#include "pl_core/local_time.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "pl_core/os/os.h"

namespace pl {

namespace {

constexpr std::int64_t DAY = 86400;
// One probe per six hours: far below the days between two offset changes of any zone.
constexpr std::int64_t PROBE = 6 * 3600;
// A day inside each end of 1970..2999, so that no local time falls outside it either.
constexpr std::int64_t EARLIEST = DAY;              // 1970-01-02 00:00 UTC
constexpr std::int64_t LATEST = 32503680000 - DAY;  // 2999-12-31 00:00 UTC

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

std::int64_t clamp_time(std::int64_t t) {
  return t < EARLIEST ? EARLIEST : t > LATEST ? LATEST : t;
}

}  // namespace

// Local seconds minus UTC seconds at t.
std::int64_t LocalMinutes::utc_offset(std::int64_t t) const {
  t = clamp_time(t);
  const std::tm tm = os::local_tm(std::time_t(t), zone_);
  const std::int64_t local = days_from_civil(tm.tm_year + 1900LL, tm.tm_mon + 1, tm.tm_mday) * DAY +
                             tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
  return local - t;
}

std::int64_t clamp_seconds(double ts) {
  if (!(ts >= double(EARLIEST))) return EARLIEST;
  if (ts >= double(LATEST)) return LATEST;
  return std::int64_t(std::floor(ts));
}

std::tm local_time(double ts, const os::TimeZone& zone) {
  return os::local_tm(std::time_t(clamp_seconds(ts)), zone);
}

std::int64_t days_from_civil(std::int64_t year, int month, int day) {
  // Counting years from March puts the leap day at the end of the year.
  year -= month <= 2;
  const std::int64_t era = floor_div(year, 400);
  const std::int64_t year_of_era = year - era * 400;
  const std::int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t day_of_era =
      year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

int weekday_of(std::int64_t date) {
  const std::int64_t d = date + 3;  // 1970-01-01 was a Thursday
  return int(d - floor_div(d, 7) * 7);
}

WallMinute wall_minute(const std::tm& local) {
  const int day = local.tm_wday >= 0 && local.tm_wday <= 6 ? (local.tm_wday + 6) % 7 : -1;
  return {day, local.tm_hour * 60 + local.tm_min,
          days_from_civil(local.tm_year + 1900LL, local.tm_mon + 1, local.tm_mday)};
}

void LocalMinutes::enter_day(std::int64_t t) {
  // Backwards, or far ahead of the run: one fresh answer is cheaper than walking there.
  if (!known_ || t < lo_ || t - hi_ > PROBE) restart(t);
  if (t > hi_) advance(t);
  const std::int64_t days = floor_div(t + offset_, DAY);
  day_ = weekday_of(days);
  date_ = days;
  midnight_ = days * DAY - offset_;
  from_ = std::max(midnight_, lo_);
  to_ = std::min(midnight_ + DAY, hi_ + 1);
}

void LocalMinutes::restart(std::int64_t t) {
  known_ = true;
  lo_ = hi_ = t;
  offset_ = utc_offset(t);
  next_.reset();
}

void LocalMinutes::advance(std::int64_t t) {
  while (t > hi_) {
    if (next_) {
      lo_ = hi_ = next_->at;
      offset_ = next_->offset;
      next_.reset();
      continue;
    }
    const std::int64_t probe = hi_ + PROBE;
    const std::int64_t probe_offset = utc_offset(probe);
    if (probe_offset == offset_) {
      hi_ = probe;
      continue;
    }
    // The offset changes once in (hi_, probe]: find the first second of the new one.
    std::int64_t same = hi_, other = probe, other_offset = probe_offset;
    while (other - same > 1) {
      const std::int64_t mid = same + (other - same) / 2;
      const std::int64_t mid_offset = utc_offset(mid);
      if (mid_offset == offset_) {
        same = mid;
      } else {
        other = mid;
        other_offset = mid_offset;
      }
    }
    hi_ = same;
    next_ = Change{other, other_offset};
  }
}

double local_epoch(int year, int month, int day, int hour, int minute, int second,
                   const os::TimeZone& zone) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;
  return double(os::make_local(tm, zone));
}

std::string date_text(std::int64_t date) {
  // The civil date of a day number, the inverse of days_from_civil.
  const std::int64_t z = date + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const int day = int(doy - (153 * mp + 2) / 5 + 1);
  const int month = int(mp < 10 ? mp + 3 : mp - 9);
  const std::int64_t year = yoe + era * 400 + (month <= 2);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04lld-%02d-%02d", static_cast<long long>(year), month, day);
  return buf;
}

std::optional<std::int64_t> read_date(std::string_view text) {
  int year = 0, month = 0, day = 0;
  char tail = 0;
  if (text.size() != 10 ||
      std::sscanf(std::string(text).c_str(), "%4d-%2d-%2d%c", &year, &month, &day, &tail) != 3)
    return std::nullopt;
  const std::int64_t date = days_from_civil(year, month, day);
  // Only a date that reads back the same: no 2026-02-30.
  if (date_text(date) != text) return std::nullopt;
  return date;
}

}  // namespace pl
