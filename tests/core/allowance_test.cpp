// The daily limit: how it is typed, stored and counted, and how it decides.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/local_clock.h"
#include "pl_core/enforcement/child_notice.h"
#include "pl_core/paths.h"
#include "pl_core/policy/config.h"
#include "pl_core/policy/day_text.h"
#include "pl_core/policy/decision.h"
#include "pl_core/policy/sentence.h"
#include "pl_core/policy/usage.h"
#include "support/temp_program_data.h"

namespace pl {
namespace {

using test::local_ts;

constexpr int MONDAY = 0;

// Monday 9 November 2026 at a local wall-clock time, and the days after it.
double monday(int hour, int minute, int second = 0) {
  return local_ts(2026, 11, 9, hour, minute, second);
}
double tuesday(int hour, int minute) {
  return local_ts(2026, 11, 10, hour, minute);
}
std::int64_t date_of(double t) {
  return wall_minute(local_time(t)).date;
}

// The default week (16:00-21:00 on school days), enabled, with limits.
Config limited(DailyLimits limits) {
  Config cfg = default_cfg();
  cfg.enabled = true;
  cfg.daily_minutes = limits;
  return cfg;
}
Config monday_limit(std::optional<int> minutes) {
  DailyLimits limits{};
  limits[MONDAY] = minutes;
  return limited(limits);
}

// Minutes of use on the date of t.
Usage used(double t, double minutes) {
  return Usage{{{date_of(t), minutes * 60}}};
}

const Decision ALLOW = {false, Reason::schedule_allow};
const Decision SPENT = {true, Reason::allowance_used};
const Decision OUTSIDE = {true, Reason::schedule_block};

TEST(DecideWithUse, ALimitBlocksOnlyInsideTheSlotsOnceTheDayIsUsedUp) {
  Config blocked = monday_limit(120);
  blocked.override = Override{"block", 0};
  Config opened = monday_limit(120);
  opened.override = Override{"allow", monday(23, 0)};
  Config off = monday_limit(0);
  off.enabled = false;
  struct Case {
    const char* name;
    Config cfg;
    double now;
    Usage use;
    Decision expected;
  };
  const std::vector<Case> cases = {
      {"no limit", monday_limit(std::nullopt), monday(17, 0), used(monday(0, 0), 600), ALLOW},
      {"a minute left", monday_limit(120), monday(17, 0), used(monday(0, 0), 119), ALLOW},
      {"used up", monday_limit(120), monday(17, 0), used(monday(0, 0), 120), SPENT},
      {"a limit of 0", monday_limit(0), monday(17, 0), {}, SPENT},
      {"outside the slots", monday_limit(0), monday(22, 0), {}, OUTSIDE},
      {"yesterday's use", monday_limit(120), monday(17, 0), used(monday(0, 0) - 3600, 600), ALLOW},
      {"another day's limit", monday_limit(0), tuesday(17, 0), {}, ALLOW},
      {"a parent's block", blocked, monday(17, 0), {}, {true, Reason::manual_block}},
      {"a parent's allow",
       opened,
       monday(17, 0),
       used(monday(0, 0), 600),
       {false, Reason::temp_allow}},
      {"management off", off, monday(17, 0), {}, {false, Reason::off}},
  };
  for (const Case& c : cases) EXPECT_EQ(decide(c.cfg, c.now, c.use), c.expected) << c.name;
}

TEST(DecideWithUse, WithoutALimitUseChangesNothing) {
  const Config cfg = limited({});
  for (double t = monday(0, 0); t < monday(0, 0) + 7 * 86400; t += 1800)
    EXPECT_EQ(decide(cfg, t, used(t, 1440)), decide(cfg, t)) << std::int64_t(t);
}

TEST(NextFlipWithUse, FindsTheEndOfTheDaysTimeOrOfTheSlotWhicheverComesFirst) {
  DailyLimits none_on_tuesday{};
  none_on_tuesday[MONDAY] = 60;
  none_on_tuesday[1] = 0;
  Config two_slots = monday_limit(240);
  two_slots.week[MONDAY] = {{480, 720}, {960, 1260}};
  Config all_day = limited({60, 60, 60, 60, 60, 60, 60});
  all_day.week.fill({{0, 1440}});
  struct Case {
    const char* name;
    Config cfg;
    double now;
    Usage use;
    std::optional<Change> expected;
  };
  const auto at = [](double t, Decision d) { return Change{std::int64_t(t), d}; };
  const std::vector<Case> cases = {
      {"the limit first", monday_limit(120), monday(17, 0), {}, at(monday(19, 0), SPENT)},
      {"with use so far", monday_limit(120), monday(17, 0), used(monday(0, 0), 60),
       at(monday(18, 0), SPENT)},
      {"between whole minutes",
       monday_limit(120),
       monday(17, 0, 30),
       {},
       at(monday(19, 0, 30), SPENT)},
      {"the slot first", monday_limit(600), monday(17, 0), {}, at(monday(21, 0), OUTSIDE)},
      {"used up: the next day's slot", monday_limit(120), monday(20, 0), used(monday(0, 0), 120),
       at(tuesday(16, 0), ALLOW)},
      {"a day of 0 is passed over", limited(none_on_tuesday), monday(20, 0), used(monday(0, 0), 60),
       at(local_ts(2026, 11, 11, 16, 0), ALLOW)},
      {"outside: the next slot with time left", two_slots, monday(13, 0), used(monday(0, 0), 180),
       at(monday(16, 0), ALLOW)},
      {"the second slot runs out", two_slots, monday(16, 0), used(monday(0, 0), 180),
       at(monday(17, 0), SPENT)},
      {"midnight gives a new day's time", all_day, monday(23, 30), used(monday(0, 0), 60),
       at(tuesday(0, 0), ALLOW)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(next_flip(c.cfg, c.now, c.use), c.expected) << c.name;
    EXPECT_EQ(next_change(c.cfg, c.now, c.use),
              c.expected ? std::optional(c.expected->at) : std::nullopt)
        << c.name;
  }
}

TEST(NextFlipWithUse, CountsRealTimeAcrossADaylightSavingChange) {
  PL_USE_ZONE(zone, "America/New_York", 1768478400, -5 * 3600);
  // Sunday 8 March 2026: 2:00 EST becomes 3:00 EDT at 07:00 UTC.
  Config cfg = limited(
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 120});
  cfg.week.fill({{0, 1440}});
  const double one_am = 1772949600;  // 1:00 EST
  // Two real hours: 4:00 EDT on the clock.
  EXPECT_EQ(next_flip(cfg, one_am, {}), (Change{1772949600 + 7200, SPENT}));
  EXPECT_EQ(verdict(cfg, one_am, {}).text,
            "🟢 現在可以上網，今天還剩 2 小時（今天 4:00 開始斷網）");
}

TEST(VerdictWithUse, SaysWhatIsLeftAndWhenTheInternetComesBack) {
  struct Case {
    Config cfg;
    double now;
    Usage use;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {monday_limit(120), monday(17, 0), used(monday(0, 0), 45),
       "🟢 現在可以上網，今天還剩 1 小時 15 分（今天 18:15 開始斷網）"},
      {monday_limit(120), monday(17, 0), used(monday(0, 0), 119),
       "🟢 現在可以上網，今天還剩 1 分（今天 17:01 開始斷網）"},
      {monday_limit(120), monday(18, 0), used(monday(0, 0), 120),
       "🔴 今天能上網的 2 小時已經用完（明天 16:00 恢復上網）"},
      {monday_limit(0), monday(17, 0), {}, "🔴 今天不開放上網（明天 16:00 恢復上網）"},
      {monday_limit(600),
       monday(17, 0),
       {},
       "🟢 現在可以上網，今天還剩 10 小時（今天 21:00 開始斷網）"},
      {monday_limit(120), monday(22, 0), {}, "🔴 現在是不能上網的時段（明天 16:00 恢復上網）"},
      {monday_limit(std::nullopt), monday(17, 0), used(monday(0, 0), 600),
       "🟢 現在可以上網（今天 21:00 開始斷網）"},
  };
  for (const Case& c : cases) EXPECT_EQ(verdict(c.cfg, c.now, c.use).text, c.expected);
}

TEST(ChildNoticeWithUse, WarnsBeforeTheDaysTimeEndsAndSaysWhenItComesBack) {
  const Config cfg = monday_limit(60);
  // Use grows with the clock from 17:50, when 55 minutes are used: the time ends at 17:55.
  const auto use_at = [](double t) { return used(monday(0, 0), 55 + (t - monday(17, 50)) / 60); };
  ChildTold told;
  std::vector<std::string> said;
  for (double t = monday(17, 50); t <= monday(17, 56); t += 10) {
    const double now = t + 0.3 * (int(t) % 3);
    NoticeStep step =
        child_notice(cfg, now, told, {use_at(t)}, {}, outlook(cfg, now, {use_at(t)}, {}));
    told = step.told;
    if (step.notice) said.push_back(step.notice->text);
  }
  EXPECT_EQ(said, (std::vector<std::string>{
                      "再 5 分鐘（17:55）今天的上網時間就用完了，記得先存檔。",
                      "再 1 分鐘（17:55）今天的上網時間就用完了。",
                      "今天能上網的 1 小時已經用完（明天 16:00 恢復上網）",
                  }));
}

TEST(ParseLimit, ReadsTheFormsAParentTypes) {
  struct Case {
    const char* text;
    std::optional<int> minutes;
  };
  const std::vector<Case> good = {
      {"", std::nullopt},
      {"  ", std::nullopt},
      {"不限", std::nullopt},
      {"90", 90},
      {"0", 0},
      {"90 分", 90},
      {"90分鐘", 90},
      {"1.5 小時", 90},
      {"2小時", 120},
      {"1:30", 90},
      {"1：30", 90},
      {"１．５小時", 90},
      {"９０", 90},
      {"1 小時 30 分", 90},
      {"2h", 120},
      {"1.25H", 75},
      {"45min", 45},
      {"24小時", 1440},
      {"　1:05　", 65},
  };
  for (const Case& c : good) {
    const auto [minutes, error] = parse_limit(c.text);
    EXPECT_EQ(error, "") << c.text;
    EXPECT_EQ(minutes, c.minutes) << c.text;
  }
  const std::vector<std::pair<const char*, const char*>> bad = {
      {"abc", "「abc」看不懂，請寫分鐘數（例如 90）或時數（例如 1.5 小時、1:30），空白＝不限"},
      {"-5", "「-5」看不懂，請寫分鐘數（例如 90）或時數（例如 1.5 小時、1:30），空白＝不限"},
      {"1:75", "「1:75」看不懂，請寫分鐘數（例如 90）或時數（例如 1.5 小時、1:30），空白＝不限"},
      {"30 分 1 小時",
       "「30 分 1 小時」看不懂，請寫分鐘數（例如 90）或時數（例如 1.5 小時、1:30），空白＝不限"},
      {"1.5 分", "「1.5 分」不是整數的分鐘"},
      {"1.33 小時", "「1.33 小時」不是整數的分鐘"},
      {"25 小時", "「25 小時」比一整天還長（最多 24 小時）"},
      {"100000", "「100000」比一整天還長（最多 24 小時）"},
  };
  for (const auto& [text, message] : bad) {
    const auto [minutes, error] = parse_limit(text);
    EXPECT_EQ(error, message) << text;
    EXPECT_FALSE(minutes) << text;
  }
}

// Chinese numerals as they are said, up to 九十九, with 個 before hours and 半 for a half.
TEST(ParseLimit, ReadsChineseNumerals) {
  const std::vector<std::pair<const char*, int>> good = {
      {"兩小時", 120},      {"一個半小時", 90},   {"兩個半小時", 150},
      {"1小時半", 90},      {"兩小時半", 150},    {"半小時", 30},
      {"半個鐘頭", 30},     {"九十分", 90},       {"九十分鐘", 90},
      {"十", 10},           {"十一", 11},         {"二十", 20},
      {"九十九", 99},       {"一十五分", 15},     {"零", 0},
      {"零分", 0},          {"一個小時", 60},     {"三個鐘頭", 180},
      {"二十四小時", 1440}, {"一小時三十分", 90}, {"1小時三十分", 90},
      {"1個半小時", 90},    {"１個半小時", 90},   {"一 個 半 小時", 90},
      {"二小時十五", 135},  {"1.5個小時", 90},
  };
  for (const auto& [text, minutes] : good) {
    const auto [got, error] = parse_limit(text);
    EXPECT_EQ(error, "") << text;
    EXPECT_EQ(got, minutes) << text;
  }
  const std::string unreadable =
      "」看不懂，請寫分鐘數（例如 90）或時數（例如 1.5 小時、1:30），空白＝不限";
  const std::vector<std::pair<const char*, std::string>> bad = {
      {"一百", "「一百" + unreadable},
      {"一百分", "「一百分" + unreadable},
      {"十十", "「十十" + unreadable},
      {"兩十", "「兩十" + unreadable},
      {"二十兩", "「二十兩" + unreadable},
      {"二十零", "「二十零" + unreadable},
      {"零五", "「零五" + unreadable},
      {"一二", "「一二" + unreadable},
      {"十5", "「十5" + unreadable},  // digits of two kinds in one number
      {"2十分", "「2十分" + unreadable},
      {"一.五小時", "「一.五小時" + unreadable},
      {"兩個", "「兩個" + unreadable},  // 個 counts hours only
      {"三個分鐘", "「三個分鐘" + unreadable},
      {"一個半個小時", "「一個半個小時" + unreadable},
      {"一小時半三十分", "「一小時半三十分" + unreadable},
      {"一半小時", "「一半小時" + unreadable},
      {"半", "「半」不是整數的分鐘"},
      {"二十五小時", "「二十五小時」比一整天還長（最多 24 小時）"},
      {"九十九小時", "「九十九小時」比一整天還長（最多 24 小時）"},
  };
  for (const auto& [text, message] : bad) {
    const auto [got, error] = parse_limit(text);
    EXPECT_EQ(error, message) << text;
    EXPECT_FALSE(got) << text;
  }
}

// Where a span is asked for, "1:30" is a clock time and refused; every other form holds.
TEST(ParseMinutes, TakesTheLimitsFormsButTheClockOne) {
  const std::vector<std::pair<const char*, std::optional<long long>>> cases = {
      {"30", 30},
      {"1小時", 60},
      {"90分", 90},
      {"1.5 小時", 90},
      {"一個半小時", 90},
      {"兩小時", 120},
      {"０", 0},
      {"12000", 12000},  // no upper bound: the dialog names its own
      {"1:30", std::nullopt},
      {"21:00", std::nullopt},
      {"1：30", std::nullopt},
      {"", std::nullopt},
      {"不限", std::nullopt},
      {"-5", std::nullopt},
      {"1.5 分", std::nullopt},
      {"abc", std::nullopt},
  };
  for (const auto& [text, minutes] : cases) EXPECT_EQ(parse_minutes(text), minutes) << text;
}

TEST(ParseLimit, ReadsBackWhatTheFieldShows) {
  for (int m : {0, 1, 45, 60, 75, 120, 1439, 1440}) {
    EXPECT_EQ(parse_limit(limit_text(m)), std::pair(std::optional(m), std::string())) << m;
  }
  EXPECT_EQ(limit_text(75), "1 小時 15 分");
  EXPECT_EQ(limit_text(120), "2 小時");
  EXPECT_EQ(limit_text(35), "35 分");
  EXPECT_EQ(limit_text(std::nullopt), "");
}

// ---- The configuration's member

TEST(DailyMinutesFile, IsWrittenOnlyWithALimitBetweenThePasswordAndTheTestRanges) {
  test::TempProgramData data;
  Config cfg = default_cfg();
  cfg.test_ranges = std::vector<std::string>{"192.0.2.0/24"};
  save_cfg(cfg);
  const std::string without = test::read_bytes(cfg_path());
  EXPECT_EQ(without.find("daily_minutes"), std::string::npos);

  cfg.daily_minutes = {90, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0, 180};
  save_cfg(cfg);
  const std::string with = test::read_bytes(cfg_path());
  EXPECT_NE(with.find("\"pw\": null,\r\n \"daily_minutes\": [\r\n  90,\r\n  null,\r\n  null,\r\n  "
                      "null,\r\n  null,\r\n  0,\r\n  180\r\n ],\r\n \"test_ranges\""),
            std::string::npos)
      << with;
  EXPECT_EQ(load_cfg(), cfg);

  cfg.daily_minutes = {};
  save_cfg(cfg);
  EXPECT_EQ(test::read_bytes(cfg_path()), without);
}

TEST(DailyMinutesFile, AnythingButWholeMinutesOfADayIsNoLimit) {
  test::TempProgramData data;
  std::filesystem::create_directories(app_dir());
  const DailyLimits none{};
  struct Case {
    const char* member;
    DailyLimits expected;
  };
  const std::vector<Case> cases = {
      {"[60, null, 0, 1440, null, null, 30]",
       {60, std::nullopt, 0, 1440, std::nullopt, std::nullopt, 30}},
      {"[-1, 1441, 1.5, \"60\", true, {}, 60.0]",
       {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 60}},
      {"[60, 60]", none},
      {"60", none},
      {"null", none},
  };
  for (const Case& c : cases) {
    test::write_bytes(cfg_path(),
                      std::string("{\"enabled\": true, \"daily_minutes\": ") + c.member + "}");
    EXPECT_EQ(load_cfg().daily_minutes, c.expected) << c.member;
  }
}

// ---- usage.json

TEST(UsageFile, IsOneLineOfDaysWithWholeSecondsAndTheLimitWhereOneApplied) {
  const std::int64_t d15 = *read_date("2026-12-15"), d16 = *read_date("2026-12-16");
  const Usage use{{{d15, 3600.4}, {d16, 930.6}}, {{d15, 120}}};
  EXPECT_EQ(usage_json({use}), R"({"v": 2, "days": {"2026-12-15": {"used": 3600, "limit": 120}, )"
                               R"("2026-12-16": {"used": 931}}})");
  EXPECT_EQ(usage_json({}), R"({"v": 2, "days": {}})");
  EXPECT_EQ(usage_json({Usage{{{d16, 0}}, {{d16, 0}}}}),
            R"({"v": 2, "days": {"2026-12-16": {"used": 0, "limit": 0}}})");
  EXPECT_EQ(parse_usage(usage_json({use})), (RuleUse{{{{d15, 3600}, {d16, 931}}, {{d15, 120}}}}));
}

TEST(UsageFile, ReadsBothFormsAndKeepsWhatItUnderstands) {
  const std::int64_t d13 = *read_date("2026-12-13"), d15 = *read_date("2026-12-15"),
                     d16 = *read_date("2026-12-16");
  struct Case {
    const char* name;
    const char* text;
    Usage expected;
  };
  const std::vector<Case> cases = {
      {"the first form", R"({"2026-12-15": 3600, "2026-12-16": 930})",
       Usage{{{d15, 3600}, {d16, 930}}}},
      {"the first form's odd members", R"({"2026-12-16": 60, "2026-02-30": 60, "today": 5,
         "2026-12-15": "x", "2026-12-14": -3, "2026-12-13": 1.5})",
       Usage{{{d16, 60}, {d13, 1.5}}}},
      {"the second form",
       R"({"v": 2, "days": {"2026-12-15": {"used": 3600, "limit": 120}, "2026-12-16": {"used": 930}}})",
       Usage{{{d15, 3600}, {d16, 930}}, {{d15, 120}}}},
      {"members a later version adds",
       R"({"v": 2, "accounts": {"kid": {"days": {}}}, "days": {"2026-12-16":
         {"used": 60, "limit": 90, "by": "kid"}}, "more": [1, 2]})",
       Usage{{{d16, 60}}, {{d16, 90}}}},
      {"a later version's number", R"({"v": 3, "days": {"2026-12-16": {"used": 60}}})",
       Usage{{{d16, 60}}}},
      {"days that are no days",
       R"({"v": 2, "days": {"2026-02-30": {"used": 60}, "today": {"used": 60},
         "2026-12-13": 60, "2026-12-14": {"limit": 60}, "2026-12-15": {"used": "60"},
         "2026-12-16": {"used": -1, "limit": 60}}})",
       Usage{}},
      {"limits that are no limits",
       R"({"v": 2, "days": {"2026-12-13": {"used": 1, "limit": -1},
         "2026-12-15": {"used": 2, "limit": 1441}, "2026-12-16": {"used": 3, "limit": 1.5},
         "2026-12-17": {"used": 4, "limit": "60"}, "2026-12-18": {"used": 5, "limit": null}}})",
       Usage{{{d13, 1}, {d15, 2}, {d16, 3}, {d16 + 1, 4}, {d16 + 2, 5}}}},
      {"the whole day's limit", R"({"v": 2, "days": {"2026-12-16": {"used": 0, "limit": 1440}}})",
       Usage{{{d16, 0}}, {{d16, 1440}}}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_usage(c.text), RuleUse{c.expected}) << c.name;
}

TEST(UsageFile, AccountsWithUseOnRecordFollowTheGeneralDaysInTheirForm) {
  const std::int64_t d15 = *read_date("2026-12-15"), d16 = *read_date("2026-12-16");
  const std::string kid = "S-1-5-21-1-2-3-1001", other = "S-1-5-21-1-2-3-1002";
  const RuleUse use{Usage{{{d16, 600}}, {{d16, 90}}},
                    {{kid, Usage{{{d15, 30.4}, {d16, 1200}}, {{d16, 150}}}}, {other, Usage{}}}};
  const std::string text =
      R"({"v": 2, "days": {"2026-12-16": {"used": 600, "limit": 90}}, "accounts": )"
      R"({"S-1-5-21-1-2-3-1001": {"days": {"2026-12-15": {"used": 30}, "2026-12-16": )"
      R"({"used": 1200, "limit": 150}}}}})";
  EXPECT_EQ(usage_json(use), text);
  EXPECT_EQ(parse_usage(text),
            (RuleUse{use.general, {{kid, Usage{{{d15, 30}, {d16, 1200}}, {{d16, 150}}}}}}));
  // An account's use alone still writes the general days, empty.
  EXPECT_EQ(usage_json(RuleUse{{}, {{kid, Usage{{{d16, 5}}}}}}),
            R"({"v": 2, "days": {}, "accounts": {"S-1-5-21-1-2-3-1001": {"days": )"
            R"({"2026-12-16": {"used": 5}}}}})");
}

TEST(UsageFile, ReadsOfTheAccountsWhatItUnderstands) {
  const std::int64_t d16 = *read_date("2026-12-16");
  const std::string kid = "S-1-5-21-1-2-3-1001";
  struct Case {
    const char* name;
    const char* text;
    std::map<std::string, Usage> expected;
  };
  const std::vector<Case> cases = {
      {"an account's days",
       R"({"v": 2, "days": {}, "accounts": {"S-1-5-21-1-2-3-1001":
         {"days": {"2026-12-16": {"used": 60, "limit": 30}}, "later": 1}}})",
       {{kid, Usage{{{d16, 60}}, {{d16, 30}}}}}},
      {"accounts that are no object", R"({"v": 2, "days": {}, "accounts": [1]})", {}},
      {"records that hold no days",
       R"({"v": 2, "days": {}, "accounts": {"a": 1, "b": {},
         "c": {"days": []}, "d": {"days": {"2026-02-30": {"used": 1}}}, "e": {"days": {}}}})",
       {}},
      {"the first form knew no accounts", R"({"2026-12-16": 60, "accounts": {}})", {}},
  };
  for (const Case& c : cases) {
    const std::optional<RuleUse> got = parse_usage(c.text);
    ASSERT_TRUE(got) << c.name;
    EXPECT_EQ(got->accounts, c.expected) << c.name;
  }
}

TEST(UsageFile, RefusesWhatIsNeitherForm) {
  for (const char* text :
       {"", "[]", "{", "null", "42", R"({"v": 2})", R"({"v": 2, "days": []})",
        R"({"v": 2, "days": null})", R"({"v": "2", "days": {}})", R"({"v": 1, "days": {}})",
        R"({"v": 2.5, "days": {}})", R"({"v": 1, "days": []})"})
    EXPECT_FALSE(parse_usage(text)) << text;
}

TEST(UsageFile, DatesReadBackTheSame) {
  for (const char* text : {"1970-01-01", "2024-02-29", "2026-12-16", "2999-12-31"})
    EXPECT_EQ(date_text(*read_date(text)), text);
  EXPECT_EQ(read_date("2026-12-16"), days_from_civil(2026, 12, 16));
  for (const char* text : {"2025-02-29", "2026-13-01", "2026-1-01", "2026-12-16x", "20261216"})
    EXPECT_FALSE(read_date(text)) << text;
}

TEST(UsageFile, AMissingFileIsNoUseAndADamagedOneSaysSo) {
  test::TempProgramData data;
  std::filesystem::create_directories(app_dir());
  EXPECT_EQ(read_usage().use, RuleUse{});
  EXPECT_FALSE(read_usage().damaged);
  const Usage use{{{*read_date("2026-12-15"), 60}, {*read_date("2026-12-16"), 120}},
                  {{*read_date("2026-12-16"), 90}}};
  save_usage({use});
  EXPECT_EQ(test::read_bytes(usage_path()),
            R"({"v": 2, "days": {"2026-12-15": {"used": 60}, "2026-12-16": {"used": 120, )"
            R"("limit": 90}}})");
  EXPECT_EQ(read_usage().use, RuleUse{use});
  EXPECT_FALSE(read_usage().damaged);
  for (const char* damaged : {"{\"2026-12-16\": 1", R"({"v": 2, "days": {"2026-12-16": {"used": 1)",
                              R"({"v": 2, "days": [{"used": 1}]})"}) {
    test::write_bytes(usage_path(), damaged);
    EXPECT_TRUE(read_usage().damaged) << damaged;
    EXPECT_EQ(read_usage().use, RuleUse{}) << damaged;
  }
}

// ---- Counting

TEST(CountUse, AddsTimeOnlyWhileTheScheduleAllowsAndSomebodyIsThere) {
  const double now = monday(17, 0);
  const std::int64_t today = date_of(now);
  struct Case {
    const char* name;
    std::optional<Reason> held;
    bool at_computer;
    double step;  // seconds of the monotonic clock
    double counted;
  };
  const std::vector<Case> cases = {
      {"a tick in a slot", Reason::schedule_allow, true, 10, 10},
      {"locked or nobody signed in", Reason::schedule_allow, false, 10, 0},
      {"a parent's allow is extra time", Reason::temp_allow, true, 10, 0},
      {"blocked", Reason::allowance_used, true, 10, 0},
      {"management off", Reason::off, true, 10, 0},
      {"a sleep counts two ticks at most", Reason::schedule_allow, true, 3600, USAGE_MAX_STEP},
      {"a clock that runs backwards adds nothing", Reason::schedule_allow, true, -5, 0},
  };
  for (const Case& c : cases) {
    UsageMeter m{.use = {used(now, 1)}, .last = 100, .saved = 100, .held = c.held};
    int asked = 0;
    count_use(m, 100 + c.step, now, [&] {
      ++asked;
      return Counted{.general = c.at_computer};
    });
    EXPECT_DOUBLE_EQ(m.use.general.on(today), 60 + c.counted) << c.name;
    EXPECT_EQ(m.dirty, c.counted > 0) << c.name;
    EXPECT_EQ(m.last, 100 + c.step) << c.name;
    EXPECT_LE(asked, c.held == Reason::schedule_allow ? 1 : 0) << c.name;
  }
}

TEST(CountUse, AWallClockJumpNeitherAddsNorTakesAwayAndOldDaysGo) {
  UsageMeter m{.held = Reason::schedule_allow};
  const auto yes = [] { return Counted{.general = true}; };
  count_use(m, 0, monday(17, 0), yes);  // the first step has nothing before it
  EXPECT_EQ(m.use, RuleUse{});
  const std::int64_t tomorrow = date_of(monday(17, 0)) + 1;
  m.use.general.seconds[tomorrow - USAGE_KEEP_DAYS] = 100;
  m.use.general.seconds[tomorrow - USAGE_KEEP_DAYS + 1] = 100;
  count_use(m, 10, monday(17, 0) + 86400, yes);  // the clock set a day on: 10 s, on that day
  EXPECT_EQ(m.use.general, (Usage{{{tomorrow - USAGE_KEEP_DAYS + 1, 100}, {tomorrow, 10}}}));
}

TEST(CountUse, ADayWithUseOnRecordTakesTheLimitInForceThatDay) {
  const double now = monday(17, 0);
  const std::int64_t today = date_of(now);
  const auto day = [&](double seconds, std::optional<int> limit) {
    Usage use{{{today, seconds}}};
    if (limit) use.limits[today] = *limit;
    return use;
  };
  struct Case {
    const char* name;
    Reason held;
    std::optional<int> limit;  // Monday's, in force since the last step
    Usage before, after;
    bool dirty;
  };
  const std::vector<Case> cases = {
      {"counted under a limit", Reason::schedule_allow, 120, day(60, std::nullopt), day(70, 120),
       true},
      {"counted without one", Reason::schedule_allow, std::nullopt, day(60, std::nullopt),
       day(70, std::nullopt), true},
      {"the limit taken away", Reason::schedule_allow, std::nullopt, day(60, 120),
       day(70, std::nullopt), true},
      {"lowered once the time is used up", Reason::allowance_used, 30, day(3600, 60), day(3600, 30),
       true},
      {"the same limit again", Reason::allowance_used, 60, day(3600, 60), day(3600, 60), false},
      {"a parent's allow", Reason::temp_allow, 90, day(60, 60), day(60, 90), true},
      {"no use on record", Reason::schedule_block, 60, {}, {}, false},
      {"management off", Reason::off, 30, day(60, 60), day(60, 60), false},
  };
  for (const Case& c : cases) {
    UsageMeter m{.use = {c.before}, .last = 100, .held = c.held, .rules = monday_limit(c.limit)};
    count_use(m, 110, now, [] { return Counted{.general = true}; });
    EXPECT_EQ(m.use.general, c.after) << c.name;
    EXPECT_EQ(m.dirty, c.dirty) << c.name;
  }
}

TEST(CountUse, OldDaysGoWithTheirLimits) {
  const std::int64_t today = date_of(monday(17, 0));
  DailyLimits limits{};
  limits.fill(45);
  UsageMeter m{.use = {Usage{{{today - USAGE_KEEP_DAYS, 100}, {today - 1, 100}},
                             {{today - USAGE_KEEP_DAYS, 30}, {today - 1, 30}}}},
               .last = 0,
               .held = Reason::schedule_allow,
               .rules = limited(limits)};
  count_use(m, 10, monday(17, 0), [] { return Counted{.general = true}; });
  EXPECT_EQ(m.use.general,
            (Usage{{{today - 1, 100}, {today, 10}}, {{today - 1, 30}, {today, 45}}}));
}

TEST(UsageDue, WritesOnceAMinuteAndWhenTheDecisionChanges) {
  UsageMeter m{.saved = 1000, .dirty = true};
  EXPECT_FALSE(usage_due(m, 1059, false));
  EXPECT_TRUE(usage_due(m, 1060, false));
  EXPECT_TRUE(usage_due(m, 1001, true));
  m.dirty = false;
  EXPECT_FALSE(usage_due(m, 5000, true));
  EXPECT_TRUE(usage_due(UsageMeter{.dirty = true}, 0, false));  // never written yet
}

}  // namespace
}  // namespace pl
