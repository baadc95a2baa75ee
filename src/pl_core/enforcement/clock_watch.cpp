/*
 * Takes a reading of the time zone, wall clock and uptime, and turns the difference between two
 * readings into event-log lines. The caller keeps the earlier reading and passes both in, so
 * nothing is stored here. An unchanged zone and a small drift give an empty list.
 */
#include "pl_core/enforcement/clock_watch.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "pl_core/policy/config.h"

namespace pl {

namespace {

constexpr double JUMP_SECONDS = 120;

// "往後 3 小時 5 分"
std::string jump_text(double seconds) {
  const long minutes = std::lround(std::fabs(seconds) / 60);
  std::string text = seconds > 0 ? "往後 " : "往前 ";
  if (minutes >= 60) text += std::to_string(minutes / 60) + " 小時";
  if (minutes >= 60 && minutes % 60) text += " ";
  if (minutes < 60 || minutes % 60) text += std::to_string(minutes % 60) + " 分";
  return text;
}

}  // namespace

std::string zone_text(const os::ZoneReading& z) {
  const int m = std::abs(z.offset_minutes);
  char offset[32];
  std::snprintf(offset, sizeof offset, " (UTC%c%02d:%02d)", z.offset_minutes < 0 ? '-' : '+',
                m / 60, m % 60);
  return (z.name.empty() ? z.key : z.name) + offset;
}

ClockReading read_clock() {
  return {os::time_zone(), now_ts(), os::uptime_ms()};
}

std::vector<std::string> clock_notices(const ClockReading& before, const ClockReading& now) {
  std::vector<std::string> out;
  if (now.zone.key != before.zone.key)
    out.push_back("⚠ 系統時區被改了：" + zone_text(before.zone) + " → " + zone_text(now.zone));
  // Time that really passed cancels out: a wall clock 3700 s on, with uptime 100000 ms on, leaves
  // a jump of 3600, told as "往後 1 小時".
  const double jump = (now.wall - before.wall) - double(now.uptime_ms - before.uptime_ms) / 1000;
  if (std::fabs(jump) > JUMP_SECONDS) out.push_back("⚠ 系統時間被調整：" + jump_text(jump));
  return out;
}

}  // namespace pl
