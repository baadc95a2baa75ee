// The internet use that the guard counts for the daily limits, one figure per local date,
// and its file usage.json, which the guard alone writes and the panel reads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "pl_core/policy/decision.h"

namespace pl {

// Days of use the file keeps, today among them.
inline constexpr int USAGE_KEEP_DAYS = 14;
// The most a single step of the count adds, in seconds: two ticks' worth. A longer gap
// is a sleep, a hibernation or a stopped guard, which never count.
inline constexpr double USAGE_MAX_STEP = 20;
// How often the guard writes the file while counting, in seconds of its monotonic clock.
inline constexpr double USAGE_SAVE_EVERY = 60;

// The file's form, one line: {"v": 2, "days": {"2026-12-15": {"used": 3600, "limit": 120},
// "2026-12-16": {"used": 930}}}, whole seconds used and the limit in minutes where one
// applied, for the general week; then, only when some account with a week of its own has
// use on record, its days in the same form: "accounts": {"S-1-5-21-...": {"days": {...}}}.
std::string usage_json(const RuleUse& use);
// That form, and the first one, {"2026-12-15": 3600, "2026-12-16": 930}, which knew no
// limits nor accounts. nullopt when the text is neither; a day that is not a date with a
// number of seconds is left out, and so is a limit that is not whole minutes of a day, and an
// account without a day on record. Members that a later version adds are passed over.
std::optional<RuleUse> parse_usage(std::string_view text);

// The file as it is: empty use when there is none; damaged when it is there but cannot be
// read or understood, and then empty too.
struct UsageRead {
  RuleUse use;
  bool damaged = false;
};
UsageRead read_usage();
// Throws Error when the file cannot be written.
void save_usage(const RuleUse& use);

// The guard's count between ticks.
struct UsageMeter {
  RuleUse use{};
  std::optional<double> last{};   // the monotonic clock at the last step
  std::optional<double> saved{};  // ... at the last write
  std::optional<Reason> held{};   // the decision since the last step
  // The rules in force since the last step: the general limits and extra minutes, and each
  // account's own.
  Config rules{};
  bool dirty = false;  // counted, or a limit noted, since the last write
};

// Whose rules the time at the computer counts for: the general week's, and each account's
// with a week of its own, by SID.
struct Counted {
  bool general = false;
  std::set<std::string> accounts{};
  bool operator==(const Counted&) const = default;
};
// Of those signed in, each session at its screen counts for its account's rules, and not at
// all for an account free of limits. Sessions that cannot be read, or a session's record that
// cannot be, count for every rule that limits: not knowing must not give free time. Nobody
// at a screen: nothing counts.
Counted counted_for(const Config& cfg, const std::optional<std::vector<os::SessionUser>>& who);

// One step at the monotonic second `mono` and the wall-clock `now`: the time since the
// last step, at most USAGE_MAX_STEP, goes to today's date of each rule that whose() names
// when the schedule allowed the internet all the while (a parent's "allow for a while" is
// extra time, and so is a free account's). whose() is asked only then. Dates are those of the
// zone's local time. While the network time is known to differ from the clock, the same time
// goes to its date as well, so that neither clock finds a fresh day. Days older than
// USAGE_KEEP_DAYS before the earlier date go, from every rule's days. While management is
// on, each of these dates with use on record takes that rule's limit of `rules` on it, its
// extra minutes included (none: none), also on a step that adds no time; an account whose
// week of its own is gone keeps its days as they were.
void count_use(UsageMeter& m, double mono, double now, const std::function<Counted()>& whose,
               const os::TimeZone& zone = {}, std::optional<double> network = std::nullopt);
// Whether the guard writes now: something was counted or noted, and a minute has passed or the
// decision has just changed.
bool usage_due(const UsageMeter& m, double mono, bool decision_changed);

}  // namespace pl
