#include "pl_core/policy/day_text.h"
#include "pl_core/text_codec.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>
#include <vector>

namespace pl {
namespace {

const std::string UNREADABLE = "」看不懂，格式是「開始-結束」，例如 8-12 或 13:30-21";
const std::string BAD_TIME = "」的時間不對（0～24 點）";
const std::string CROSSES_MIDNIGHT = "」結束要比開始晚（不能跨過半夜，請拆成兩天寫）";

struct Good {
  std::string line;
  DaySlots slots;
  std::string shown;  // day_text of the result
};

TEST(ParseDay, ReadsTheNotationAndItsFullWidthForms) {
  const std::vector<Good> cases = {
      {"8-12, 13:30-21", {{480, 720}, {810, 1260}}, "8-12, 13:30-21"},
      {"9～22", {{540, 1320}}, "9-22"},
      {"16:00～21:30", {{960, 1290}}, "16-21:30"},
      {"", {}, ""},
      {"全天", {{0, 1440}}, "全天"},
      {"整天", {{0, 1440}}, "全天"},
      {"0-24", {{0, 1440}}, "全天"},
      {"0:00-24:00", {{0, 1440}}, "全天"},
      {"不能", {}, ""},
      {"無", {}, ""},
      {"x", {}, ""},
      {"X", {}, ""},
      {" \t\u3000 全天 \u3000\r\n", {{0, 1440}}, "全天"},
      {"8-12,11-14", {{480, 840}}, "8-14"},
      {"8-12,12-14", {{480, 840}}, "8-14"},
      {"13-14, 8-9, 8-10", {{480, 600}, {780, 840}}, "8-10, 13-14"},
      {"8-20, 9-10", {{480, 1200}}, "8-20"},
      {"8-9, , 10-11", {{480, 540}, {600, 660}}, "8-9, 10-11"},
      {",,8-9,", {{480, 540}}, "8-9"},
      {"8-9，10-11", {{480, 540}, {600, 660}}, "8-9, 10-11"},
      {"8-9、10-11", {{480, 540}, {600, 660}}, "8-9, 10-11"},
      {"8-9；10-11", {{480, 540}, {600, 660}}, "8-9, 10-11"},
      {"8-9;10-11", {{480, 540}, {600, 660}}, "8-9, 10-11"},
      {"8到12", {{480, 720}}, "8-12"},
      {"8~12", {{480, 720}}, "8-12"},
      {"8－12", {{480, 720}}, "8-12"},
      {"8：30-12", {{510, 720}}, "8:30-12"},
      {"8 - 12", {{480, 720}}, "8-12"},
      {"0 8 - 1 2", {{480, 720}}, "8-12"},
      {"８-１２", {{480, 720}}, "8-12"},
      {"٨-١٢", {{480, 720}}, "8-12"},                             // Arabic-Indic
      {"०९:३०-२१", {{570, 1260}}, "9:30-21"},                     // Devanagari
      {"\U0001D7D6-\U0001D7CF\U0001D7D0", {{480, 720}}, "8-12"},  // mathematical bold
      {"23:59-24", {{1439, 1440}}, "23:59-24"},
      {"0-0:01", {{0, 1}}, "0-0:01"},
      {"07:05-09:50", {{425, 590}}, "7:05-9:50"},
  };
  for (const Good& c : cases) {
    const auto [slots, error] = parse_day(c.line);
    ASSERT_TRUE(slots) << c.line << ": " << error;
    EXPECT_EQ(*slots, c.slots) << c.line;
    EXPECT_EQ(error, "") << c.line;
    EXPECT_EQ(day_text(*slots), c.shown) << c.line;
  }
}

struct Bad {
  std::string line;
  std::string message;
};

TEST(ParseDay, NamesTheFirstBadPieceAfterNormalising) {
  const std::vector<Bad> cases = {
      {"21-8", "「21-8" + CROSSES_MIDNIGHT},
      {"9～8", "「9-8" + CROSSES_MIDNIGHT},
      {"8-8", "「8-8" + CROSSES_MIDNIGHT},
      {"8:30-8:30", "「8:30-8:30" + CROSSES_MIDNIGHT},
      {"25-26", "「25-26" + BAD_TIME},
      {"24:30-24:45", "「24:30-24:45" + BAD_TIME},
      {"8:60-9", "「8:60-9" + BAD_TIME},
      {"8-99", "「8-99" + BAD_TIME},
      {"八點", "「八點" + UNREADABLE},
      {"8:5-9", "「8:5-9" + UNREADABLE},
      {"8:005-9", "「8:005-9" + UNREADABLE},
      {"100-120", "「100-120" + UNREADABLE},
      {"8", "「8" + UNREADABLE},
      {"8-", "「8-" + UNREADABLE},
      {"-9", "「-9" + UNREADABLE},
      {"8--9", "「8--9" + UNREADABLE},
      {"8-9-10", "「8-9-10" + UNREADABLE},
      {"8:-9", "「8:-9" + UNREADABLE},
      {"8.5-9", "「8.5-9" + UNREADABLE},
      {"+8-9", "「+8-9" + UNREADABLE},
      {"Ⅷ-12", "「Ⅷ-12" + UNREADABLE},      // a letter number, not a digit
      {"²-3", "「²-3" + UNREADABLE},        // superscript two, not a decimal digit
      {"8\t-12", "「8\t-12" + UNREADABLE},  // inner white space other than ASCII stays
      {"8\u3000-12", "「8\u3000-12" + UNREADABLE},
      {"全天,8-9", "「全天" + UNREADABLE},
      {"8-9, 21-8, 25-26", "「21-8" + CROSSES_MIDNIGHT},
      {"8～9，10~8", "「10-8" + CROSSES_MIDNIGHT},
  };
  for (const Bad& c : cases) {
    const auto [slots, error] = parse_day(c.line);
    EXPECT_FALSE(slots) << c.line;
    EXPECT_EQ(error, c.message) << c.line;
  }
}

TEST(ParseDay, BadBytesAreRefusedAndShownAsReplacementCharacters) {
  const std::vector<Bad> cases = {
      {"\xff", "「\uFFFD" + UNREADABLE},
      {"8-12\x80", "「8-12\uFFFD" + UNREADABLE},
      {"\xc0\xb8-12", "「\uFFFD\uFFFD-12" + UNREADABLE},                // overlong '8'
      {"8-1\xe2\x82", "「8-1\uFFFD" + UNREADABLE},                      // cut short
      {"\xed\xa0\x80-1", "「\uFFFD\uFFFD\uFFFD-1" + UNREADABLE},        // a surrogate
      {"\xf4\x90\x80\x80", "「\uFFFD\uFFFD\uFFFD\uFFFD" + UNREADABLE},  // past U+10FFFF
      {std::string("8-9\0", 4), std::string("「8-9\0", 7) + UNREADABLE},
  };
  for (const Bad& c : cases) {
    const auto [slots, error] = parse_day(c.line);
    EXPECT_FALSE(slots);
    EXPECT_EQ(error, c.message);
  }
}

TEST(ParseDay, LongTextIsHandledInOnePass) {
  std::string many;
  for (int h = 0; h < 20000; ++h)
    many += std::to_string(h % 23) + "-" + std::to_string(h % 23 + 1) + ",";
  const auto [slots, error] = parse_day(many);
  ASSERT_TRUE(slots) << error;
  EXPECT_EQ(*slots, (DaySlots{{0, 1380}}));

  EXPECT_EQ(parse_day(std::string(100000, ',')).first, DaySlots{});
  EXPECT_EQ(parse_day(std::string(100000, ' ')).first, DaySlots{});
  const std::string digits(100000, '8');
  EXPECT_EQ(parse_day(digits).second, "「" + digits + UNREADABLE);
}

TEST(TwelveHourClock, IsSeenInTheFormsParentsTypeAndNowhereElse) {
  for (const char* line : {"4pm-9pm", "4PM-9PM", "4 p.m.-9 p.m.", "8a.m.-12", "ＰＭ４-９",
                           "下午4-9", "晚上7-9", "上午8-12", "早上8-9", "中午12-13", "凌晨1-2"})
    EXPECT_TRUE(uses_12_hour_clock(line)) << line;
  for (const char* line : {"16-21", "8-12, 13:30-21", "全天", "八點", "21-8", "", "8h-9h"})
    EXPECT_FALSE(uses_12_hour_clock(line)) << line;
  // The message stays parse_day's own.
  EXPECT_EQ(parse_day("4pm-9pm").second, "「4pm-9pm" + UNREADABLE);
}

TEST(MergeNotes, NameEachSetOfSlotsThatBecameOne) {
  struct Case {
    std::size_t day;
    std::string line;
    std::vector<std::string> notes;
  };
  const std::vector<Case> cases = {
      {0, "16-21, 18-22", {"星期一的 16-21、18-22 合併成 16-22"}},
      {0, "18-22，16:00-21", {"星期一的 16-21、18-22 合併成 16-22"}},
      {2, "8-12,12-14", {"星期三的 8-12、12-14 合併成 8-14"}},
      {6, "8-20, 9-10", {"星期日的 8-20、9-10 合併成 8-20"}},
      {1, "8-9, 8-9", {"星期二的 8-9、8-9 合併成 8-9"}},
      {0, "0-12, 12-24", {"星期一的 0-12、12-24 合併成 全天"}},
      {4,
       "8-10, 20-22, 9-11, 21-23, 9:30-10:30",
       {"星期五的 8-10、9-11、9:30-10:30 合併成 8-11", "星期五的 20-22、21-23 合併成 20-23"}},
      {0, "16-21", {}},
      {0, "8-12, 13-14", {}},
      {0, "全天", {}},
      {0, "", {}},
      {0, "16-21, 21-8", {}},  // refused: parse_day says why
  };
  for (const Case& c : cases) EXPECT_EQ(merge_notes(c.day, c.line), c.notes) << c.line;
}

// Every list parse_day gives comes back from its own text.
TEST(DayText, RoundTripsEveryParsedList) {
  std::mt19937 rng(20261109);
  for (int round = 0; round < 2000; ++round) {
    std::string line;
    const int pieces = int(rng() % 5);
    for (int i = 0; i < pieces; ++i) {
      const int start = int(rng() % 1440);
      const int end = start + 1 + int(rng() % (1440 - start));
      if (i) line += ", ";
      line += _hm(start) + "-" + _hm(end);
    }
    const auto [slots, error] = parse_day(line);
    ASSERT_TRUE(slots) << line << ": " << error;
    const auto again = parse_day(day_text(*slots));
    ASSERT_TRUE(again.first) << day_text(*slots);
    EXPECT_EQ(*again.first, *slots) << line;
  }
}

TEST(DayText, WritesTheCanonicalLine) {
  EXPECT_EQ(day_text({}), "");
  EXPECT_EQ(day_text({{0, 1440}}), "全天");
  EXPECT_EQ(day_text({{0, 720}, {720, 1440}}), "0-12, 12-24");
  EXPECT_EQ(day_text({{480, 720}, {810, 1260}}), "8-12, 13:30-21");
}

TEST(Hm, WritesWholeHoursBareAndOtherwiseTwoDigitMinutes) {
  const std::vector<std::pair<int, std::string>> cases = {
      {0, "0"},        {5, "0:05"},     {60, "1"},    {545, "9:05"},
      {1290, "21:30"}, {1439, "23:59"}, {1440, "24"}, {-30, "-1:30"},
  };
  for (const auto& [minutes, text] : cases) EXPECT_EQ(_hm(minutes), text) << minutes;
  EXPECT_FALSE(_hm(std::numeric_limits<int>::min()).empty());
}

TEST(Weekdays, AreMondayFirst) {
  EXPECT_EQ(WEEKDAYS, (std::array<std::string, 7>{"星期一", "星期二", "星期三", "星期四", "星期五",
                                                  "星期六", "星期日"}));
}

}  // namespace
}  // namespace pl
