// A day's slots as the parent types them ("8-12, 13:30-21") and back.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pl_core/policy/config.h"

namespace pl {

extern const std::array<std::string, 7> WEEKDAYS;

// (slots, "") on success; (nullopt, message) on the first bad piece.
std::pair<std::optional<DaySlots>, std::string> parse_day(std::string_view text);
std::string day_text(const DaySlots& slots);
std::string _hm(int minutes);
// Whether a day line is written with the 12-hour clock (4pm, a.m., 下午, 晚上…), which the
// slot notation does not take.
bool uses_12_hour_clock(std::string_view text);
// One line for each set of slots of the line that parse_day merges into one: "星期一的
// 16-21、18-22 合併成 16-22". Nothing when the line is refused or nothing merges.
std::vector<std::string> merge_notes(std::size_t weekday, std::string_view text);

// A day's limit as the parent types it: minutes ("90", "90 分"), hours ("1.5 小時", "2h"),
// "1:30" or "1 小時 30 分", in any digits or in Chinese numerals ("兩小時", "一個半小時",
// "1小時半", "半小時", "九十分"). Blank means no limit. (minutes, "") on success, minutes
// empty for no limit; (nullopt, message) when refused.
std::pair<std::optional<int>, std::string> parse_limit(std::string_view text);
// An amount of minutes in the limit's forms but "1:30", which where a span is asked for
// reads as a clock time ("21:00" would be 21 hours). Nothing when it is no whole number of
// minutes; no upper bound.
std::optional<long long> parse_minutes(std::string_view text);
// "2 小時", "1 小時 15 分", "35 分": a span of minutes as the panel and the sentence say it.
std::string minutes_text(int minutes);
// The field's text for a limit: blank for none.
std::string limit_text(std::optional<int> minutes);

}  // namespace pl
