// "今天多給": minutes on top of today's daily limit of the rules the panel shows, for today
// only.
#pragma once

#include <optional>
#include <string>

#include "pl_core/policy/config.h"

namespace pelarin {

// Whose rules take the minutes and what they hold today.
struct ExtraToday {
  std::optional<std::string> sid{};  // an account with a week of its own; none: the general week
  std::string name{};                // "一般時段" or that account's name
  std::optional<int> limit{};        // today's limit, what was given included; none: no limit
  int given = 0;                     // minutes given today so far
  std::string refusal{};             // why nothing can be given; empty when it can
  bool operator==(const ExtraToday&) const = default;
};

// For the rules of the chosen account (by SID; none: the general week) at now. An account
// that follows the general week gives to it.
ExtraToday extra_today(const pl::Config& cfg, const std::optional<std::string>& chosen, double now);
// The most that may still be given today: a day's limit never needs more than the day.
int extra_room(const ExtraToday& today);

// Adds minutes to what those rules were given today, in the zone's local date; extra minutes
// of another date count nothing and are replaced.
void give_extra(pl::Config& cfg, const std::optional<std::string>& sid, double now, int minutes);

}  // namespace pelarin
