// The access decision: whether the internet is blocked now and why, by the configuration
// and the day's use. decide_with takes the local time from the caller, so that the status
// sentence's minute-by-minute scan can convert times cheaply.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pl_core/local_time.h"
#include "pl_core/policy/config.h"

namespace pl {

// allowance_used: inside a slot, but the day's minutes are used up. free_account: everybody
// signed in has an account free of limits.
enum class Reason {
  off,
  manual_block,
  temp_allow,
  free_account,
  schedule_allow,
  schedule_block,
  allowance_used
};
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

inline bool in_week(const Week& week, WallMinute wall) {
  if (wall.day < 0 || wall.day >= 7) return false;
  for (const Slot& s : week[std::size_t(wall.day)])
    if (s[0] <= wall.minute && wall.minute < s[1]) return true;
  return false;
}
inline bool in_day(const Config& cfg, WallMinute wall) {
  return in_week(cfg.week, wall);
}

// What holds for the whole computer before any schedule: management off, or an override
// in force.
inline std::optional<Decision> machine_decision(const Config& cfg, double now) {
  if (!cfg.enabled) return Decision{false, Reason::off};
  if (cfg.override) {
    const Override& o = *cfg.override;
    if (o.mode == "block" && (o.until == 0 || o.until > now))
      return Decision{true, Reason::manual_block};
    if (o.mode == "allow" && o.until > now) return Decision{false, Reason::temp_allow};
  }
  return std::nullopt;
}

// The limit of a local day in minutes: its weekday's, with the extra minutes given for that
// date; none where the weekday has none, since extra minutes add to a limit only.
inline std::optional<int> limit_on(const DailyLimits& limits, const std::optional<Extra>& extra,
                                   WallMinute w) {
  if (w.day < 0 || w.day >= 7) return std::nullopt;
  std::optional<int> limit = limits[std::size_t(w.day)];
  if (limit && extra && extra->date == w.date) *limit += extra->minutes;
  return limit;
}

// One week's and its limits' decision at a local minute.
template <typename UsedFn>
Decision schedule_decision(const Week& week, const DailyLimits& limits,
                           const std::optional<Extra>& extra, WallMinute w, UsedFn&& used) {
  if (!in_week(week, w)) return {true, Reason::schedule_block};
  const std::optional<int> limit = limit_on(limits, extra, w);
  if (limit && used(w.date) >= *limit * 60.0) return {true, Reason::allowance_used};
  return {false, Reason::schedule_allow};
}

// wall() gives the local time of now and used(date) the seconds used on a date; they are
// called only when the schedule decides, and used only on a day with a limit.
template <typename WallFn, typename UsedFn>
Decision decide_with(const Config& cfg, double now, WallFn&& wall, UsedFn&& used) {
  if (const std::optional<Decision> machine = machine_decision(cfg, now)) return *machine;
  return schedule_decision(cfg.week, cfg.daily_minutes, cfg.extra, wall(), used);
}

// Who is signed in, each account by its SID and its name as shown at sign-in.
struct SignedIn {
  std::string sid, name;
  bool operator==(const SignedIn&) const = default;
};
// nullopt: the sessions could not be read.
using Sessions = std::optional<std::vector<SignedIn>>;
// Who is signed in by the sessions the system reports, each account once.
Sessions sessions_of(const std::optional<std::vector<os::SessionUser>>& users);

// The use counted per rule: once for the general week, and per account with a week of its
// own, by SID.
struct RuleUse {
  Usage general{};
  std::map<std::string, Usage> accounts{};
  bool operator==(const RuleUse&) const = default;
};

// The decision for the accounts signed in, and the one it is about: the SID of the account
// whose rules decided, none where the general week decided for nobody signed in, or the
// whole computer's setting did (off, an override), or a failure to read the sessions made
// the general week the strictest rule.
struct AccountDecision {
  Decision decision;
  std::optional<std::string> sid{};
  bool operator==(const AccountDecision&) const = default;
};

// Each account signed in decides by its own rules, and the internet is blocked when any of
// them blocks: the first in the order of the reasons, then by name. It is open with
// free_account only when everybody signed in is free. Nobody signed in: the general week.
// Sessions that cannot be read, or an account's record that cannot be, fail closed: then
// every rule that limits decides together, the general week and every account's own.
AccountDecision decide(const Config& cfg, double now, const RuleUse& use, const Sessions& who);

// A rule's decision at the moment being decided: the general week's for no SID and no record,
// an account's own week's otherwise.
using RuleAt = std::function<Decision(const std::string* sid, const AccountRules* rules)>;
// The same choice among who is signed in, from each rule's decision as `rule` gives it, for
// a moment when no override holds: the status sentence asks it of moments ahead.
AccountDecision decide_for(const Config& cfg, const Sessions& who, const RuleAt& rule);

// An account's record with a week of its own; none for any other account.
const AccountRules* own_rules(const Config& cfg, const std::string& sid);
// The rules one account goes by, as a configuration of their own for the functions that word
// a single rule: its own week, limits and extra minutes for an account with a week of its
// own, the general ones for anybody else and for nobody (no SID).
Config rules_of(const Config& cfg, const std::optional<std::string>& sid);
// The use counted for those rules.
Usage use_of(const RuleUse& use, const Config& cfg, const std::optional<std::string>& sid);
// Whether the parent has set any account apart: only then do texts name accounts.
inline bool accounts_in_use(const Config& cfg) {
  return !cfg.accounts.empty();
}
// The name an account goes by: as signed in, else as last seen by its record, else its SID.
std::string account_name(const Config& cfg, const Sessions& who, const std::string& sid);

}  // namespace pl
