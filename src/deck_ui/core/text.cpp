#include "deck_ui/core/text.h"

#include <algorithm>

#include "base/unicode.h"

namespace deck {

namespace {

constexpr char16_t EMOJI_STYLE = 0xFE0F;  // variation selector 16
constexpr char16_t ZERO_WIDTH_JOINER = 0x200D;

bool high_surrogate(char16_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}
bool low_surrogate(char16_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}

// Ideographs and the other East Asian scripts, which break between any two characters.
bool breaks_freely(char16_t c) {
  // A high surrogate counts, so a line can break before a surrogate pair.
  return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x2E80 && c <= 0xA4CF) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFFEF) || high_surrogate(c);
}

// Both sets are searched by single UTF-16 unit, so a character that needs a surrogate pair cannot
// be added here.
constexpr std::u16string_view CLOSING = u",.;:!?)]}%，。、；：！？）」』】》〉〕］｝〞’”…‥・ー";
constexpr std::u16string_view OPENING = u"([{（「『【《〈〔［｛〝‘“";

// Whether a line may end at position i, between text[i - 1] and text[i].
bool may_break(std::u16string_view text, std::size_t i) {
  // Needs 0 < i < text.size(). The refusals come before the permissions: in "字。" the ideograph
  // would allow a break, but the full stop forbids it.
  const char16_t before = text[i - 1], after = text[i];
  if (base::is_white_space(after) || low_surrogate(after)) return false;
  if (CLOSING.find(after) != std::u16string_view::npos) return false;
  if (OPENING.find(before) != std::u16string_view::npos) return false;
  return base::is_white_space(before) || breaks_freely(before) || breaks_freely(after);
}

std::size_t trim_end(std::u16string_view text, std::size_t begin, std::size_t end) {
  while (end > begin && base::is_white_space(text[end - 1])) --end;
  return end;
}

// Lines of one paragraph [begin, end) of text.
void wrap_paragraph(std::u16string_view text, std::size_t begin, std::size_t end, int max_width,
                    const std::function<int(std::u16string_view)>& width_of,
                    std::vector<LineSpan>& out) {
  auto width = [&](std::size_t b, std::size_t e) { return width_of(text.substr(b, e - b)); };
  std::size_t pos = begin;
  while (true) {
    const std::size_t stop = trim_end(text, pos, end);
    // Without a limit the width function is not called at all.
    if (max_width <= 0 || width(pos, stop) <= max_width) {
      out.push_back({pos, stop});
      return;
    }
    std::vector<std::size_t> breaks;
    for (std::size_t i = pos + 1; i < stop; ++i)
      if (may_break(text, i)) breaks.push_back(i);
    // The last break whose line fits; widths grow with the length of the line.
    const auto fits = [&](std::size_t b) {
      return width(pos, trim_end(text, pos, b)) <= max_width;
    };
    // Binary search keeps the calls to the width function few. With one unit a character and
    // max_width 5, "ab cd ef" has breaks 3 and 6; the piece up to 6 trims to "ab cd", which fits,
    // so the line is {0, 5} and the next starts at 6.
    const auto first_too_wide = std::partition_point(breaks.begin(), breaks.end(), fits);
    // Ends up greater than pos on either path, so each round advances. In the
    // character-by-character path a low surrogate is taken unmeasured, which keeps a pair whole.
    std::size_t cut;
    if (first_too_wide != breaks.begin()) {
      cut = *(first_too_wide - 1);
    } else {
      // A word wider than the line: as many characters as fit, at least one.
      cut = pos + 1;
      while (cut < stop && (low_surrogate(text[cut]) || width(pos, cut + 1) <= max_width)) ++cut;
      if (cut < stop && low_surrogate(text[cut])) ++cut;
    }
    out.push_back({pos, trim_end(text, pos, cut)});
    pos = cut;
    while (pos < stop && base::is_white_space(text[pos])) ++pos;
  }
}

Script script_of(char16_t c) {
  // Tested before breaks_freely, which also accepts high surrogates and would split a pair between
  // two scripts.
  if (high_surrogate(c) || low_surrogate(c)) return Script::emoji;
  if (breaks_freely(c)) return Script::cjk;
  if (c >= 0x2190 && c <= 0x2BFF) return Script::symbol;
  return Script::mono;
}

}  // namespace

std::vector<LineSpan> wrap_lines(std::u16string_view text, int max_width,
                                 const std::function<int(std::u16string_view)>& width_of) {
  std::vector<LineSpan> out;
  std::size_t begin = 0;
  while (true) {
    const std::size_t nl = text.find(u'\n', begin);
    const std::size_t end = nl == std::u16string_view::npos ? text.size() : nl;
    wrap_paragraph(text, begin, end, max_width, width_of, out);
    // Checked after wrapping, so text ending in a newline still gets a last, empty line.
    if (nl == std::u16string_view::npos) return out;
    begin = nl + 1;
  }
}

bool joins_emoji(char32_t c) {
  return c == EMOJI_STYLE || c == ZERO_WIDTH_JOINER;
}

std::vector<ScriptRun> script_runs(std::u16string_view text) {
  std::vector<ScriptRun> runs;
  for (std::size_t i = 0; i < text.size(); ++i) {
    Script s = script_of(text[i]);
    // A character asked for in emoji style (⚠️), and the selectors and joiners of an emoji
    // sequence, go with the emoji.
    if (joins_emoji(text[i]) && !runs.empty() && runs.back().script == Script::emoji)
      s = Script::emoji;
    // Looks ahead because the selector follows its character: in "A⚠️" the sign at 1 becomes emoji
    // here, the selector at 2 joins it above, and the runs are [0, 1) and [1, 3).
    if (i + 1 < text.size() && text[i + 1] == EMOJI_STYLE) s = Script::emoji;
    if (runs.empty() || runs.back().script != s) runs.push_back({i, i, s});
    runs.back().end = i + 1;
  }
  return runs;
}

namespace {

std::optional<long long> read_whole_number(std::u16string_view text) {
  const std::u16string trimmed = base::to_utf16(base::trim_white_space(base::to_utf8(text)));
  std::u16string_view t = trimmed;
  bool negative = false;
  if (!t.empty() && (t[0] == u'-' || t[0] == u'－' || t[0] == u'−')) {
    negative = true;
    t.remove_prefix(1);
  } else if (!t.empty() && (t[0] == u'+' || t[0] == u'＋')) {
    t.remove_prefix(1);
  }
  if (t.empty()) return std::nullopt;
  long long value = 0;
  for (char16_t c : t) {
    const int d = base::digit_value(c);
    if (d < 0) return std::nullopt;
    value = std::min(value * 10 + d, 1LL << 40);  // far beyond any int, and no overflow
  }
  return negative ? -value : value;
}

std::variant<int, std::string> in_range(std::optional<long long> value, int lo, int hi) {
  if (!value) return "請輸入整數。";
  if (*value < lo || *value > hi)
    return "請輸入 " + std::to_string(lo) + " 到 " + std::to_string(hi) + " 之間的整數。";
  return static_cast<int>(*value);
}

}  // namespace

std::variant<int, std::string> parse_whole_number(std::u16string_view text, int lo, int hi) {
  return in_range(read_whole_number(text), lo, hi);
}

std::variant<int, std::string> parse_number(std::string_view entry, int lo, int hi,
                                            const NumberForms& forms) {
  std::variant<int, std::string> got =
      in_range(forms.read ? forms.read(entry) : read_whole_number(to_utf16(entry)), lo, hi);
  if (auto* why = std::get_if<std::string>(&got); why && !forms.hint.empty())
    *why += "\n" + forms.hint;
  return got;
}

}  // namespace deck
