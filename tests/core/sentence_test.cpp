#include "pl_core/policy/sentence.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/local_clock.h"

namespace pl {
namespace {

using test::local_ts;

Config enabled_defaults() {
  Config cfg = default_cfg();
  cfg.enabled = true;
  return cfg;
}

Config all_day_every_day() {
  Config cfg = enabled_defaults();
  cfg.week.fill({{0, 1440}});
  return cfg;
}

// Monday 9 November 2026 at a local wall-clock time.
double monday(int hour, int minute, int second = 0) {
  return local_ts(2026, 11, 9, hour, minute, second);
}

TEST(NextChange, FindsTheNextFlipOfTheDecision) {
  const Config cfg = enabled_defaults();
  struct Case {
    double now;
    std::optional<double> expected;
  };
  const std::vector<Case> cases = {
      {monday(17, 0), monday(21, 0)},
      {monday(22, 0), local_ts(2026, 11, 10, 16, 0)},
      {monday(20, 59), monday(21, 0)},            // on a whole minute: the next one
      {monday(20, 59, 59) + 0.9, monday(21, 0)},  // a fraction before the change
      {monday(21, 0), local_ts(2026, 11, 10, 16, 0)},
      {local_ts(2026, 11, 13, 22, 0), local_ts(2026, 11, 14, 9, 0)},  // Friday to Saturday
  };
  for (const Case& c : cases) {
    const auto next = next_change(cfg, c.now);
    ASSERT_TRUE(next) << std::int64_t(c.now);
    EXPECT_EQ(double(*next), *c.expected) << std::int64_t(c.now);
  }
}

TEST(NextChange, HasNoValueWhenNothingChanges) {
  EXPECT_FALSE(next_change(all_day_every_day(), monday(22, 0)));
  EXPECT_FALSE(next_change(default_cfg(), monday(22, 0)));  // disabled: always off
  Config blocked = enabled_defaults();
  blocked.week.fill({});
  EXPECT_FALSE(next_change(blocked, monday(22, 0)));
  blocked.override = Override{"block", 0};
  EXPECT_FALSE(next_change(blocked, monday(22, 0)));
}

TEST(NextChange, LooksExactlyEightDaysAhead) {
  Config cfg = all_day_every_day();
  const double now = monday(12, 0, 30);
  const double start = monday(12, 1);
  cfg.override = Override{"block", start + 11519 * 60.0};  // ends at the last minute looked at
  EXPECT_EQ(next_change(cfg, now), std::int64_t(start) + 11519 * 60);
  cfg.override->until += 60;  // one minute later is out of sight
  EXPECT_FALSE(next_change(cfg, now));
}

TEST(NextChange, FindsTheEndOfAnOverrideAtTheFirstWholeMinuteAfterIt) {
  Config cfg = enabled_defaults();
  cfg.week[0] = {{0, 1020}};  // Monday until 17:00
  cfg.override = Override{"allow", monday(17, 0, 25) + 1800};
  EXPECT_EQ(next_change(cfg, monday(17, 0, 25)), std::int64_t(monday(17, 31)));
  // An override ending inside an allowed slot changes nothing there.
  cfg.override = Override{"allow", monday(16, 0)};
  EXPECT_EQ(next_change(cfg, monday(15, 0)), std::int64_t(monday(17, 0)));
}

TEST(WhenText, WordsTheDayRelativeToNow) {
  const double saturday = local_ts(2026, 11, 7, 12, 0);
  struct Case {
    double ts;
    std::string text;
  };
  const std::vector<Case> cases = {
      {local_ts(2026, 11, 9, 16, 0), "11/9（星期一）16:00"},
      {local_ts(2026, 11, 8, 9, 0), "明天 9:00"},
      {local_ts(2026, 11, 8, 0, 0), "明天 0:00"},
      {local_ts(2026, 11, 7, 8, 5), "今天 8:05"},
      {local_ts(2026, 11, 7, 0, 0), "今天 0:00"},
      {local_ts(2026, 11, 7, 23, 59, 59), "今天 23:59"},
      {local_ts(2026, 11, 6, 23, 59), "11/6（星期五）23:59"},
      {local_ts(2026, 11, 15, 21, 30), "11/15（星期日）21:30"},
      {local_ts(2027, 1, 1, 7, 0), "1/1（星期五）7:00"},
  };
  for (const Case& c : cases) EXPECT_EQ(when_text(c.ts, saturday), c.text);

  EXPECT_EQ(when_text(local_ts(2027, 1, 1, 7, 0), local_ts(2026, 12, 31, 23, 0)), "明天 7:00");
  EXPECT_EQ(when_text(local_ts(2026, 12, 1, 7, 0), local_ts(2026, 11, 30, 23, 0)), "明天 7:00");
}

TEST(WhenText, OddTimesStillGiveText) {
  for (double ts : {1e300, -1e300, std::nan("")})
    EXPECT_FALSE(when_text(ts, monday(12, 0)).empty());
}

struct VerdictCase {
  const char* name;
  Config cfg;
  double now;
  Verdict expected;
};

TEST(VerdictTest, SaysWhatHappensNowAndWhenItChanges) {
  Config only_until_five = enabled_defaults();
  only_until_five.week[0] = {{0, 1020}};
  const auto with_override = [](Config cfg, std::string mode, double until) {
    cfg.override = Override{std::move(mode), until};
    return cfg;
  };
  Config disabled_blocking = with_override(default_cfg(), "block", 0);

  const std::vector<VerdictCase> cases = {
      {"in the slot",
       enabled_defaults(),
       monday(17, 0),
       {"🟢 現在可以上網（今天 21:00 開始斷網）", "allow"}},
      {"after the slot",
       enabled_defaults(),
       monday(22, 0),
       {"🔴 現在是不能上網的時段（明天 16:00 恢復上網）", "block"}},
      {"change days ahead",
       enabled_defaults(),
       local_ts(2026, 11, 7, 22, 0),
       {"🔴 現在是不能上網的時段（明天 9:00 恢復上網）", "block"}},
      {"all day", all_day_every_day(), monday(22, 0), {"🟢 現在可以上網", "allow"}},
      {"never",
       with_override(enabled_defaults(), "block", 0),
       monday(17, 0),
       {"🔴 手動斷網中，要按「恢復照時段」才會再通", "block"}},
      {"disabled",
       disabled_blocking,
       monday(22, 0),
       {"管理沒有啟用：這台電腦隨時都能上網。", "off"}},
      {"block for a while",
       with_override(enabled_defaults(), "block", monday(17, 30)),
       monday(17, 0),
       {"🔴 手動斷網中，今天 17:30 恢復照時段", "block"}},
      {"block past midnight",
       with_override(enabled_defaults(), "block", local_ts(2026, 11, 10, 1, 5)),
       monday(23, 0),
       {"🔴 手動斷網中，明天 1:05 恢復照時段", "block"}},
      {"opening outlasts the schedule",
       with_override(only_until_five, "allow", monday(17, 0, 25) + 1800),
       monday(17, 0, 25),
       {"🟢 暫時開放中，今天 17:30 結束（今天 17:31 開始斷網）", "allow"}},
      {"opening ends on a whole minute",
       with_override(only_until_five, "allow", monday(17, 30)),
       monday(17, 0),
       {"🟢 暫時開放中，今天 17:30 結束", "allow"}},
      {"opening inside the slot",
       with_override(enabled_defaults(), "allow", monday(17, 0)),
       monday(16, 30),
       {"🟢 暫時開放中，今天 17:00 結束（今天 21:00 開始斷網）", "allow"}},
      {"opening over",
       with_override(enabled_defaults(), "allow", monday(21, 30)),
       monday(22, 0),
       {"🔴 現在是不能上網的時段（明天 16:00 恢復上網）", "block"}},
  };
  for (const VerdictCase& c : cases) EXPECT_EQ(verdict(c.cfg, c.now), c.expected) << c.name;
}

// ---- Under named time zones: the decision, the scan and the wording use local time.

Config sunday_only(DaySlots slots) {
  Config cfg = enabled_defaults();
  cfg.week.fill({});
  cfg.week[6] = std::move(slots);
  return cfg;
}

TEST(LocalTimeZones, TaipeiIsEightHoursAhead) {
  PL_USE_ZONE(zone, "Asia/Taipei", 1768478400, 8 * 3600);
  const Config cfg = enabled_defaults();
  const double mon17 = 1794214800;  // 2026-11-09 09:00 UTC
  EXPECT_EQ(decide(cfg, mon17), (Decision{false, Reason::schedule_allow}));
  EXPECT_EQ(decide(cfg, 1794232800), (Decision{true, Reason::schedule_block}));
  EXPECT_EQ(next_change(cfg, mon17), 1794229200);
  EXPECT_EQ(next_change(cfg, 1794232800), 1794297600);
  EXPECT_EQ(verdict(cfg, 1794232800).text, "🔴 現在是不能上網的時段（明天 16:00 恢復上網）");
}

TEST(LocalTimeZones, SpringForwardInNewYork) {
  PL_USE_ZONE(zone, "America/New_York", 1768478400, -5 * 3600);
  // Sunday 8 March 2026: 2:00 EST becomes 3:00 EDT at 07:00 UTC.
  const Config cfg = sunday_only({{600, 1440}});
  const double saturday_noon = 1772902800;
  EXPECT_EQ(next_change(cfg, 1772938800), 1772978400);  // Sat 22:00 EST → Sun 10:00 EDT
  EXPECT_EQ(verdict(cfg, saturday_noon).text, "🔴 現在是不能上網的時段（明天 10:00 恢復上網）");
  EXPECT_EQ(when_text(1772978400, saturday_noon), "明天 10:00");
  EXPECT_EQ(decide(cfg, 1772978400 - 1), (Decision{true, Reason::schedule_block}));
  EXPECT_EQ(decide(cfg, 1772978400), (Decision{false, Reason::schedule_allow}));

  // The hour that does not exist holds no minute of a slot: the next Sunday's comes first.
  const Config lost_hour = sunday_only({{120, 180}});
  EXPECT_EQ(next_change(lost_hour, 1772938800), 1773554400);  // Sun 15 March 2:00 EDT
}

TEST(LocalTimeZones, FallBackInNewYork) {
  PL_USE_ZONE(zone, "America/New_York", 1768478400, -5 * 3600);
  // Sunday 1 November 2026: 2:00 EDT becomes 1:00 EST at 06:00 UTC; 1:00-2:00 comes twice.
  const Config cfg = sunday_only({{60, 120}});
  EXPECT_EQ(next_change(cfg, 1793507400), 1793509200);  // 0:30 EDT → 1:00 EDT
  EXPECT_EQ(next_change(cfg, 1793511000), 1793516400);  // 1:30 EDT → 2:00 EST, two hours on
  EXPECT_EQ(decide(cfg, 1793514600), (Decision{false, Reason::schedule_allow}));  // 1:30 EST
  EXPECT_EQ(verdict(cfg, 1793511000).text, "🟢 現在可以上網（今天 2:00 開始斷網）");
  EXPECT_EQ(when_text(1793516400, 1793507400), "今天 2:00");
}

// POSIX-style zones, which every C run-time here reads.
TEST(LocalTimeZones, AChangedZoneTakesEffectAtTheNextCall) {
  const Config cfg = enabled_defaults();
  const double t = 1794214800;  // 09:00 UTC: 17:00 at UTC+8, 04:00 at UTC-5
  {
    PL_USE_ZONE(zone, "CST-8", 1768478400, 8 * 3600);
    EXPECT_EQ(verdict(cfg, t).text, "🟢 現在可以上網（今天 21:00 開始斷網）");
  }
  {
    PL_USE_ZONE(zone, "EST5", 1768478400, -5 * 3600);
    EXPECT_EQ(verdict(cfg, t).text, "🔴 現在是不能上網的時段（今天 16:00 恢復上網）");
  }
}

}  // namespace
}  // namespace pl
