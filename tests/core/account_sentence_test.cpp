#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/account_family.h"
#include "core/local_clock.h"
#include "pl_core/local_time.h"
#include "pl_core/policy/sentence.h"

namespace pl {
namespace {
namespace account_sentence {

using namespace test;

struct SentenceCase {
  const char* name;
  int hour, minute, second;
  double child_used;  // seconds today of the elder child's hour
  Sessions who;
  std::string text;
  std::optional<std::string> cutting;  // whose rules the next change blocks by, if it blocks
};

TEST(AccountSentence, NamesTheAccountItTellsOfAndTheComputersNextChange) {
  const std::vector<SentenceCase> cases = {
      {"the parent alone", 23, 0, 0, 0, std::vector{P},
       "🟢 現在是不限制的帳號在用，可以上網（登出後照時段管理）",
       std::nullopt},
      {"a child beside the free parent", 23, 0, 0, 0, std::vector{P, C},
       "🔴 大寶 現在是不能上網的時段（明天 8:00 恢復上網）", CHILD},
      {"the hour runs out within the minute", 9, 0, 30, 1800, std::vector{C},
       "🟢 大寶 現在可以上網，今天還剩 30 分（今天 9:30 開始斷網）", CHILD},
      {"whose time ends first is told", 17, 30, 30, 0, std::vector{C, S},
       "🟢 大寶 現在可以上網，今天還剩 1 小時（今天 18:30 開始斷網）",
       CHILD},
      {"the younger one's slot ends first", 17, 30, 30, 3000, std::vector{C, S},
       "🟢 大寶 現在可以上網，今天還剩 10 分（今天 17:40 開始斷網）",
       CHILD},
      {"open again only when both may", 23, 0, 0, 0, std::vector{C, S},
       "🔴 大寶 現在是不能上網的時段（明天 17:00 恢復上網）", SMALL},
      {"the general week for an account without a record", 9, 0, 0, 0, std::vector{P, G},
       "🔴 阿公 現在是不能上網的時段（今天 16:00 恢復上網）", PLAIN},
      {"nobody signed in: as without accounts", 9, 0, 0, 0, std::vector<SignedIn>{},
       "🔴 現在是不能上網的時段（今天 16:00 恢復上網）", std::nullopt},
      {"sessions unread: the strictest rule", 16, 30, 0, 0, std::nullopt,
       "🔴 小寶 現在是不能上網的時段（今天 17:00 恢復上網）", std::nullopt},
      {"the day's hour used up", 12, 0, 0, 3600, std::vector{C},
       "🔴 大寶 今天能上網的 1 小時已經用完（明天 8:00 恢復上網）", CHILD},
  };
  const Config cfg = family();
  for (const SentenceCase& c : cases) {
    const double now = local_ts(2026, 11, 9, c.hour, c.minute, c.second);
    RuleUse use;
    use.accounts[CHILD].seconds[date_of(now)] = c.child_used;
    const AccountOutlook seen = outlook(cfg, now, use, c.who);
    EXPECT_EQ(seen.decision, decide(cfg, now, use, c.who)) << c.name;
    EXPECT_EQ(verdict(cfg, now, use, c.who, seen).text, c.text) << c.name;
    if (seen.next && seen.next->to.block) {
      EXPECT_EQ(seen.next_sid, c.cutting) << c.name;
    }
  }
}

TEST(AccountSentence, TheNextChangeIsTheComputersToTheSecond) {
  const Config cfg = family();
  const double now = local_ts(2026, 11, 9, 9, 0, 30);
  RuleUse use;
  use.accounts[CHILD].seconds[date_of(now)] = 1800;
  const AccountOutlook seen = outlook(cfg, now, use, std::vector{C});
  ASSERT_TRUE(seen.next);
  EXPECT_EQ(seen.next->at, std::int64_t(local_ts(2026, 11, 9, 9, 30, 30)));
  EXPECT_EQ(seen.next->to, (Decision{true, Reason::allowance_used}));
  // Both children blocked at night: open only at 17:00 tomorrow, when the younger may too.
  const AccountOutlook night =
      outlook(cfg, local_ts(2026, 11, 9, 23, 0), RuleUse{}, std::vector{C, S});
  ASSERT_TRUE(night.next);
  EXPECT_EQ(night.next->at, std::int64_t(local_ts(2026, 11, 10, 17, 0)));
}

TEST(AccountSentence, ExtraMinutesLengthenTheDayOfTheirAccountOnly) {
  Config cfg = family();
  const double now = local_ts(2026, 11, 9, 17, 0);
  cfg.accounts.rules[CHILD].extra = Extra{date_of(now), 30};
  RuleUse use;
  use.accounts[CHILD].seconds[date_of(now)] = 3600;
  const AccountOutlook seen = outlook(cfg, now, use, std::vector{C});
  EXPECT_EQ(verdict(cfg, now, use, std::vector{C}, seen).text,
            "🟢 大寶 現在可以上網，今天還剩 30 分（今天 17:30 開始斷網）");
  // Yesterday's extra minutes give nothing today.
  cfg.accounts.rules[CHILD].extra = Extra{date_of(now) - 1, 30};
  EXPECT_EQ(decide(cfg, now, use, std::vector{C}).decision,
            (Decision{true, Reason::allowance_used}));
  // The general week's extra minutes are the general week's.
  cfg.accounts.rules[CHILD].extra.reset();
  cfg.extra = Extra{date_of(now), 30};
  EXPECT_EQ(decide(cfg, now, use, std::vector{C}).decision,
            (Decision{true, Reason::allowance_used}));
}

TEST(AccountSentence, TheWholeComputersSettingIsWordedAsWithoutAccounts) {
  Config cfg = family();
  const double now = local_ts(2026, 11, 9, 23, 0);
  cfg.override = Override{"block", 0};
  for (const Sessions& who : {Sessions{std::vector{P}}, Sessions{std::vector{C, S}}, Sessions{}})
    EXPECT_EQ(verdict(cfg, now, RuleUse{}, who, outlook(cfg, now, RuleUse{}, who)).text,
              "🔴 手動斷網中，要按「恢復照時段」才會再通");
  cfg.override = Override{"allow", now + 1800};
  const Sessions child = std::vector{C};
  EXPECT_EQ(verdict(cfg, now, RuleUse{}, child, outlook(cfg, now, RuleUse{}, child)).text,
            "🟢 暫時開放中，今天 23:30 結束");
}

TEST(AccountSentence, WithoutAccountsItIsTheSentenceOfTheGeneralWeek) {
  Config cfg = default_cfg();
  cfg.enabled = true;
  cfg.daily_minutes.fill(90);
  for (const int hour : {9, 16, 20, 23}) {
    const double now = local_ts(2026, 11, 9, hour, 10);
    RuleUse use;
    use.general.seconds[date_of(now)] = 2400;
    for (const Sessions& who :
         {Sessions{std::vector{G}}, Sessions{std::vector<SignedIn>{}}, Sessions{}}) {
      const AccountOutlook seen = outlook(cfg, now, use, who);
      EXPECT_EQ(seen.decision.decision, decide(cfg, now, use.general)) << hour;
      EXPECT_EQ(seen.next, next_flip(cfg, now, use.general)) << hour;
      EXPECT_EQ(verdict(cfg, now, use, who, seen), verdict(cfg, now, use.general)) << hour;
    }
  }
}

}  // namespace account_sentence
}  // namespace
}  // namespace pl
