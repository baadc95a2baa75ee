// Environment and local time from the C library, which takes a zone through TZ.
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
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

struct TimeZone::Rules {
  std::string tz;  // the TZ value that names the zone
};

namespace {

// The zoneinfo file of a zone name; none for a name that would lead out of the folder.
std::optional<std::filesystem::path> zone_file(const std::string& key) {
  if (key.empty() || key.front() == '/' || key.find("..") != std::string::npos) return std::nullopt;
  const std::optional<std::string> dir = get_env("TZDIR");
  return std::filesystem::path(dir && !dir->empty() ? *dir : "/usr/share/zoneinfo") / key;
}

// The C library knows one zone at a time, TZ's: switched to another for a call and back.
class ZoneSwitch {
 public:
  explicit ZoneSwitch(const TimeZone& zone) : on_(zone.rules() != nullptr) {
    if (!on_) return;
    old_ = get_env("TZ");
    set_env("TZ", zone.rules()->tz);
    ::tzset();
  }
  ~ZoneSwitch() {
    if (!on_) return;
    if (old_)
      ::setenv("TZ", old_->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }
  ZoneSwitch(const ZoneSwitch&) = delete;
  ZoneSwitch& operator=(const ZoneSwitch&) = delete;

 private:
  bool on_;
  std::optional<std::string> old_;
};

}  // namespace

TimeZone::TimeZone(std::string key) : key_(std::move(key)) {
  const std::optional<std::filesystem::path> file = zone_file(key_);
  std::error_code ec;
  if (file && std::filesystem::is_regular_file(*file, ec))
    rules_ = std::make_shared<Rules>(Rules{key_});
}

std::tm local_tm(std::time_t t, const TimeZone& zone) {
  const ZoneSwitch in(zone);
  std::tm out{};
  if (!::localtime_r(&t, &out)) throw std::range_error("localtime_r: time out of range");
  return out;
}

std::time_t make_local(const std::tm& local, const TimeZone& zone) {
  const ZoneSwitch in(zone);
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

ZoneReading time_zone(const TimeZone& zone) {
  if (!zone.found()) return time_zone();
  const ZoneSwitch in(zone);
  ZoneReading reading = time_zone();
  reading.key = zone.key();
  return reading;
}

std::int64_t uptime_ms() {
  timespec ts{};
  ::clock_gettime(CLOCK_BOOTTIME, &ts);
  return std::int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace pl::os
