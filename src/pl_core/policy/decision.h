// The access decision: whether the internet is blocked now and why, by the configuration
// and the day's use. decide_with takes the local time from the caller, so that the status
// sentence's minute-by-minute scan can convert times cheaply.
#pragma once

#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <string_view>

#include "pl_core/local_time.h"
#include "pl_core/policy/config.h"

namespace pl {

// allowance_used: inside a slot, but the day's minutes are used up.
enum class Reason { off, manual_block, temp_allow, schedule_allow, schedule_block, allowance_used };
std::string_view reason_code(Reason);   // "off", "manual_block", ...
std::string_view reason_words(Reason);  // the event log's "管理停用", "手動斷網", ...

struct Decision {
  bool block;
  Reason reason;
  bool operator==(const Decision&) const = default;
};

bool in_slots(const Config& cfg, const std::tm& local);
Decision decide(const Config& cfg, double now = now_ts());

// Seconds of counted use per local date (days since 1970-01-01), and the day's limit in
// minutes that was in force while it was counted, on the dates where one applied.
struct Usage {
  std::map<std::int64_t, double> seconds;
  std::map<std::int64_t, int> limits{};
  double on(std::int64_t date) const {
    const auto it = seconds.find(date);
    return it == seconds.end() ? 0 : it->second;
  }
  std::optional<int> limit_on(std::int64_t date) const {
    const auto it = limits.find(date);
    return it == limits.end() ? std::nullopt : std::optional(it->second);
  }
  bool operator==(const Usage&) const = default;
};

// The decision when the day's limit counts too: the same as decide(cfg, now) on a day
// without a limit.
Decision decide(const Config& cfg, double now, const Usage& use);

// Today's limit (none where the day has none) and the use counted on today's local date.
struct TodayUse {
  std::optional<int> limit;  // minutes
  double used;               // seconds
};
TodayUse today_use(const Config& cfg, double now, const Usage& use);

inline bool in_day(const Config& cfg, WallMinute wall) {
  if (wall.day < 0 || wall.day >= 7) return false;
  for (const Slot& s : cfg.week[std::size_t(wall.day)])
    if (s[0] <= wall.minute && wall.minute < s[1]) return true;
  return false;
}

// wall() gives the local time of now and used(date) the seconds used on a date; they are
// called only when the schedule decides, and used only on a day with a limit.
template <typename WallFn, typename UsedFn>
Decision decide_with(const Config& cfg, double now, WallFn&& wall, UsedFn&& used) {
  if (!cfg.enabled) return {false, Reason::off};
  if (cfg.override) {
    const Override& o = *cfg.override;
    if (o.mode == "block" && (o.until == 0 || o.until > now)) return {true, Reason::manual_block};
    if (o.mode == "allow" && o.until > now) return {false, Reason::temp_allow};
  }
  const WallMinute w = wall();
  if (!in_day(cfg, w)) return {true, Reason::schedule_block};
  const std::optional<int> limit = cfg.daily_minutes[std::size_t(w.day)];
  if (limit && used(w.date) >= *limit * 60.0) return {true, Reason::allowance_used};
  return {false, Reason::schedule_allow};
}

}  // namespace pl
