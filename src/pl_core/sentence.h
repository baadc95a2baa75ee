// The one-sentence status: when the decision next flips, and how to say it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "pl_core/config.h"

namespace pl {

std::optional<std::int64_t> next_change(const Config& cfg, double now = now_ts());
std::string when_text(double ts, double now = now_ts());

struct Verdict {
  std::string text;
  std::string kind;  // "allow" | "block" | "off"
  bool operator==(const Verdict&) const = default;
};
Verdict verdict(const Config& cfg, double now = now_ts());

}  // namespace pl
