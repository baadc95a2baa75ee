// The one-sentence status: when the decision next flips, and how to say it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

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

}  // namespace pl
