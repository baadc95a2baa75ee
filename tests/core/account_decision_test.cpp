#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/account_family.h"
#include "core/local_clock.h"
#include "pl_core/local_time.h"
#include "pl_core/policy/decision.h"

namespace pl {
namespace {
namespace account_decision {

using namespace test;

struct AccountCase {
  const char* name;
  int hour, minute;
  double child_used;  // seconds today, of the elder child's own hour
  Sessions who;
  AccountDecision expected;
};

TEST(DecideForAccounts, EachSignedInAccountDecidesByItsOwnRules) {
  const Decision allow{false, Reason::schedule_allow}, slot_out{true, Reason::schedule_block},
      used_up{true, Reason::allowance_used}, free{false, Reason::free_account};
  const std::vector<AccountCase> cases = {
      {"the parent alone, outside every week", 23, 0, 0, std::vector{P}, {free, PARENT}},
      {"the parent alone, inside", 17, 0, 0, std::vector{P}, {free, PARENT}},
      {"own week opens before the general one", 9, 0, 0, std::vector{C}, {allow, CHILD}},
      {"own week ends", 22, 0, 0, std::vector{C}, {slot_out, CHILD}},
      {"own hour used up", 17, 0, 3600, std::vector{C}, {used_up, CHILD}},
      {"own hour nearly used", 17, 0, 3599, std::vector{C}, {allow, CHILD}},
      {"no record: the general week", 9, 0, 0, std::vector{G}, {slot_out, PLAIN}},
      {"no record, inside the general week", 17, 0, 0, std::vector{G}, {allow, PLAIN}},
      {"a free one beside a blocked child", 9, 0, 0, std::vector{P, S}, {slot_out, SMALL}},
      {"a free one beside an allowed child", 17, 30, 0, std::vector{P, S}, {allow, SMALL}},
      {"one blocks of two children", 16, 30, 0, std::vector{C, S}, {slot_out, SMALL}},
      {"the schedule before the amount", 16, 30, 3600, std::vector{C, S}, {slot_out, SMALL}},
      {"both by schedule: by name", 23, 0, 0, std::vector{G, S}, {slot_out, SMALL}},
      {"both by schedule, other order", 23, 0, 0, std::vector{S, G}, {slot_out, SMALL}},
      {"the same account twice", 9, 0, 0, std::vector{P, P}, {free, PARENT}},
      {"nobody signed in: the general week", 9, 0, 0, std::vector<SignedIn>{}, {slot_out}},
      {"nobody signed in, inside", 17, 0, 0, std::vector<SignedIn>{}, {allow}},
      {"sessions unread: the general week blocks", 9, 0, 0, std::nullopt, {slot_out}},
      {"sessions unread: a child's own week blocks", 16, 30, 0, std::nullopt, {slot_out, SMALL}},
      {"sessions unread: a child's hour is used", 17, 30, 3600, std::nullopt, {used_up, CHILD}},
      {"sessions unread: every rule allows", 17, 30, 0, std::nullopt, {allow}},
      {"an unread record: strictest of all", 16, 30, 0, std::vector{B}, {slot_out, BROKEN}},
      {"an unread record beside the parent", 9, 0, 0, std::vector{P, B}, {slot_out, BROKEN}},
      {"an unread record when all allow", 17, 30, 0, std::vector{B}, {allow, BROKEN}},
  };
  const Config cfg = family();
  for (const AccountCase& c : cases) {
    const double now = local_ts(2026, 11, 9, c.hour, c.minute, 30);
    RuleUse use;
    use.accounts[CHILD].seconds[date_of(now)] = c.child_used;
    EXPECT_EQ(decide(cfg, now, use, c.who), c.expected) << c.name;
  }
}

TEST(DecideForAccounts, TheWholeComputersSettingComesFirst) {
  const double evening = local_ts(2026, 11, 9, 23, 0), afternoon = local_ts(2026, 11, 9, 17, 0);
  struct MachineCase {
    const char* name;
    bool enabled;
    std::optional<Override> override;
    double now;
    Decision expected;
  };
  const std::vector<MachineCase> cases = {
      {"off", false, Override{"block", 0}, evening, {false, Reason::off}},
      {"a block beats the free parent",
       true,
       Override{"block", 0},
       afternoon,
       {true, Reason::manual_block}},
      {"an allow beats every week",
       true,
       Override{"allow", evening + 60},
       evening,
       {false, Reason::temp_allow}},
  };
  for (const MachineCase& c : cases) {
    Config cfg = family();
    cfg.enabled = c.enabled;
    cfg.override = c.override;
    for (const Sessions& who : {Sessions{std::vector{P}}, Sessions{std::vector{P, S, B}},
                                Sessions{std::vector<SignedIn>{}}, Sessions{}}) {
      const AccountDecision d = decide(cfg, c.now, RuleUse{}, who);
      EXPECT_EQ(d.decision, c.expected) << c.name;
      EXPECT_FALSE(d.sid) << c.name;
    }
  }
}

TEST(DecideForAccounts, AWholeMemberThatCannotBeReadFailsClosedForEverybody) {
  Config cfg = family();
  cfg.accounts.unread = "[1]";
  const double morning = local_ts(2026, 11, 9, 9, 0);
  EXPECT_EQ(decide(cfg, morning, RuleUse{}, std::vector{P}),
            (AccountDecision{{true, Reason::schedule_block}, PARENT}));
}

TEST(DecideForAccounts, MidnightTurnsToTheNextDaysWeekAndAmount) {
  Config cfg = family();
  cfg.accounts.rules[CHILD].week[0] = {{0, 1440}};   // Monday all day
  cfg.accounts.rules[CHILD].week[1] = {{60, 1440}};  // Tuesday from 01:00
  const double before = local_ts(2026, 11, 9, 23, 59, 59), after = local_ts(2026, 11, 10, 0, 0);
  const double tuesday_one = local_ts(2026, 11, 10, 1, 0);
  RuleUse use;
  use.accounts[CHILD].seconds[date_of(before)] = 3500;
  EXPECT_EQ(decide(cfg, before, use, std::vector{C}).decision,
            (Decision{false, Reason::schedule_allow}));
  EXPECT_EQ(decide(cfg, after, use, std::vector{C}).decision,
            (Decision{true, Reason::schedule_block}));
  use.accounts[CHILD].seconds[date_of(before)] = 3600;
  EXPECT_EQ(decide(cfg, before, use, std::vector{C}).decision,
            (Decision{true, Reason::allowance_used}));
  EXPECT_EQ(decide(cfg, tuesday_one, use, std::vector{C}).decision,
            (Decision{false, Reason::schedule_allow}));
}

TEST(DecideForAccounts, WithoutRecordsItIsTheDecisionWithUse) {
  Config cfg = default_cfg();
  cfg.enabled = true;
  cfg.daily_minutes.fill(30);
  for (int hour : {9, 17, 22}) {
    const double now = local_ts(2026, 11, 9, hour, 0);
    RuleUse use;
    use.general.seconds[date_of(now)] = hour == 22 ? 0 : 1800;
    for (const Sessions& who :
         {Sessions{std::vector{G}}, Sessions{std::vector<SignedIn>{}}, Sessions{}})
      EXPECT_EQ(decide(cfg, now, use, who).decision, decide(cfg, now, use.general)) << hour;
  }
}

TEST(ReasonWords, AFreeAccountHasItsOwnCodeAndWords) {
  EXPECT_EQ(reason_code(Reason::free_account), "free_account");
  EXPECT_EQ(reason_words(Reason::free_account), "家長的帳號在用");
  EXPECT_EQ(reason_words(Reason::temp_allow), "暫時開放");
  EXPECT_EQ(reason_words(Reason::schedule_allow), "時段內");
}

}  // namespace account_decision
}  // namespace
}  // namespace pl
