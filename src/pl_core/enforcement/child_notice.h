// What the guard tells whoever sits at the computer: a warning 5 and 1 minutes before the
// internet goes off, and why it is off once blocking by schedule begins.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "pl_core/policy/config.h"
#include "pl_core/policy/decision.h"
#include "pl_core/policy/sentence.h"

namespace pl {

// A warning already given: so many minutes before the cutoff at that epoch second.
struct Warning {
  std::int64_t cutoff;
  int minutes;
  bool operator==(const Warning&) const = default;
};

// What was already said, carried from one look to the next.
struct ChildTold {
  std::vector<Warning> warned;   // only for cutoffs still ahead
  std::optional<Reason> reason;  // the decision at the last look; none before the first
  bool operator==(const ChildTold&) const = default;
};

struct ChildNotice {
  std::string text;                // the message itself
  std::optional<std::string> log;  // the event log's line for it, when it gets one
  // While accounts are in use, a warning of another account's rules: the text for everybody
  // but the accounts that go by those rules, whose SIDs are `own`.
  std::optional<std::string> others{};
  std::set<std::string> own{};
  // The text for a session whose user has this SID (empty: unknown).
  const std::string& text_for(std::string_view sid) const {
    return others && !own.contains(std::string(sid)) ? *others : text;
  }
  bool operator==(const ChildNotice&) const = default;
};

struct NoticeStep {
  std::optional<ChildNotice> notice;  // at most one per look
  ChildTold told;                     // to pass to the next look
};

// What to say at now, given what was said before and what the guard's look found there: its
// decision and the next change, with the day's use counted. Warnings come only while the
// internet is allowed, each at most once per cutoff, and never with less than 30 seconds
// left; they come before the day's time runs out too, and say so. While accounts are in use
// a warning of one account's rules tells everybody else whose rules they are, and the notice
// of why the internet is off names the account.
NoticeStep child_notice(const Config& cfg, double now, const ChildTold& before, const RuleUse& use,
                        const Sessions& who, const AccountOutlook& seen);

}  // namespace pl
