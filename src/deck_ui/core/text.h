// Text helpers of the kit that need no window: white space, line wrapping, script runs
// and reading a whole number from an entry.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/utf.h"

namespace deck {

using base::to_utf16;
using base::to_utf8;

// One line of wrapped text: [begin, end) in the text, trailing spaces left out.
struct LineSpan {
  std::size_t begin = 0, end = 0;
  bool operator==(const LineSpan&) const = default;
};

// Breaks text into lines no wider than max_width (0: only at line breaks "\n"), given the
// width of any piece of it. A line breaks after white space or next to an ideograph, and
// inside a word only when the word alone is too wide. Punctuation that closes (，。）」…)
// never starts a line, and punctuation that opens (（「…) never ends one.
std::vector<LineSpan> wrap_lines(std::u16string_view text, int max_width,
                                 const std::function<int(std::u16string_view)>& width_of);

// Which kind of font draws a character: the monospaced one for Latin text, the UI font for
// Chinese (and the other East Asian scripts), a symbol font for arrows, shapes and
// dingbats, an emoji font for the characters beyond the Basic Multilingual Plane.
enum class Script { mono, cjk, symbol, emoji };

struct ScriptRun {
  std::size_t begin = 0, end = 0;
  Script script = Script::mono;
  bool operator==(const ScriptRun&) const = default;
};

// The text cut into runs of one kind each, in order. A character followed by the emoji
// style selector U+FE0F is an emoji too.
std::vector<ScriptRun> script_runs(std::u16string_view text);
// The emoji style selector and the zero width joiner: parts of an emoji sequence that go
// with the emoji around them.
bool joins_emoji(char32_t c);

// The whole number typed into an entry, between lo and hi; otherwise the message that says
// why not. White space around it, a sign and the decimal digits of any script (full-width
// ones among them) are accepted.
std::variant<int, std::string> parse_whole_number(std::u16string_view text, int lo, int hi);

// How an integer input reads its entry: without `read`, a whole number as
// parse_whole_number takes it; `read` may take more forms, nothing when it reads none.
// `hint`, when given, says on a line under every refusal what the entry takes.
struct NumberForms {
  std::function<std::optional<long long>(std::string_view entry)> read;
  std::string hint;
};
// The number an entry holds in those forms, between lo and hi; otherwise the message that
// says why not, as parse_whole_number words it, and the hint after it.
std::variant<int, std::string> parse_number(std::string_view entry, int lo, int hi,
                                            const NumberForms& forms);

}  // namespace deck
