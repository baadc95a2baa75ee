/*
 * Exercises the functions that turn a pl::Config and the computer's account list into the parent's
 * choices, and those that answer with a changed config. account_choices builds the rows;
 * with_kind, with_week and forgotten take a config and an account and return the resulting config,
 * which the tests compare with the one they began from. An account without a record goes by the
 * general week, and an empty optional in place of an account stands for the general week itself.
 * The remaining tests cover when the week table shows and the sentences the parent reads.
 */
#include "pelarin/core/account_choice.h"

#include <gtest/gtest.h>

#include "pl_core/policy/day_text.h"

namespace pelarin {
namespace {

// Only MOM and KID are in listed(), so a record under OLD belongs to an account the computer no
// longer has.
const std::string MOM = "S-1-5-21-7-7-7-1001", KID = "S-1-5-21-7-7-7-1002",
                  OLD = "S-1-5-21-7-7-7-1003";

std::vector<pl::os::LocalAccount> listed() {
  return {{MOM, "mom", "媽媽", true}, {KID, "kid", "小安", false}};
}

// Entries 0 to 4 take the weekday text, 5 and 6 the weekend text. The parse result is dereferenced
// unchecked, so both texts must be ones parse_day accepts.
pl::Week week_of(const std::string& weekdays, const std::string& weekend) {
  pl::Week w;
  for (size_t i = 0; i < 7; ++i) w[i] = *pl::parse_day(i < 5 ? weekdays : weekend).first;
  return w;
}

TEST(AccountChoices, TheListedAccountsThenTheGoneOnesByNameEachWithWhatItGoesBy) {
  pl::Config cfg = pl::default_cfg();
  cfg.accounts.rules[KID] = {.name = "小安", .kind = pl::AccountKind::own};
  cfg.accounts.rules[MOM] = {.name = "媽媽", .kind = pl::AccountKind::free};
  cfg.accounts.rules[OLD] = {.name = "小明", .kind = pl::AccountKind::unreadable, .unread = "3"};
  // With no stored name the SID serves as the name. It sorts ahead of 小明 because an ASCII S comes
  // before the bytes of a Chinese character.
  cfg.accounts.rules["S-1-5-21-7-7-7-1000"] = {.name = "", .kind = pl::AccountKind::free};
  const std::vector<AccountChoice> choices = account_choices(cfg, listed());
  const std::vector<AccountChoice> expected = {
      {MOM, "媽媽", RulesKind::free, false},
      {KID, "小安", RulesKind::own, false},
      {"S-1-5-21-7-7-7-1000", "S-1-5-21-7-7-7-1000", RulesKind::free, true},
      {OLD, "小明", RulesKind::unreadable, true},
  };
  EXPECT_EQ(choices, expected);
  // An account with no record goes by the general week; nothing at all while the list is
  // unknown, records or not.
  EXPECT_EQ(account_choices(pl::default_cfg(), listed())[1].kind, RulesKind::general);
  EXPECT_TRUE(account_choices(cfg, std::nullopt).empty());
  // A member that could not be read leaves every account unreadable.
  pl::Config unread = pl::default_cfg();
  // The raw text sits beside the rules map and casts doubt on the whole section: neither listed
  // account has a record here, yet both come out unreadable instead of general.
  unread.accounts.unread = "[1]";
  for (const AccountChoice& c : account_choices(unread, listed()))
    EXPECT_EQ(c.kind, RulesKind::unreadable) << c.name;
}

// Each change of kind from each kind: the record it leaves, the general week untouched.
TEST(AccountChoices, AChangeOfKindLeavesTheRecordItNamesAndTheGeneralWeekAsItWas) {
  pl::Config base = pl::default_cfg();
  base.week = week_of("16-21", "9-21");
  base.daily_minutes = {60, 60, 60, 60, 60, 120, 120};
  const pl::Week own_week = week_of("17-19", "10-12");
  const pl::AccountRules own{.name = "舊名字",
                             .kind = pl::AccountKind::own,
                             .week = own_week,
                             .daily_minutes = {30},
                             .extra = pl::Extra{20000, 15}};
  // Carries no week or limits: going from own to free discards the account's week, and going back
  // to own starts from the general one.
  const pl::AccountRules free{.name = "小安", .kind = pl::AccountKind::free};
  const pl::AccountRules started{.name = "小安",
                                 .kind = pl::AccountKind::own,
                                 .week = base.week,
                                 .daily_minutes = base.daily_minutes};
  // Week, limits and today's extra all survive; only the name is refreshed.
  pl::AccountRules own_renamed = own;
  own_renamed.name = "小安";
  // An empty before means no record to begin with; an empty after means the record must be gone,
  // not merely reset.
  struct Case {
    std::optional<pl::AccountRules> before;
    RulesKind kind;
    std::optional<pl::AccountRules> after;
  };
  const std::vector<Case> cases = {
      {std::nullopt, RulesKind::own, started},  // starts from the general week
      {std::nullopt, RulesKind::free, free},    //
      {std::nullopt, RulesKind::general, std::nullopt},
      {own, RulesKind::own, own_renamed},        // its own week stays, named anew
      {own, RulesKind::free, free},              //
      {own, RulesKind::general, std::nullopt},   // no record: the general week
      {free, RulesKind::own, started},           //
      {free, RulesKind::general, std::nullopt},  //
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    pl::Config cfg = base;
    cfg.accounts.rules[MOM] = free;  // another account's record stays as it is
    if (c.before) cfg.accounts.rules[KID] = *c.before;
    // kind_of reads the current kind from the same config, so the choice agrees with the record it
    // is applied to.
    const pl::Config after = with_kind(cfg, {KID, "小安", kind_of(cfg, KID), false}, c.kind);
    const auto it = after.accounts.rules.find(KID);
    EXPECT_EQ(it != after.accounts.rules.end(), c.after.has_value()) << i;
    // EXPECT does not stop the test, so the iterator is checked again before it is dereferenced.
    if (c.after && it != after.accounts.rules.end()) {
      EXPECT_EQ(it->second, *c.after) << i;
    }
    EXPECT_EQ(after.accounts.rules.at(MOM), free) << i;
    EXPECT_EQ(after.week, base.week) << i;
    EXPECT_EQ(after.daily_minutes, base.daily_minutes) << i;
  }
}

TEST(AccountChoices, TheParentsWordReplacesAMemberThatCouldNotBeRead) {
  pl::Config cfg = pl::default_cfg();
  cfg.accounts.unread = "\"garbled\"";
  const pl::Config after =
      with_kind(cfg, {KID, "小安", RulesKind::unreadable, false}, RulesKind::free);
  // One choice clears the text for the whole section. KID's is then the only record, so other
  // accounts fall back to the general week.
  EXPECT_EQ(after.accounts.unread, "");
  ASSERT_EQ(after.accounts.rules.size(), 1u);
  EXPECT_EQ(after.accounts.rules.at(KID).kind, pl::AccountKind::free);
}

TEST(AccountChoices, ASavedWeekGoesToTheChosenAccountAloneOrToTheGeneralWeek) {
  pl::Config cfg = pl::default_cfg();
  cfg.accounts.rules[KID] = {.name = "舊名字",
                             .kind = pl::AccountKind::own,
                             .week = cfg.week,
                             .extra = pl::Extra{20000, 15}};
  const pl::Week typed = week_of("18-20", "");
  const pl::DailyLimits limits{45, 45, 45, 45, 45, 0, 0};
  const pl::Config mine =
      with_week(cfg, AccountChoice{KID, "小安", RulesKind::own, false}, typed, limits);
  const pl::AccountRules& rules = mine.accounts.rules.at(KID);
  EXPECT_EQ(rules.week, typed);
  EXPECT_EQ(rules.daily_minutes, limits);
  EXPECT_EQ(rules.name, "小安");
  EXPECT_EQ(rules.extra, (pl::Extra{20000, 15})) << "today's extra minutes stay";
  EXPECT_EQ(mine.week, cfg.week);
  EXPECT_EQ(mine.daily_minutes, cfg.daily_minutes);

  // No account chosen: the same typed values land in the general week, and KID's record, old name
  // included, is left alone.
  const pl::Config general = with_week(cfg, std::nullopt, typed, limits);
  EXPECT_EQ(general.week, typed);
  EXPECT_EQ(general.daily_minutes, limits);
  EXPECT_EQ(general.accounts, cfg.accounts);

  // KID held the only record, so removing it leaves the accounts section empty.
  EXPECT_TRUE(forgotten(mine, KID).accounts.empty());
}

TEST(AccountChoices, TheTableShowsForTheGeneralWeekAndAWeekOfItsOwnOnly) {
  EXPECT_TRUE(shows_week(std::nullopt));
  for (const auto& [kind, shown] :
       std::vector<std::pair<RulesKind, bool>>{{RulesKind::own, true},
                                               {RulesKind::general, false},
                                               {RulesKind::free, false},
                                               {RulesKind::unreadable, false}})
    EXPECT_EQ(shows_week(AccountChoice{KID, "小安", kind, false}), shown) << int(kind);
}

TEST(AccountChoices, TheTextsNameTheAccountAndNoMechanism) {
  const auto as = [](RulesKind kind) { return AccountChoice{KID, "小安", kind, false}; };
  EXPECT_EQ(kind_line(as(RulesKind::general)),
            "小安 照一般時段上網：時段和每天最多都跟「一般時段」一樣。");
  EXPECT_EQ(kind_line(as(RulesKind::free)), "小安 不限制：隨時都能上網，用的時間也不算。");
  EXPECT_EQ(kind_line(as(RulesKind::unreadable)),
            "讀不懂 小安 的設定，他登入時照最嚴的時段：請重新選一種。");
  EXPECT_EQ(kind_done(as(RulesKind::general), RulesKind::free),
            "✅ 小安 改成不限制（家長）：隨時都能上網");
  EXPECT_EQ(week_saved(as(RulesKind::own)), "✅ 小安 的時段已儲存。");
  EXPECT_EQ(week_saved(std::nullopt), "✅ 時段已儲存。");
  EXPECT_EQ(forget_text(as(RulesKind::own)), "刪除 小安 的設定");
  // Questions only where something is at stake: no limits, or a week of its own lost.
  EXPECT_TRUE(kind_question(as(RulesKind::general), RulesKind::free));
  EXPECT_TRUE(kind_question(as(RulesKind::own), RulesKind::free));
  EXPECT_TRUE(kind_question(as(RulesKind::own), RulesKind::general));
  // No question where limits are added or kept: a week of its own starts as a copy of the general
  // one, so nothing is lost.
  EXPECT_FALSE(kind_question(as(RulesKind::free), RulesKind::general));
  EXPECT_FALSE(kind_question(as(RulesKind::general), RulesKind::own));
  EXPECT_FALSE(kind_question(as(RulesKind::free), RulesKind::free));
  // The parent's texts must mention neither the firewall nor scheduling. Where there is no
  // question, value_or supplies a default one, so the search can run on it too.
  for (RulesKind k : {RulesKind::general, RulesKind::own, RulesKind::free}) {
    for (const std::string& text :
         {kind_line(as(k)), kind_done(as(k), k),
          kind_question(as(RulesKind::own), k).value_or(KindQuestion{}).text}) {
      EXPECT_EQ(text.find("防火牆"), std::string::npos) << text;
      EXPECT_EQ(text.find("排程"), std::string::npos) << text;
    }
  }
}

}  // namespace
}  // namespace pelarin
