// Environment and local time from the C library.
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <stdexcept>
#include <string>
#include <system_error>

#include "pl_core/os/os.h"

namespace pl::os {

std::optional<std::string> get_env(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

void set_env(std::string_view name, const std::optional<std::string>& value) {
  const std::string key(name);
  const int rc = value ? ::setenv(key.c_str(), value->c_str(), 1) : ::unsetenv(key.c_str());
  if (rc != 0) throw std::system_error(errno, std::generic_category(), "setenv " + key);
}

std::tm local_tm(std::time_t t) {
  std::tm out{};
  if (!::localtime_r(&t, &out)) throw std::range_error("localtime_r: time out of range");
  return out;
}

std::time_t make_local(const std::tm& local) {
  std::tm copy = local;
  return std::mktime(&copy);
}

ZoneReading time_zone() {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  ::localtime_r(&now, &t);
  const std::optional<std::string> tz = get_env("TZ");
  return {tz.value_or("localtime"), t.tm_zone ? t.tm_zone : "", int(t.tm_gmtoff / 60)};
}

std::int64_t uptime_ms() {
  timespec ts{};
  ::clock_gettime(CLOCK_BOOTTIME, &ts);
  return std::int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace pl::os
