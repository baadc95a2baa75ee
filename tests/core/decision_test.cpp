#include "pl_core/policy/decision.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

#include "core/local_clock.h"

namespace pl {
namespace {

using test::local_ts;

Config managed_defaults() {
  Config cfg = default_cfg();
  cfg.enabled = true;
  return cfg;
}

struct DecideCase {
  const char* name;
  void (*change)(Config&, double now);
  int day, hour, minute;  // 9 to 15 November 2026, Monday to Sunday
  Decision expected;
};

void no_change(Config&, double) {}

TEST(Decide, FollowsTheOrderOfItsRules) {
  const std::vector<DecideCase> cases = {
      {"monday 17:00 in the slot", no_change, 9, 17, 0, {false, Reason::schedule_allow}},
      {"monday 22:00 after it", no_change, 9, 22, 0, {true, Reason::schedule_block}},
      {"first minute in", no_change, 9, 16, 0, {false, Reason::schedule_allow}},
      {"last minute before", no_change, 9, 15, 59, {true, Reason::schedule_block}},
      {"last minute in", no_change, 9, 20, 59, {false, Reason::schedule_allow}},
      {"end minute is out", no_change, 9, 21, 0, {true, Reason::schedule_block}},
      {"saturday morning", no_change, 14, 9, 0, {false, Reason::schedule_allow}},
      {"sunday before nine", no_change, 15, 8, 59, {true, Reason::schedule_block}},
      {"all day, last minute",
       [](Config& c, double) {
         c.week.fill({{0, 1440}});
       },
       15,
       23,
       59,
       {false, Reason::schedule_allow}},
      {"all day, midnight",
       [](Config& c, double) {
         c.week.fill({{0, 1440}});
       },
       10,
       0,
       0,
       {false, Reason::schedule_allow}},
      {"empty day",
       [](Config& c, double) { c.week[1].clear(); },
       10,
       17,
       0,
       {true, Reason::schedule_block}},
      {"block without end wins",
       [](Config& c, double) {
         c.override = Override{"block", 0};
       },
       9,
       17,
       0,
       {true, Reason::manual_block}},
      {"block until later",
       [](Config& c, double now) {
         c.override = Override{"block", now + 60};
       },
       9,
       17,
       0,
       {true, Reason::manual_block}},
      {"block ended",
       [](Config& c, double now) {
         c.override = Override{"block", now};
       },
       9,
       17,
       0,
       {false, Reason::schedule_allow}},
      {"allow for 30 minutes",
       [](Config& c, double now) {
         c.override = Override{"allow", now + 1800};
       },
       9,
       22,
       0,
       {false, Reason::temp_allow}},
      {"allow ended",
       [](Config& c, double now) {
         c.override = Override{"allow", now};
       },
       9,
       22,
       0,
       {true, Reason::schedule_block}},
      {"allow without end is never in force",
       [](Config& c, double) {
         c.override = Override{"allow", 0};
       },
       9,
       22,
       0,
       {true, Reason::schedule_block}},
      {"unknown mode",
       [](Config& c, double) {
         c.override = Override{"pause", 0};
       },
       9,
       22,
       0,
       {true, Reason::schedule_block}},
      {"disabled beats the override",
       [](Config& c, double) {
         c.enabled = false;
         c.override = Override{"block", 0};
       },
       9,
       17,
       0,
       {false, Reason::off}},
      {"disabled beats the schedule",
       [](Config& c, double) { c.enabled = false; },
       9,
       22,
       0,
       {false, Reason::off}},
  };
  for (const DecideCase& c : cases) {
    const double now = local_ts(2026, 11, c.day, c.hour, c.minute, 30);
    Config cfg = managed_defaults();
    c.change(cfg, now);
    EXPECT_EQ(decide(cfg, now), c.expected) << c.name;
  }
}

TEST(Decide, OddTimesNeverFail) {
  const Config cfg = managed_defaults();
  for (double t : {-1e300, -1.0, 0.0, 1e300, std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    const Decision d = decide(cfg, t);
    EXPECT_TRUE(d.reason == Reason::schedule_allow || d.reason == Reason::schedule_block) << t;
  }
}

TEST(InSlots, UsesWeekdayHourAndMinuteOfTheLocalTime) {
  Config cfg = default_cfg();
  std::tm tm{};
  tm.tm_wday = 1;  // Monday
  tm.tm_hour = 16, tm.tm_min = 0, tm.tm_sec = 59;
  EXPECT_TRUE(in_slots(cfg, tm));
  tm.tm_hour = 15, tm.tm_min = 59;
  EXPECT_FALSE(in_slots(cfg, tm));
  tm.tm_wday = 0, tm.tm_hour = 9, tm.tm_min = 0;  // Sunday
  EXPECT_TRUE(in_slots(cfg, tm));
  tm.tm_wday = 42;  // nonsense never reads outside the week
  EXPECT_FALSE(in_slots(cfg, tm));
}

}  // namespace
}  // namespace pl
