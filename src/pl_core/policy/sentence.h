// The one-sentence status: when the decision next flips, and how to say it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pl_core/policy/config.h"
#include "pl_core/policy/decision.h"

namespace pl {

std::optional<std::int64_t> next_change(const Config& cfg, double now = now_ts());
std::string when_text(double ts, double now = now_ts());
// In the given zone's local time; the one above is in the system's.
std::string when_text(double ts, double now, const os::TimeZone& zone);

struct Verdict {
  std::string text;
  std::string kind;  // "allow" | "block" | "off"
  bool operator==(const Verdict&) const = default;
};
Verdict verdict(const Config& cfg, double now = now_ts());

// With the day's limit counted: the use so far, and from now on as if somebody kept using
// the computer whenever the schedule allows. `to` is the decision from `at` on.
struct Change {
  std::int64_t at;
  Decision to;
  bool operator==(const Change&) const = default;
};
std::optional<Change> next_flip(const Config& cfg, double now, const Usage& use);
std::optional<std::int64_t> next_change(const Config& cfg, double now, const Usage& use);
Verdict verdict(const Config& cfg, double now, const Usage& use);

// The decision at one moment and its next change, worked out once for all who word them.
struct Outlook {
  Decision decision;
  std::optional<Change> next;
  bool operator==(const Outlook&) const = default;
};
Outlook outlook(const Config& cfg, double now, const Usage& use);
// The sentence of that outlook at now; `use` gives the day's limit and what is left of it.
Verdict verdict(const Config& cfg, double now, const Usage& use, const Outlook& seen);

// The outlook of the computer as a whole while accounts decide: the decision for who is
// signed in, and when the rule next flips, as if they all stayed signed in and used it
// whenever their own rules allow.
struct AccountOutlook {
  AccountDecision decision;
  std::optional<Change> next;
  std::optional<std::string> next_sid{};  // whose rules the next change is about, as `sid`
  bool operator==(const AccountOutlook&) const = default;
};
AccountOutlook outlook(const Config& cfg, double now, const RuleUse& use, const Sessions& who);
// The sentence of that outlook at now. While accounts are in use it names the account whose
// rules it tells of; without them it is the sentence above, word for word.
Verdict verdict(const Config& cfg, double now, const RuleUse& use, const Sessions& who,
                const AccountOutlook& seen);
// The same with the outlook worked out here.
Verdict verdict(const Config& cfg, double now, const RuleUse& use, const Sessions& who);

// A status sentence or a completion message begins with a mark and a space; a message box
// and the event log need neither.
std::string without_mark(std::string_view sentence);

}  // namespace pl
