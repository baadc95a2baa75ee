#include "pl_core/policy/day_text.h"

#include <algorithm>
#include <cstdio>

#include "base/unicode.h"
#include "base/utf.h"
#include "pl_core/text_codec.h"

namespace pl {

const std::array<std::string, 7> WEEKDAYS = {"星期一", "星期二", "星期三", "星期四",
                                             "星期五", "星期六", "星期日"};

namespace {

// The punctuation a Chinese input method types, as the slot notation's own.
char32_t normal_char(char32_t c) {
  switch (c) {
    case U'～':
    case U'~':
    case U'到':
    case U'－':
      return U'-';
    case U'：':
      return U':';
    case U'．':
      return U'.';
    case U'，':
    case U'、':
    case U'；':
    case U';':
      return U',';
    default:
      return c;
  }
}

std::u32string normalise(std::u32string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (char32_t c : text)
    if (c != U' ') out += normal_char(c);
  return out;
}

// Reads one or two digits at pos (any script); advances pos past them.
std::optional<int> read_digits(std::u32string_view s, std::size_t& pos, std::size_t min_count,
                               std::size_t max_count) {
  int value = 0;
  std::size_t count = 0;
  while (count < max_count && pos < s.size()) {
    const int d = base::digit_value(s[pos]);
    if (d < 0) break;
    value = value * 10 + d;
    ++pos, ++count;
  }
  if (count < min_count) return std::nullopt;
  return value;
}

struct ClockTime {
  int hour;
  int minute;
};

// One or two digits of hour, then optionally ":" and exactly two digits of minutes.
std::optional<ClockTime> read_time(std::u32string_view s, std::size_t& pos) {
  const auto hour = read_digits(s, pos, 1, 2);
  if (!hour) return std::nullopt;
  if (pos < s.size() && s[pos] == U':') {
    ++pos;
    const auto minute = read_digits(s, pos, 2, 2);
    if (!minute) return std::nullopt;
    return ClockTime{*hour, *minute};
  }
  return ClockTime{*hour, 0};
}

// The whole piece must be start "-" end.
std::optional<std::pair<ClockTime, ClockTime>> read_slot(std::u32string_view piece) {
  std::size_t pos = 0;
  const auto start = read_time(piece, pos);
  if (!start || pos >= piece.size() || piece[pos] != U'-') return std::nullopt;
  ++pos;
  const auto end = read_time(piece, pos);
  if (!end || pos != piece.size()) return std::nullopt;
  return std::pair{*start, *end};
}

bool valid_time(ClockTime t) {
  return t.hour <= 24 && t.minute <= 59 && !(t.hour == 24 && t.minute != 0);
}

std::string fill(const char* format, std::u32string_view piece) {
  const std::string text = base::utf8_encode(piece);
  std::string out(format);
  out.replace(out.find("%s"), 2, text);
  return out;
}

std::vector<std::u32string_view> split_pieces(std::u32string_view s) {
  std::vector<std::u32string_view> pieces;
  std::size_t begin = 0;
  while (begin <= s.size()) {
    std::size_t end = s.find(U',', begin);
    if (end == std::u32string_view::npos) end = s.size();
    if (end > begin) pieces.push_back(s.substr(begin, end - begin));
    begin = end + 1;
  }
  return pieces;
}

// The slots in order, in runs that overlap or touch: each run becomes one slot.
std::vector<DaySlots> runs_of(DaySlots slots) {
  std::sort(slots.begin(), slots.end());
  std::vector<DaySlots> runs;
  int end = 0;
  for (const Slot& s : slots) {
    if (runs.empty() || s[0] > end) {
      runs.push_back({s});
      end = s[1];
    } else {
      runs.back().push_back(s);
      end = std::max(end, s[1]);
    }
  }
  return runs;
}

Slot run_slot(const DaySlots& run) {
  int end = 0;
  for (const Slot& s : run) end = std::max(end, s[1]);
  return {run.front()[0], end};
}

DaySlots merged(DaySlots slots) {
  DaySlots out;
  for (const DaySlots& run : runs_of(std::move(slots))) out.push_back(run_slot(run));
  return out;
}

std::u32string day_line(std::string_view text) {
  // Bytes that are not UTF-8 become U+FFFD: never a digit, and printable in a message.
  return normalise(base::utf8_decode_lossy(base::trim_white_space(text)));
}

// The slots of a line as typed, before sorting and merging; (nullopt, message) on the first
// bad piece.
std::pair<std::optional<DaySlots>, std::string> typed_slots(const std::u32string& line) {
  if (line.empty() || line == U"不能" || line == U"無" || line == U"x" || line == U"X")
    return {DaySlots{}, ""};
  if (line == U"全天" || line == U"整天") return {DaySlots{{0, 1440}}, ""};

  DaySlots slots;
  for (std::u32string_view piece : split_pieces(line)) {
    const auto slot = read_slot(piece);
    if (!slot)
      return {std::nullopt,
              fill("「%s」看不懂，格式是「開始-結束」，例如 8-12 或 13:30-21", piece)};
    const auto [start, end] = *slot;
    if (!valid_time(start) || !valid_time(end))
      return {std::nullopt, fill("「%s」的時間不對（0～24 點）", piece)};
    const int from = start.hour * 60 + start.minute, to = end.hour * 60 + end.minute;
    if (to <= from)
      return {std::nullopt, fill("「%s」結束要比開始晚（不能跨過半夜，請拆成兩天寫）", piece)};
    slots.push_back({from, to});
  }
  return {std::move(slots), ""};
}

// ---- a day's limit

bool take(std::u32string_view s, std::size_t& pos, char32_t c) {
  if (pos >= s.size() || s[pos] != c) return false;
  ++pos;
  return true;
}

// A number with up to two decimals, in hundredths: "1.5" is 150.
std::optional<std::int64_t> read_hundredths(std::u32string_view s, std::size_t& pos) {
  const std::size_t begin = pos;
  const auto whole = read_digits(s, pos, 1, 6);
  if (!whole) return std::nullopt;
  std::int64_t value = std::int64_t(*whole) * 100;
  if (pos < s.size() && s[pos] == U'.') {
    ++pos;
    const std::size_t at = pos;
    const auto fraction = read_digits(s, pos, 1, 2);
    if (!fraction) {
      pos = begin;
      return std::nullopt;
    }
    value += pos - at == 1 ? *fraction * 10 : *fraction;
  }
  return value;
}

int chinese_digit(char32_t c) {
  static constexpr std::u32string_view DIGITS = U"零一二三四五六七八九";
  const std::size_t at = DIGITS.find(c);
  return at == std::u32string_view::npos ? -1 : int(at);
}

// 零 to 九十九 as they are said: 十 alone or in front (十, 十一), tens before it (二十,
// 九十九); 兩 only alone, as in 兩小時. What follows is left for the caller, so "一百" reads
// 一 and leaves 百 unread.
std::optional<int> read_chinese_number(std::u32string_view s, std::size_t& pos) {
  if (take(s, pos, U'兩')) return 2;
  if (pos >= s.size()) return std::nullopt;
  const int lead = chinese_digit(s[pos]);
  int tens = 0;
  std::size_t at = pos;
  if (s[at] == U'十')
    tens = 1, at += 1;
  else if (lead >= 1 && at + 1 < s.size() && s[at + 1] == U'十')
    tens = lead, at += 2;
  else if (lead >= 0)
    return pos += 1, lead;
  else
    return std::nullopt;
  int ones = 0;
  if (at < s.size() && chinese_digit(s[at]) >= 1) ones = chinese_digit(s[at++]);
  pos = at;
  return tens * 10 + ones;
}

// A number in any digits, or in Chinese numerals, in hundredths.
std::optional<std::int64_t> read_number(std::u32string_view s, std::size_t& pos) {
  if (const auto n = read_hundredths(s, pos)) return n;
  if (const auto n = read_chinese_number(s, pos)) return std::int64_t(*n) * 100;
  return std::nullopt;
}

// The unit after a number: minutes per unit, or nothing when none of them is there.
std::optional<int> read_unit(std::u32string_view s, std::size_t& pos) {
  static constexpr std::pair<std::u32string_view, int> UNITS[] = {
      {U"小時", 60}, {U"鐘頭", 60}, {U"時", 60}, {U"hr", 60}, {U"h", 60},
      {U"分鐘", 1},  {U"分", 1},    {U"min", 1}, {U"m", 1},
  };
  for (const auto& [name, minutes] : UNITS)
    if (s.substr(pos).starts_with(name)) {
      pos += name.size();
      return minutes;
    }
  return std::nullopt;
}

// "1:30" as hours and minutes, in hundredths of minutes.
std::optional<std::int64_t> read_clock(std::u32string_view s) {
  std::size_t pos = 0;
  const auto hours = read_digits(s, pos, 1, 6);
  if (!hours || !take(s, pos, U':')) return std::nullopt;
  const auto minutes = read_digits(s, pos, 2, 2);
  if (!minutes || *minutes >= 60 || pos != s.size()) return std::nullopt;
  return (std::int64_t(*hours) * 60 + *minutes) * 100;
}

// Minutes in hundredths: one or two amounts with units, hours before minutes, the last unit
// left out for minutes. Hours may be counted with 個 and take a half: "一個半小時",
// "半個鐘頭", "1小時半".
std::optional<std::int64_t> read_amount(std::u32string_view s) {
  std::size_t pos = 0;
  std::int64_t first = 0;
  if (take(s, pos, U'半')) {
    first = 50;
  } else {
    const auto n = read_number(s, pos);
    if (!n) return std::nullopt;
    first = *n;
  }
  const bool counted = take(s, pos, U'個');
  if (counted && first % 100 == 0 && take(s, pos, U'半')) first += 50;
  const int unit = read_unit(s, pos).value_or(1);
  if (counted && unit != 60) return std::nullopt;
  std::int64_t total = first * unit;
  if (unit == 60 && first % 100 == 0 && take(s, pos, U'半'))
    return pos == s.size() ? std::optional(total + 50 * 60) : std::nullopt;
  if (pos == s.size()) return total;
  if (unit != 60) return std::nullopt;
  const auto second = read_number(s, pos);
  if (!second || read_unit(s, pos).value_or(1) != 1 || pos != s.size()) return std::nullopt;
  return total + *second;
}

// The text of an amount as the readers take it: the slot notation's punctuation, no spaces,
// Latin letters in lower case.
std::u32string amount_line(std::u32string_view typed) {
  std::u32string line = normalise(typed);
  std::transform(line.begin(), line.end(), line.begin(),
                 [](char32_t c) { return c >= U'A' && c <= U'Z' ? c + 32 : c; });
  return line;
}

}  // namespace

std::pair<std::optional<int>, std::string> parse_limit(std::string_view text) {
  const std::u32string typed = base::utf8_decode_lossy(base::trim_white_space(text));
  const std::u32string line = amount_line(typed);
  if (line.empty() || line == U"不限") return {std::nullopt, ""};
  std::optional<std::int64_t> hundredths = read_clock(line);
  if (!hundredths) hundredths = read_amount(line);
  if (!hundredths)
    return {std::nullopt,
            fill("「%s」看不懂，請寫分鐘數（例如 90）或時數（例如 1.5 小時、1:30），空白＝不限",
                 typed)};
  if (*hundredths % 100 != 0) return {std::nullopt, fill("「%s」不是整數的分鐘", typed)};
  if (*hundredths > MINUTES_A_DAY * 100LL)
    return {std::nullopt, fill("「%s」比一整天還長（最多 24 小時）", typed)};
  return {int(*hundredths / 100), ""};
}

std::optional<long long> parse_minutes(std::string_view text) {
  const auto hundredths =
      read_amount(amount_line(base::utf8_decode_lossy(base::trim_white_space(text))));
  if (!hundredths || *hundredths % 100 != 0) return std::nullopt;
  return *hundredths / 100;
}

std::string minutes_text(int minutes) {
  const int hours = minutes / 60, rest = minutes % 60;
  std::string text;
  if (hours != 0) text.append(std::to_string(hours)).append(" 小時");
  if (hours != 0 && rest != 0) text.append(" ");
  if (hours == 0 || rest != 0) text.append(std::to_string(rest)).append(" 分");
  return text;
}

std::string limit_text(std::optional<int> minutes) {
  return minutes ? minutes_text(*minutes) : std::string();
}

std::pair<std::optional<DaySlots>, std::string> parse_day(std::string_view text) {
  auto [slots, error] = typed_slots(day_line(text));
  if (!slots) return {std::nullopt, std::move(error)};
  return {merged(std::move(*slots)), ""};
}

bool uses_12_hour_clock(std::string_view text) {
  static constexpr std::u32string_view WORDS[] = {
      U"am",   U"pm",   U"上午", U"下午", U"中午", U"早上", U"早晨",
      U"清晨", U"凌晨", U"傍晚", U"晚上", U"晚間", U"夜裡", U"半夜",
  };
  // "a.m.", "P M" and full-width "ＰＭ" as "am" and "pm".
  std::u32string line;
  for (char32_t c : base::utf8_decode_lossy(text)) {
    if (c >= U'！' && c <= U'～') c -= U'！' - U'!';
    if (c == U'.' || base::is_white_space(c)) continue;
    line += c >= U'A' && c <= U'Z' ? c + 32 : c;
  }
  return std::any_of(std::begin(WORDS), std::end(WORDS), [&](std::u32string_view word) {
    return line.find(word) != std::u32string::npos;
  });
}

std::vector<std::string> merge_notes(std::size_t weekday, std::string_view text) {
  const auto slots = typed_slots(day_line(text)).first;
  if (!slots) return {};
  std::vector<std::string> notes;
  for (const DaySlots& run : runs_of(*slots)) {
    if (run.size() < 2) continue;
    std::vector<std::string> typed;
    for (const Slot& s : run) typed.push_back(_hm(s[0]) + "-" + _hm(s[1]));
    notes.push_back(WEEKDAYS.at(weekday) + "的 " + join(typed, "、") + " 合併成 " +
                    day_text({run_slot(run)}));
  }
  return notes;
}

std::string _hm(int minutes) {
  // Rounded down, so that a negative count still reads as a clock time.
  const long long m = minutes;
  const long long hours = m >= 0 ? m / 60 : -((-m + 59) / 60);
  const long long rest = m - hours * 60;
  char buf[32];
  if (rest == 0)
    std::snprintf(buf, sizeof buf, "%lld", hours);
  else
    std::snprintf(buf, sizeof buf, "%lld:%02lld", hours, rest);
  return buf;
}

std::string day_text(const DaySlots& slots) {
  if (slots == DaySlots{{0, 1440}}) return "全天";
  std::vector<std::string> parts;
  for (const Slot& s : slots) parts.push_back(_hm(s[0]) + "-" + _hm(s[1]));
  return join(parts, ", ");
}

}  // namespace pl
