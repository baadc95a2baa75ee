#include "deck_ui/core/text.h"

#include <gtest/gtest.h>

namespace deck {
namespace {

// Every character 10 wide.
int tens(std::u16string_view s) {
  return static_cast<int>(s.size()) * 10;
}

std::vector<std::u16string> wrapped(std::u16string_view text, int width) {
  std::vector<std::u16string> out;
  for (const LineSpan& l : wrap_lines(text, width, tens))
    out.emplace_back(text.substr(l.begin, l.end - l.begin));
  return out;
}

TEST(DeckText, WrapBreaksAtSpacesAndBetweenIdeographs) {
  using V = std::vector<std::u16string>;
  EXPECT_EQ(wrapped(u"one two three", 0), V{u"one two three"});
  EXPECT_EQ(wrapped(u"one two three", 80), (V{u"one two", u"three"}));
  EXPECT_EQ(wrapped(u"one two three", 70), (V{u"one two", u"three"}));
  EXPECT_EQ(wrapped(u"abcdefghij xy", 40), (V{u"abcd", u"efgh", u"ij", u"xy"}));
  EXPECT_EQ(wrapped(u"格式：8-12\n空白＝整天不能上網", 0),
            (V{u"格式：8-12", u"空白＝整天不能上網"}));
  EXPECT_EQ(wrapped(u"直接刪掉這個程式", 30), (V{u"直接刪", u"掉這個", u"程式"}));
  // Closing punctuation stays with the word before it; opening with the word after it.
  EXPECT_EQ(wrapped(u"不會解除。要解除", 40), (V{u"不會解", u"除。要解", u"除"}));
  EXPECT_EQ(wrapped(u"按上面的「暫停」", 50), (V{u"按上面的", u"「暫停」"}));
  EXPECT_EQ(wrapped(u"每 10 秒照時段", 50), (V{u"每 10", u"秒照時段"}));
  EXPECT_EQ(wrapped(u"", 50), V{u""});
}

TEST(DeckText, ScriptRunsPickTheFontForEachPiece) {
  using S = Script;
  const std::u16string t = u"\u3000✔ 已建立 (ok) → 🛡x";
  const std::vector<ScriptRun> want = {{0, 1, S::cjk},    {1, 2, S::symbol},  {2, 3, S::mono},
                                       {3, 6, S::cjk},    {6, 12, S::mono},   {12, 13, S::symbol},
                                       {13, 14, S::mono}, {14, 16, S::emoji}, {16, 17, S::mono}};
  EXPECT_EQ(script_runs(t), want);
  EXPECT_TRUE(script_runs(u"").empty());
  EXPECT_EQ(script_runs(u"plain"), (std::vector<ScriptRun>{{0, 5, S::mono}}));
  // Emoji style and emoji sequences: the selector and the joiner stay with their emoji.
  EXPECT_EQ(script_runs(u"⚠️ 一般"),
            (std::vector<ScriptRun>{{0, 2, S::emoji}, {2, 3, S::mono}, {3, 5, S::cjk}}));
  EXPECT_EQ(script_runs(u"🛡️x\u200D"),
            (std::vector<ScriptRun>{{0, 3, S::emoji}, {3, 5, S::mono}}));
  EXPECT_EQ(script_runs(u"👩\u200D💻"), (std::vector<ScriptRun>{{0, 5, S::emoji}}));
}

TEST(DeckText, WholeNumbersInRangeOnly) {
  struct Case {
    std::u16string text;
    std::variant<int, std::string> want;
  };
  const std::string range = "請輸入 0 到 720 之間的整數。";
  const std::string nan = "請輸入整數。";
  for (const Case& c : std::vector<Case>{{u"30", 30},
                                         {u" \u300030\u3000", 30},
                                         {u"０", 0},
                                         {u"７２０", 720},
                                         {u"٣٠", 30},  // digits of any script, as in the week
                                         {u"+5", 5},
                                         {u"721", range},
                                         {u"-1", range},
                                         {u"99999999999999999999", range},
                                         {u"", nan},
                                         {u"3.5", nan},
                                         {u"1e3", nan},
                                         {u"三十", nan},
                                         {u"-", nan},
                                         {u"1 2", nan}}) {
    EXPECT_EQ(parse_whole_number(c.text, 0, 720), c.want) << to_utf8(c.text);
  }
  EXPECT_EQ(parse_whole_number(u"-3", -5, 5), (std::variant<int, std::string>{-3}));
}

// An input that takes more than whole numbers: its reader decides the number, the range and
// its words stay the input's, and the hint follows every refusal on a line of its own.
TEST(ParseNumber, ReadsWithTheGivenFormsAndAddsTheHintToARefusal) {
  const NumberForms halves{.read = [](std::string_view e) -> std::optional<long long> {
                             if (e == "半小時") return 30;
                             return std::nullopt;
                           },
                           .hint = "例如 30"};
  using Got = std::variant<int, std::string>;
  EXPECT_EQ(parse_number("半小時", 1, 720, halves), Got{30});
  EXPECT_EQ(parse_number("30", 1, 720, halves), Got{"請輸入整數。\n例如 30"});
  EXPECT_EQ(parse_number("半小時", 40, 720, halves), Got{"請輸入 40 到 720 之間的整數。\n例如 30"});
  // Without a reader: a whole number, as before, and no hint line unless one is given.
  EXPECT_EQ(parse_number(" ３０ ", 1, 720, {}), Got{30});
  EXPECT_EQ(parse_number("x", 1, 720, {}), Got{"請輸入整數。"});
  EXPECT_EQ(parse_number("x", 1, 720, {.hint = "例如 30"}), Got{"請輸入整數。\n例如 30"});
}

}  // namespace
}  // namespace deck
