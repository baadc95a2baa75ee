// Environment, and local time by Windows' own time zone.
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <iterator>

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

}  // namespace

std::tm local_tm(std::time_t t) {
  const DYNAMIC_TIME_ZONE_INFORMATION zone = current_zone();
  // The zone's rules as the plain call takes them (Wine lacks the dynamic one).
  TIME_ZONE_INFORMATION rules{};
  rules.Bias = zone.Bias;
  std::copy(std::begin(zone.StandardName), std::end(zone.StandardName), rules.StandardName);
  rules.StandardDate = zone.StandardDate;
  rules.StandardBias = zone.StandardBias;
  std::copy(std::begin(zone.DaylightName), std::end(zone.DaylightName), rules.DaylightName);
  rules.DaylightDate = zone.DaylightDate;
  rules.DaylightBias = zone.DaylightBias;
  const SYSTEMTIME utc = utc_of(t);
  SYSTEMTIME local{};
  if (!::SystemTimeToTzSpecificLocalTime(&rules, &utc, &local))
    throw last_error("SystemTimeToTzSpecificLocalTime");
  // The wall clock taken as if it were UTC gives every field, weekday and day of the year
  // included, without the C run-time's idea of the zone.
  const __time64_t wall = epoch_of(local);
  std::tm out{};
  if (::_gmtime64_s(&out, &wall) != 0) throw std::range_error("time out of range");
  const std::int64_t offset_minutes = (std::int64_t(wall) - std::int64_t(t)) / 60;
  out.tm_isdst = offset_minutes != -(zone.Bias + zone.StandardBias);
  return out;
}

std::time_t make_local(const std::tm& local) {
  std::tm wall = local;  // normalised as UTC fields, as mktime would normalise them
  const __time64_t as_utc = ::_mkgmtime64(&wall);
  if (as_utc == -1) return -1;
  const auto offset_at = [](std::time_t t) {
    std::tm at = local_tm(t);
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

std::int64_t uptime_ms() {
  return std::int64_t(::GetTickCount64());
}

}  // namespace pl::os
