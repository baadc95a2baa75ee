#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/account_family.h"
#include "core/local_clock.h"
#include "pl_core/local_time.h"
#include "pl_core/os/os.h"
#include "pl_core/policy/config.h"
#include "pl_core/policy/decision.h"
#include "pl_core/policy/usage.h"

namespace pl {
namespace {
namespace account_usage {

using namespace test;

// Monday 9 November 2026, 17:00.
const double NOW = local_ts(2026, 11, 9, 17, 0);
const std::int64_t TODAY = wall_minute(local_time(NOW)).date;

// The family, with two hours a day for the general week and 30 minutes more today for the
// elder child.
Config with_amounts() {
  Config cfg = test::family();
  cfg.daily_minutes.fill(120);
  cfg.accounts.rules[CHILD].extra = Extra{TODAY, 30};
  return cfg;
}

os::SessionUser at_screen(std::uint32_t session, const std::string& sid) {
  return {session, sid, "", true};
}
os::SessionUser away(std::uint32_t session, const std::string& sid) {
  return {session, sid, "", false};
}

TEST(CountedFor, EachRuleOnceForWhoeverIsAtTheScreenAndNothingForTheFree) {
  using Who = std::optional<std::vector<os::SessionUser>>;
  const Counted nothing{}, general{.general = true}, every{true, {CHILD, SMALL}};
  struct Case {
    const char* name;
    Who who;
    Counted expected;
  };
  const std::vector<Case> cases = {
      {"nobody signed in", std::vector<os::SessionUser>{}, nothing},
      {"the sessions cannot be read", std::nullopt, every},
      {"a child at the screen", std::vector{at_screen(1, CHILD)}, {false, {CHILD}}},
      {"a child switched away from or locked", std::vector{away(1, CHILD)}, nothing},
      {"two of the general week's at once", std::vector{at_screen(1, PLAIN), at_screen(2, GRANDPA)},
       general},
      {"the parent alone", std::vector{at_screen(1, PARENT)}, nothing},
      {"the parent beside a child",
       std::vector{at_screen(1, PARENT), at_screen(2, SMALL)},
       {false, {SMALL}}},
      {"a child at the screen, another away",
       std::vector{at_screen(1, CHILD), away(2, SMALL)},
       {false, {CHILD}}},
      {"a record that cannot be read", std::vector{at_screen(1, BROKEN)}, every},
      {"a record that cannot be read, away", std::vector{away(1, BROKEN), at_screen(2, PARENT)},
       nothing},
      {"the console's user unknown", std::vector{at_screen(1, "")}, general},
  };
  for (const Case& c : cases) EXPECT_EQ(counted_for(with_amounts(), c.who), c.expected) << c.name;

  Config unread = with_amounts();
  unread.accounts.unread = "[1]";
  EXPECT_EQ(counted_for(unread, std::vector{at_screen(1, PARENT)}), every);
  EXPECT_EQ(counted_for(default_cfg(), std::vector{at_screen(1, CHILD)}), general);
}

TEST(CountUseForAccounts, EachRuleCountsItsOwnTimeAndDayLimit) {
  const Config cfg = with_amounts();
  const Usage kid_before{{{TODAY, 600}}, {{TODAY, 90}}};
  struct Case {
    const char* name;
    Reason held;
    Counted counted;
    RuleUse after;
  };
  const std::vector<Case> cases = {
      {"the general week",
       Reason::schedule_allow,
       {.general = true},
       {Usage{{{TODAY, 10}}, {{TODAY, 120}}}, {{CHILD, kid_before}}}},
      {"a child's own, with today's extra minutes in its limit",
       Reason::schedule_allow,
       {false, {CHILD}},
       {{}, {{CHILD, Usage{{{TODAY, 610}}, {{TODAY, 90}}}}}}},
      {"a child without a limit",
       Reason::schedule_allow,
       {false, {SMALL}},
       {{}, {{CHILD, kid_before}, {SMALL, Usage{{{TODAY, 10}}}}}}},
      {"every rule that limits",
       Reason::schedule_allow,
       {true, {CHILD, SMALL}},
       {Usage{{{TODAY, 10}}, {{TODAY, 120}}},
        {{CHILD, Usage{{{TODAY, 610}}, {{TODAY, 90}}}}, {SMALL, Usage{{{TODAY, 10}}}}}}},
      {"nobody counts", Reason::schedule_allow, {}, {{}, {{CHILD, kid_before}}}},
      {"free accounts only", Reason::free_account, {true, {CHILD}}, {{}, {{CHILD, kid_before}}}},
      {"a parent's allow", Reason::temp_allow, {true, {CHILD}}, {{}, {{CHILD, kid_before}}}},
  };
  for (const Case& c : cases) {
    UsageMeter m{.use = {{}, {{CHILD, kid_before}}}, .last = 100, .held = c.held, .rules = cfg};
    int asked = 0;
    count_use(m, 110, NOW, [&] {
      ++asked;
      return c.counted;
    });
    EXPECT_EQ(m.use, c.after) << c.name;
    EXPECT_EQ(asked, c.held == Reason::schedule_allow ? 1 : 0) << c.name;
  }
}

TEST(CountUseForAccounts, OldDaysGoFromEveryRuleAndAFormerWeekKeepsItsDays) {
  Config cfg = with_amounts();
  cfg.accounts.rules.erase(SMALL);
  UsageMeter m{.use = {Usage{{{TODAY - USAGE_KEEP_DAYS, 5}}},
                       {{CHILD, Usage{{{TODAY - USAGE_KEEP_DAYS, 5}, {TODAY - 1, 7}}}},
                        {SMALL, Usage{{{TODAY - 2, 9}}, {{TODAY - 2, 45}}}},
                        {PLAIN, Usage{{{TODAY - USAGE_KEEP_DAYS, 3}}}}}},
               .last = 0,
               .held = Reason::schedule_allow,
               .rules = cfg};
  count_use(m, 10, NOW, [] { return Counted{false, {CHILD}}; });
  EXPECT_EQ(m.use, (RuleUse{{},
                            {{CHILD, Usage{{{TODAY - 1, 7}, {TODAY, 10}}, {{TODAY, 90}}}},
                             {SMALL, Usage{{{TODAY - 2, 9}}, {{TODAY - 2, 45}}}}}}));
  // The younger child set back to the general week: today's day keeps the limit it had.
  m.use.accounts[SMALL].seconds[TODAY] = 60;
  m.use.accounts[SMALL].limits[TODAY] = 30;
  count_use(m, 20, NOW, [] { return Counted{}; });
  EXPECT_EQ(m.use.accounts[SMALL].limit_on(TODAY), 30);
}

TEST(CountUseForAccounts, AnExtraOfAnotherDateAddsToNoLimit) {
  Config cfg = with_amounts();
  cfg.accounts.rules[CHILD].extra = Extra{TODAY - 1, 30};
  cfg.extra = Extra{TODAY, 15};
  UsageMeter m{.last = 0, .held = Reason::schedule_allow, .rules = cfg};
  count_use(m, 10, NOW, [] { return Counted{true, {CHILD}}; });
  EXPECT_EQ(m.use.accounts[CHILD].limit_on(TODAY), 60);
  EXPECT_EQ(m.use.general.limit_on(TODAY), 135);
}

}  // namespace account_usage
}  // namespace
}  // namespace pl
