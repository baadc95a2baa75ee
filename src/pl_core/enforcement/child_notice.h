// What the guard tells whoever sits at the computer: a warning 5 and 1 minutes before the
// internet goes off, and why it is off once blocking by schedule begins.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pl_core/policy/config.h"
#include "pl_core/policy/decision.h"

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
  bool operator==(const ChildNotice&) const = default;
};

struct NoticeStep {
  std::optional<ChildNotice> notice;  // at most one per look
  ChildTold told;                     // to pass to the next look
};

// What to say at now, given what was said before. Warnings come only while the internet
// is allowed, each at most once per cutoff, and never with less than 30 seconds left.
NoticeStep child_notice(const Config& cfg, double now, const ChildTold& before);
// The same with the day's limit counted: the warnings come before the day's time runs out
// too, and say so.
NoticeStep child_notice(const Config& cfg, double now, const ChildTold& before, const Usage& use);

}  // namespace pl
