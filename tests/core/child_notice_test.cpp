#include "pl_core/enforcement/child_notice.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/local_clock.h"
#include "pl_core/enforcement/guard.h"

namespace pl {
namespace {

using test::local_ts;

// From this moment on the guard reads this configuration.
struct Setting {
  double from;
  Config cfg;
};

struct Said {
  double at;
  std::string text;
  std::optional<std::string> log;
  bool operator==(const Said&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Said& s) {
  const std::tm t = local_time(s.at);
  char when[32];
  std::snprintf(when, sizeof when, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
  return os << when << " (" << std::int64_t(s.at) << ") " << s.text << " | "
            << s.log.value_or("no log line");
}

// The guard's looks, one every TICK seconds from start to end, as a simulated clock.
std::vector<Said> looks(const std::vector<Setting>& settings, double start, double end) {
  ChildTold told;
  std::vector<Said> said;
  for (double now = start; now <= end; now += TICK) {
    const Config* cfg = &settings.front().cfg;
    for (const Setting& s : settings)
      if (s.from <= now) cfg = &s.cfg;
    NoticeStep step = child_notice(*cfg, now, told, {}, {}, outlook(*cfg, now, {}, {}));
    told = std::move(step.told);
    if (step.notice) said.push_back({now, step.notice->text, step.notice->log});
    for (const Warning& w : told.warned) EXPECT_GT(double(w.cutoff), now) << "kept a past cutoff";
  }
  return said;
}

Config enabled(Week week = default_cfg().week, std::optional<Override> ov = std::nullopt) {
  Config cfg = default_cfg();
  cfg.enabled = true;
  cfg.week = std::move(week);
  cfg.override = std::move(ov);
  return cfg;
}

Week with_day(int day, DaySlots slots) {
  Week w = default_cfg().week;
  w[std::size_t(day)] = std::move(slots);
  return w;
}

// Monday 9 November 2026 and the days after it, local wall-clock time.
double mon(int h, int m, int s = 0) {
  return local_ts(2026, 11, 9, h, m, s);
}

const std::string FIVE_AT_21 = "再 5 分鐘（21:00）就要斷網了，記得先存檔。";
const std::string ONE_AT_21 = "再 1 分鐘（21:00）就要斷網了。";
const std::string LOG_FIVE = "提醒孩子：5 分鐘後斷網";
const std::string LOG_ONE = "提醒孩子：1 分鐘後斷網";
const std::string OFF_TILL_TOMORROW = "現在是不能上網的時段（明天 16:00 恢復上網）";

TEST(ChildNotice, AnEveningOnTheSimulatedClock) {
  struct Case {
    const char* name;
    std::vector<Setting> settings;
    double start, end;
    std::vector<Said> expected;
  };
  const Config defaults = enabled();
  const Config till_23 = enabled(with_day(0, {{960, 1380}}));
  const Config open_till_2130 = enabled(default_cfg().week, Override{"allow", mon(21, 30)});
  const std::vector<Case> cases = {
      {"the schedule ends at 21:00",
       {{0, defaults}},
       mon(20, 50),
       mon(21, 1),
       {{mon(20, 55), FIVE_AT_21, LOG_FIVE},
        {mon(20, 59), ONE_AT_21, LOG_ONE},
        {mon(21, 0), OFF_TILL_TOMORROW, std::nullopt}}},
      {"ticks off the whole minute",
       {{0, defaults}},
       mon(20, 50, 7),
       mon(21, 1),
       {{mon(20, 55, 7), FIVE_AT_21, LOG_FIVE},
        {mon(20, 59, 7), ONE_AT_21, LOG_ONE},
        {mon(21, 0, 7), OFF_TILL_TOMORROW, std::nullopt}}},
      {"a schedule saved at 20:58 gets only the 1-minute warning",
       {{0, till_23}, {mon(20, 58), defaults}},
       mon(20, 50),
       mon(21, 1),
       {{mon(20, 59), ONE_AT_21, LOG_ONE}, {mon(21, 0), OFF_TILL_TOMORROW, std::nullopt}}},
      {"a temporary opening runs out",
       {{0, open_till_2130}},
       mon(20, 50, 5),
       mon(21, 31),
       {{mon(21, 25, 5), "再 5 分鐘（21:30）就要斷網了，記得先存檔。", LOG_FIVE},
        {mon(21, 29, 5), "再 1 分鐘（21:30）就要斷網了。", LOG_ONE},
        {mon(21, 30, 5), OFF_TILL_TOMORROW, std::nullopt}}},
      {"a new opening moves the cutoff and brings new warnings",
       {{0, defaults}, {mon(20, 57), open_till_2130}},
       mon(20, 50),
       mon(21, 31),
       {{mon(20, 55), FIVE_AT_21, LOG_FIVE},
        {mon(21, 25), "再 5 分鐘（21:30）就要斷網了，記得先存檔。", LOG_FIVE},
        {mon(21, 29), "再 1 分鐘（21:30）就要斷網了。", LOG_ONE},
        {mon(21, 30), OFF_TILL_TOMORROW, std::nullopt}}},
      {"a cutoff that moves away and back is not warned twice",
       {{0, defaults}, {mon(20, 59, 10), open_till_2130}, {mon(20, 59, 20), defaults}},
       mon(20, 50),
       mon(21, 1),
       {{mon(20, 55), FIVE_AT_21, LOG_FIVE},
        {mon(20, 59), ONE_AT_21, LOG_ONE},
        {mon(21, 0), OFF_TILL_TOMORROW, std::nullopt}}},
      {"a cutoff at midnight is worded as tomorrow",
       {{0, enabled(with_day(4, {{960, 1440}}))}},
       local_ts(2026, 11, 13, 23, 50),
       local_ts(2026, 11, 14, 0, 1),
       {{local_ts(2026, 11, 13, 23, 55), "再 5 分鐘（明天 0:00）就要斷網了，記得先存檔。",
         LOG_FIVE},
        {local_ts(2026, 11, 13, 23, 59), "再 1 分鐘（明天 0:00）就要斷網了。", LOG_ONE},
        {local_ts(2026, 11, 14, 0, 0), "現在是不能上網的時段（今天 9:00 恢復上網）",
         std::nullopt}}},
      {"a slot that runs on past midnight gives no warning there",
       {{0, enabled(with_day(5, {{0, 1260}}))}},  // Saturday from 0:00
       local_ts(2026, 11, 13, 23, 50),
       local_ts(2026, 11, 14, 0, 10),
       {}},
      {"management off", {{0, default_cfg()}}, mon(20, 50), mon(21, 1), {}},
      {"a parent's block without end",
       {{0, enabled({}, Override{"block", 0})}},
       mon(20, 50),
       mon(21, 1),
       {}},
      {"a parent's block at 20:57: no more warnings, and no notice when it ends",
       {{0, defaults}, {mon(20, 57), enabled(default_cfg().week, Override{"block", mon(21, 10)})}},
       mon(20, 50),
       mon(21, 11),
       {{mon(20, 55), FIVE_AT_21, LOG_FIVE}}},
      {"a slot ending 30 seconds after the guard starts",
       {{0, defaults}},
       mon(20, 59, 30),
       mon(21, 1),
       {{mon(20, 59, 30), ONE_AT_21, LOG_ONE}, {mon(21, 0), OFF_TILL_TOMORROW, std::nullopt}}},
      {"a slot ending 20 seconds after the guard starts: too late to warn",
       {{0, defaults}},
       mon(20, 59, 40),
       mon(21, 1),
       {{mon(21, 0), OFF_TILL_TOMORROW, std::nullopt}}},
      {"a guard starting while blocked says nothing",
       {{0, defaults}},
       mon(21, 0, 5),
       mon(21, 5),
       {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(looks(c.settings, c.start, c.end), c.expected) << c.name;
  }
}

// The warnings count real seconds to the cutoff, whatever the wall clock does meanwhile.
TEST(ChildNotice, ACutoffAcrossADaylightSavingChange) {
  // EST5EDT: 8 March 2026, 2:00 EST becomes 3:00 EDT; 1 November 2026, 2:00 EDT becomes
  // 1:00 EST, and 1:00-2:00 comes twice.
  PL_USE_ZONE(zone, "EST5EDT", 1782907200, -4 * 3600);
  struct Case {
    const char* name;
    Config cfg;
    double cutoff;
    double start;
    std::string at;  // the cutoff's wall-clock time
  };
  const std::vector<Case> cases = {
      {"spring forward: the slot to 3:00 ends at 1:59 EST", enabled(with_day(6, {{0, 180}})),
       1772953200, 1772953200 - 600, "3:00"},
      {"fall back: the slot to 2:00 ends after the second 1:59", enabled(with_day(6, {{0, 120}})),
       1793516400, 1793516400 - 4200, "2:00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(looks({{0, c.cfg}}, c.start, c.cutoff + 30),
              (std::vector<Said>{
                  {c.cutoff - 300, "再 5 分鐘（" + c.at + "）就要斷網了，記得先存檔。", LOG_FIVE},
                  {c.cutoff - 60, "再 1 分鐘（" + c.at + "）就要斷網了。", LOG_ONE},
                  {c.cutoff, OFF_TILL_TOMORROW, std::nullopt}}))
        << c.name;
  }
}

namespace accounts {

const std::string PARENT = "S-1-5-21-0-0-0-1000", CHILD = "S-1-5-21-0-0-0-1001",
                  PLAIN = "S-1-5-21-0-0-0-1003", GRANNY = "S-1-5-21-0-0-0-1006";

// What each session is told: the elder child's, the parent's, an account of the general week's,
// another of it, and one whose user cannot be read.
struct Heard {
  double at;
  std::vector<std::string> texts;
  bool operator==(const Heard&) const = default;
};

std::vector<Heard> heard(const Config& cfg, const Sessions& who, double start, double end) {
  ChildTold told;
  std::vector<Heard> out;
  for (double now = start; now <= end; now += TICK) {
    NoticeStep step = child_notice(cfg, now, told, {}, who, outlook(cfg, now, {}, who));
    told = std::move(step.told);
    if (!step.notice) continue;
    std::vector<std::string> texts;
    for (const std::string& sid : {CHILD, PARENT, PLAIN, GRANNY, std::string()})
      texts.push_back(step.notice->text_for(sid));
    out.push_back({now, texts});
  }
  return out;
}

// The general week is the default one, to 21:00; the parent is free, and the elder child's
// own Monday ends at 20:00.
Config family() {
  Config cfg = enabled();
  cfg.accounts.rules[PARENT] = {.name = "媽媽", .kind = AccountKind::free};
  cfg.accounts.rules[CHILD] = {.name = "大寶", .week = with_day(0, {{960, 1200}})};
  return cfg;
}

std::vector<std::string> all(const std::string& text) {
  return std::vector<std::string>(5, text);
}

TEST(ChildNoticeForAccounts, EverybodyElseIsToldWhoseTimeEndsTheInternet) {
  const std::vector<SignedIn> everybody{
      {PARENT, "媽媽"}, {CHILD, "大寶"}, {PLAIN, "阿公"}, {GRANNY, "阿嬤"}};
  const std::string five_child = "再 5 分鐘 大寶 的時間到，這台電腦會斷網。",
                    one_child = "再 1 分鐘 大寶 的時間到，這台電腦會斷網。";
  EXPECT_EQ(heard(family(), everybody, mon(19, 50), mon(20, 1)),
            (std::vector<Heard>{
                {mon(19, 55),
                 {"再 5 分鐘（20:00）就要斷網了，記得先存檔。", five_child, five_child, five_child,
                  five_child}},
                {mon(19, 59),
                 {"再 1 分鐘（20:00）就要斷網了。", one_child, one_child, one_child, one_child}},
                {mon(20, 0), all("大寶 現在是不能上網的時段（明天 16:00 恢復上網）")},
            }));
  // The general week ends it: both of its accounts are told as before, the parent whose it is.
  const std::vector<SignedIn> general{{PARENT, "媽媽"}, {PLAIN, "阿公"}, {GRANNY, "阿嬤"}};
  const std::string five_general = "再 5 分鐘 阿公 的時間到，這台電腦會斷網。";
  EXPECT_EQ(
      heard(family(), general, mon(20, 54), mon(20, 56)),
      (std::vector<Heard>{
          {mon(20, 55), {five_general, five_general, FIVE_AT_21, FIVE_AT_21, five_general}}}));
  // Without accounts, or with nobody named, the same words for everybody.
  EXPECT_EQ(heard(enabled(), everybody, mon(20, 54), mon(20, 56)),
            (std::vector<Heard>{{mon(20, 55), all(FIVE_AT_21)}}));
  EXPECT_EQ(heard(family(), std::vector<SignedIn>{}, mon(20, 54), mon(20, 56)),
            (std::vector<Heard>{{mon(20, 55), all(FIVE_AT_21)}}));
}

TEST(ChildNoticeForAccounts, TheParentSigningOutIntoABlockTellsWhy) {
  Config cfg = family();
  ChildTold told;
  const std::vector<SignedIn> parent{{PARENT, "媽媽"}}, child{{CHILD, "大寶"}};
  const double late = mon(20, 30);
  told = child_notice(cfg, late, told, {}, parent, outlook(cfg, late, {}, parent)).told;
  const NoticeStep step =
      child_notice(cfg, late + TICK, told, {}, child, outlook(cfg, late + TICK, {}, child));
  ASSERT_TRUE(step.notice);
  EXPECT_EQ(step.notice->text_for(CHILD), "大寶 現在是不能上網的時段（明天 16:00 恢復上網）");
}

}  // namespace accounts

}  // namespace
}  // namespace pl
