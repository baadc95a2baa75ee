#include "base/utf.h"

#include <gtest/gtest.h>

#include "base/unicode.h"

namespace base {
namespace {

TEST(BaseUtf, Utf8AndUtf16RoundTrip) {
  const std::string s = "全天 ✔ 🛡️ a";
  EXPECT_EQ(to_utf8(to_utf16(s)), s);
  EXPECT_EQ(utf8_encode(utf8_decode_lossy(s)), s);
  EXPECT_EQ(to_utf16("\xE5\x85\xA8"), u"全");
  EXPECT_EQ(to_utf16("🛡"), u"\U0001F6E1");  // a surrogate pair
  EXPECT_EQ(to_utf8(u"\U0001F7E2"), "🟢");
}

// Ill-formed input becomes U+FFFD, a truncated or broken sequence as one, and the rest
// still comes through.
TEST(BaseUtf, BrokenInputBecomesReplacementCharacters) {
  struct Case {
    std::string in;
    std::u16string out;
  };
  for (const Case& c : {Case{"a\xFF"
                             "b",
                             u"a\uFFFDb"},
                        Case{"\xC0\xAF", u"\uFFFD\uFFFD"},            // an overlong '/'
                        Case{"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // an encoded surrogate
                        Case{"c\xE5\x85", u"c\uFFFD"},                // cut short at the end
                        Case{"\xE5\x85x", u"\uFFFDx"},                // cut short before an 'x'
                        Case{"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"}}) {  // > U+10FFFF
    EXPECT_EQ(to_utf16(c.in), c.out) << testing::PrintToString(c.in);
  }
  EXPECT_EQ(to_utf8(u"x\xD800y"), "x\uFFFDy");  // a lone surrogate
  EXPECT_EQ(to_utf8(u"\xDC00\xD800"), "\uFFFD\uFFFD");
  EXPECT_EQ(utf8_encode(U"\x110000"), "\uFFFD");
}

TEST(BaseUnicode, DecimalDigitsOfEveryScriptAndNothingElse) {
  struct Case {
    char32_t c;
    int value;
  };
  for (const Case& c :
       {Case{U'0', 0}, Case{U'9', 9}, Case{U'８', 8}, Case{U'٣', 3}, Case{U'۷', 7}, Case{U'७', 7},
        Case{U'๕', 5}, Case{U'\U0001D7D8', 0}, Case{U'a', -1}, Case{U'/', -1}, Case{U':', -1},
        Case{U'五', -1}, Case{U'²', -1}, Case{U'Ⅷ', -1}}) {
    EXPECT_EQ(digit_value(c.c), c.value) << static_cast<unsigned>(c.c);
  }
}

TEST(BaseUnicode, WhiteSpaceIsTheUnicodeProperty) {
  for (char32_t c : std::u32string_view(
           U"\t\n\v\f\r \u0085\u00A0\u1680\u2000\u2005\u200A\u2028\u2029\u202F\u205F\u3000")) {
    EXPECT_TRUE(is_white_space(c)) << static_cast<unsigned>(c);
  }
  for (char32_t c : {U'\u200B', U'\uFEFF', U'a', U'\u180E', U'_'})
    EXPECT_FALSE(is_white_space(c)) << static_cast<unsigned>(c);
}

TEST(TrimWhiteSpace, RemovesUnicodeWhiteSpaceAtBothEnds) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {" \t\r\n\v\f", ""},
      {"\u3000全天\u3000", "全天"},
      {"\u00a0\u2028 8-12 \u2029\u0085\u202f\u205f\u1680\u2000\u200a", "8-12"},
      {" a b ", "a b"},
      {"a\u3000b", "a\u3000b"},
      {"\u200b8\u200b", "\u200b8\u200b"},  // zero width space is not white space
      {"\xff ", "\xff"},                   // bad bytes count as text and stay as they are
      {" \xe3\x80", "\xe3\x80"},           // a cut-short ideographic space is not one
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(trim_white_space(in), out) << in;
}

}  // namespace
}  // namespace base
