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

// A day's limit as the parent types it: minutes ("90", "90 分"), hours ("1.5 小時", "2h"),
// "1:30" or "1 小時 30 分", in any digits. Blank means no limit. (minutes, "") on success,
// minutes empty for no limit; (nullopt, message) when refused.
std::pair<std::optional<int>, std::string> parse_limit(std::string_view text);
// "2 小時", "1 小時 15 分", "35 分": a span of minutes as the panel and the sentence say it.
std::string minutes_text(int minutes);
// The field's text for a limit: blank for none.
std::string limit_text(std::optional<int> minutes);

}  // namespace pl
