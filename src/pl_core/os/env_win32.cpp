// Environment, and local time by Windows' own time zone.
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

#include <stdexcept>
#include <string>

#include "pl_core/os/os.h"
#include "pl_core/os/win32_util.h"

namespace pl::os {

std::optional<std::string> get_env(std::string_view name) {
  const std::wstring key = widen(name);
  std::wstring value(64, L'\0');
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD n = ::GetEnvironmentVariableW(key.c_str(), value.data(), DWORD(value.size()));
    if (n == 0) {
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (n < value.size()) {
      value.resize(n);
      return narrow(value);
    }
    value.resize(n);  // n counts the terminating null when the buffer was too small
  }
}

void set_env(std::string_view name, const std::optional<std::string>& value) {
  const std::wstring key = widen(name);
  const std::wstring text = value ? widen(*value) : std::wstring();
  if (!::SetEnvironmentVariableW(key.c_str(), value ? text.c_str() : nullptr))
    throw last_error("SetEnvironmentVariableW");
  // The C run-time keeps its own copy (getenv, and TZ for local time); keep it in step.
  // An empty value removes the variable there, the closest the run-time can come.
  // It fails only on a name that Windows took a moment ago, so the code is nearly moot.
  if (::_wputenv_s(key.c_str(), text.c_str()) != 0)
    throw SystemError("_wputenv_s", ERROR_INVALID_PARAMETER);
}

namespace {

constexpr std::int64_t EPOCH_IN_FILETIME = 11644473600;  // seconds from 1601 to 1970
constexpr std::int64_t TICKS_PER_SECOND = 10000000;

// The zone as Windows keeps it, read afresh: a changed zone shows at once.
DYNAMIC_TIME_ZONE_INFORMATION current_zone(DWORD* which = nullptr) {
  DYNAMIC_TIME_ZONE_INFORMATION zone{};
  const DWORD id = ::GetDynamicTimeZoneInformation(&zone);
  if (id == TIME_ZONE_ID_INVALID) throw last_error("GetDynamicTimeZoneInformation");
  if (which) *which = id;
  return zone;
}

SYSTEMTIME utc_of(std::time_t t) {
  const std::uint64_t ticks = std::uint64_t(std::int64_t(t) + EPOCH_IN_FILETIME) * TICKS_PER_SECOND;
  const FILETIME ft{DWORD(ticks), DWORD(ticks >> 32)};
  SYSTEMTIME st{};
  if (std::int64_t(t) < -EPOCH_IN_FILETIME || !::FileTimeToSystemTime(&ft, &st))
    throw std::range_error("time out of range");
  return st;
}

std::time_t epoch_of(const SYSTEMTIME& st) {
  FILETIME ft{};
  if (!::SystemTimeToFileTime(&st, &ft)) throw last_error("SystemTimeToFileTime");
  const std::uint64_t ticks = (std::uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  return std::time_t(std::int64_t(ticks / TICKS_PER_SECOND) - EPOCH_IN_FILETIME);
}

// The rules of one year as the plain conversion takes them. From the zone itself they are
// its present ones: Wine lacks the conversion that takes the dynamic record.
TIME_ZONE_INFORMATION rules_of(const DYNAMIC_TIME_ZONE_INFORMATION& zone) {
  TIME_ZONE_INFORMATION rules{};
  rules.Bias = zone.Bias;
  std::copy(std::begin(zone.StandardName), std::end(zone.StandardName), rules.StandardName);
  rules.StandardDate = zone.StandardDate;
  rules.StandardBias = zone.StandardBias;
  std::copy(std::begin(zone.DaylightName), std::end(zone.DaylightName), rules.DaylightName);
  rules.DaylightDate = zone.DaylightDate;
  rules.DaylightBias = zone.DaylightBias;
  return rules;
}

SYSTEMTIME local_of(const TIME_ZONE_INFORMATION& rules, const SYSTEMTIME& utc) {
  SYSTEMTIME local{};
  if (!::SystemTimeToTzSpecificLocalTime(&rules, &utc, &local))
    throw last_error("SystemTimeToTzSpecificLocalTime");
  return local;
}

std::tm tm_of(std::time_t t, const SYSTEMTIME& local, const TIME_ZONE_INFORMATION& rules) {
  // The wall clock taken as if it were UTC gives every field, weekday and day of the year
  // included, without the C run-time's idea of the zone.
  const __time64_t wall = epoch_of(local);
  std::tm out{};
  if (::_gmtime64_s(&out, &wall) != 0) throw std::range_error("time out of range");
  const std::int64_t offset_minutes = (std::int64_t(wall) - std::int64_t(t)) / 60;
  out.tm_isdst = offset_minutes != -(rules.Bias + rules.StandardBias);
  return out;
}

// A year's rules from the zone table (they may differ from year to year); the zone's
// present ones where the table has none for it.
TIME_ZONE_INFORMATION rules_in(const DYNAMIC_TIME_ZONE_INFORMATION& zone, int year) {
  DYNAMIC_TIME_ZONE_INFORMATION copy = zone;
  TIME_ZONE_INFORMATION rules{};
  if (!::GetTimeZoneInformationForYear(USHORT(year), &copy, &rules)) return rules_of(zone);
  return rules;
}

// The table's entry of that key; none where the table cannot be read. The system's own
// zone is its entry, unless daylight saving was switched off there; any other is found by
// walking the table.
std::optional<DYNAMIC_TIME_ZONE_INFORMATION> table_entry(const std::wstring& key) {
  DYNAMIC_TIME_ZONE_INFORMATION zone{};
  if (::GetDynamicTimeZoneInformation(&zone) != TIME_ZONE_ID_INVALID &&
      key == zone.TimeZoneKeyName && !zone.DynamicDaylightTimeDisabled)
    return zone;
  for (DWORD i = 0; ::EnumDynamicTimeZoneInformation(i, &zone) == ERROR_SUCCESS; ++i)
    if (key == zone.TimeZoneKeyName) return zone;
  return std::nullopt;
}

}  // namespace

struct TimeZone::Rules {
  DYNAMIC_TIME_ZONE_INFORMATION zone;
  // The years around the one it was looked up in, which hold every time the system
  // works with; asking the table takes a while.
  int first_year;
  std::vector<TIME_ZONE_INFORMATION> years;

  TIME_ZONE_INFORMATION of_year(int year) const {
    const int i = year - first_year;
    return i >= 0 && i < int(years.size()) ? years[std::size_t(i)] : rules_in(zone, year);
  }
};

TimeZone::TimeZone(std::string key) : key_(std::move(key)) {
  const std::optional<DYNAMIC_TIME_ZONE_INFORMATION> entry = table_entry(widen(key_));
  if (!entry) return;
  SYSTEMTIME now{};
  ::GetSystemTime(&now);
  auto rules = std::make_shared<Rules>(Rules{*entry, now.wYear - 1, {}});
  for (int year = rules->first_year; year <= now.wYear + 1; ++year)
    rules->years.push_back(rules_in(*entry, year));
  rules_ = std::move(rules);
}

std::tm local_tm(std::time_t t, const TimeZone& zone) {
  const SYSTEMTIME utc = utc_of(t);
  const TimeZone::Rules* found = zone.rules();
  if (!found) {
    const TIME_ZONE_INFORMATION rules = rules_of(current_zone());
    return tm_of(t, local_of(rules, utc), rules);
  }
  // By the rules of the local year, which differs from the UTC one for hours around New Year.
  TIME_ZONE_INFORMATION rules = found->of_year(utc.wYear);
  SYSTEMTIME local = local_of(rules, utc);
  if (local.wYear != utc.wYear) {
    rules = found->of_year(local.wYear);
    local = local_of(rules, utc);
  }
  return tm_of(t, local, rules);
}

std::time_t make_local(const std::tm& local, const TimeZone& zone) {
  std::tm wall = local;  // normalised as UTC fields, as mktime would normalise them
  const __time64_t as_utc = ::_mkgmtime64(&wall);
  if (as_utc == -1) return -1;
  const auto offset_at = [&zone](std::time_t t) {
    std::tm at = local_tm(t, zone);
    return std::time_t(::_mkgmtime64(&at) - t);
  };
  // The offset at the first guess, then at the answer it gives: right on both sides of a
  // daylight-saving change.
  const std::time_t guess = std::time_t(as_utc) - offset_at(std::time_t(as_utc));
  return std::time_t(as_utc) - offset_at(guess);
}

ZoneReading time_zone() {
  DWORD which = 0;
  const DYNAMIC_TIME_ZONE_INFORMATION zone = current_zone(&which);
  const LONG bias =
      zone.Bias + (which == TIME_ZONE_ID_DAYLIGHT ? zone.DaylightBias : zone.StandardBias);
  return {narrow(zone.TimeZoneKeyName), narrow(zone.StandardName), int(-bias)};
}

ZoneReading time_zone(const TimeZone& zone) {
  const TimeZone::Rules* found = zone.rules();
  if (!found) return time_zone();
  const std::time_t now = std::time(nullptr);
  std::tm local = local_tm(now, zone);
  const std::int64_t offset = std::int64_t(::_mkgmtime64(&local)) - std::int64_t(now);
  return {zone.key(), narrow(found->zone.StandardName), int(offset / 60)};
}

std::int64_t uptime_ms() {
  return std::int64_t(::GetTickCount64());
}

}  // namespace pl::os
