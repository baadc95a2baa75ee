// A day's slots as the parent types them ("8-12, 13:30-21") and back.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "pl_core/config.h"

namespace pl {

extern const std::array<std::string, 7> WEEKDAYS;

// (slots, "") on success; (nullopt, message) on the first bad piece.
std::pair<std::optional<DaySlots>, std::string> parse_day(std::string_view text);
std::string day_text(const DaySlots& slots);
std::string _hm(int minutes);

}  // namespace pl
