/*
 * Checks what the parent's panel says once accounts have rules of their own: who is signed in,
 * whose rules decide, what today's use comes to and who should be signed out. Tests build a
 * config, often with family(), and a snapshot with healthy(), then compare what panel_view or
 * _status_rows makes of them at a fixed Monday time. The snapshot's signed_in has three meanings
 * that must stay apart: a list of sessions, an empty list for nobody, and nullopt for sessions
 * that could not be read. The last tests cover giving extra minutes, which changes the config in
 * place, and filling the snapshot from the seams.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/local_clock.h"
#include "pelarin/core/extra_today.h"
#include "pelarin/core/status.h"
#include "pl_core/enforcement/fake_run.h"
#include "pl_core/enforcement/memory_seams.h"
#include "pl_core/local_time.h"
#include "pl_core/policy/sentence.h"
#include "support/temp_program_data.h"

namespace pelarin {
namespace {
namespace account_status {

using pl::os::SessionUser;

// Monday 9 November 2026. The general week is the default one, 16:00 to 21:00 on weekdays.
const std::string PARENT = "S-1-5-21-0-0-0-1000", CHILD = "S-1-5-21-0-0-0-1001",
                  SMALL = "S-1-5-21-0-0-0-1002", PLAIN = "S-1-5-21-0-0-0-1003";

double monday(int hour, int minute) {
  return pl::test::local_ts(2026, 11, 9, hour, minute);
}

// A whole-day number: one less is yesterday, which is how the tests make an outdated grant of
// extra minutes.
std::int64_t date_of(double ts) {
  return pl::wall_minute(pl::local_time(ts)).date;
}

// The parent free; the elder child 08:00 to 22:00 every day with an hour a day; the younger
// 17:00 to 19:00; an account without a record follows the general week.
pl::Config family() {
  // Weeks hold minutes from midnight: 480 to 1320 is 08:00 to 22:00, and 1020 to 1140 is 17:00 to
  // 19:00. The children's kind is left at its default, which the who row reports as a week of
  // their own. The younger child has no daily limit.
  pl::Config cfg = pl::default_cfg();
  cfg.enabled = true;
  cfg.accounts.rules[PARENT] = {.name = "媽媽", .kind = pl::AccountKind::free};
  pl::AccountRules child{.name = "大寶"};
  child.week.fill({{480, 1320}});
  child.daily_minutes.fill(60);
  cfg.accounts.rules[CHILD] = child;
  pl::AccountRules small{.name = "小寶"};
  small.week.fill({{1020, 1140}});
  cfg.accounts.rules[SMALL] = small;
  return cfg;
}

// Sessions: at the screen, or switched away from and left signed in.
SessionUser at(std::uint32_t session, const std::string& sid, const std::string& name) {
  return {.session = session, .sid = sid, .name = name, .at_screen = true};
}
SessionUser away(std::uint32_t session, const std::string& sid, const std::string& name) {
  return {.session = session, .sid = sid, .name = name, .at_screen = false};
}
const SessionUser P = at(1, PARENT, "媽媽"), C = at(2, CHILD, "大寶"), S = at(3, SMALL, "小寶"),
                  G = at(4, PLAIN, "阿公");

// A baseline without warnings, so that a test sees the effect of what it changes. With rule false
// the network row reads as connected.
StatusSnapshot healthy(std::optional<std::vector<SessionUser>> who) {
  StatusSnapshot s{.rule = false,
                   .task = true,
                   .svc_ok = true,
                   .hb = std::nullopt,
                   .fw_svc = true,
                   .fw_prof = {{"網域", true}, {"私人", true}, {"公用", true}},
                   .zone_open = false,
                   .other_admins = {},
                   .safe_mode_guard = true};
  s.signed_in = std::move(who);
  return s;
}

// Points into rows, or is nullptr when no title matches. A caller that passes a temporary vector
// must use the pointer, or copy what it points to, within the same statement.
const StatusRow* row_titled(const std::vector<StatusRow>& rows, const std::string& title) {
  for (const StatusRow& r : rows)
    if (r.title == title) return &r;
  return nullptr;
}

TEST(AccountStatus, TheWhoRowNamesEachAccountSignedInAndWhoseRulesItGoesBy) {
  struct Case {
    const char* name;
    std::optional<std::vector<SessionUser>> who;
    std::string detail;
    bool warning = false;
  };
  pl::Config unread = family();
  unread.accounts.unread = "[1, 2]";
  // A free account leads even when it is behind another, with the others folded into its brackets.
  // Otherwise the account at the screen comes first. An account with two sessions is named once.
  // Nobody signed in is an ordinary state under the general week, while unreadable sessions warn.
  const std::vector<Case> cases = {
      {"the parent alone", std::vector{P}, "媽媽（不限制）"},
      {"a child with a week of its own", std::vector{C}, "大寶（自己的時段）"},
      {"an account without a record", std::vector{G}, "阿公（照一般時段）"},
      {"the parent at the screen, a child behind it", std::vector{P, away(2, CHILD, "大寶")},
       "媽媽（不限制；大寶 也登入著，照他的時段）"},
      {"a child at the screen, the parent behind it", std::vector{away(1, PARENT, "媽媽"), C},
       "媽媽（不限制；大寶 也登入著，照他的時段）"},
      {"two children", std::vector{C, away(3, SMALL, "小寶")},
       "大寶（自己的時段）、小寶（自己的時段）"},
      {"the one at the screen first", std::vector{away(3, SMALL, "小寶"), C},
       "大寶（自己的時段）、小寶（自己的時段）"},
      {"the parent and two children",
       std::vector{P, away(2, CHILD, "大寶"), away(3, SMALL, "小寶")},
       "媽媽（不限制；大寶、小寶 也登入著，照他們的時段）"},
      {"one account in two sessions", std::vector{C, away(7, CHILD, "大寶")}, "大寶（自己的時段）"},
      {"nobody", std::vector<SessionUser>{}, "沒有人登入（照一般時段）"},
      {"sessions unread", std::nullopt, "讀不到誰登入著（照最嚴的時段）", true},
  };
  const pl::Config cfg = family();
  for (const Case& c : cases) {
    const std::vector<StatusRow> rows = _status_rows(cfg, healthy(c.who), monday(12, 0));
    // The who row makes seven where a config without accounts has six. The assertion also guards
    // the indexing below.
    ASSERT_EQ(rows.size(), 7u) << c.name;
    EXPECT_EQ(rows[3].title, "現在誰在用") << c.name;  // after the network's row
    EXPECT_EQ(rows[3].detail, c.detail) << c.name;
    EXPECT_EQ(rows[3].symbol, c.warning ? "⚠" : "✔") << c.name;
    EXPECT_EQ(rows[3].colour, c.warning ? deck::WARN : deck::GREEN) << c.name;
  }
  // The child's own record is intact here, yet the unreadable section text outweighs it.
  const StatusRow row = _status_rows(unread, healthy(std::vector{C}), monday(12, 0))[3];
  EXPECT_EQ(row,
            (StatusRow{"⚠", deck::WARN, "現在誰在用", "大寶（讀不到他的設定，照最嚴的時段）"}));
  // Without accounts in use nobody is named: the rows stand as they always have.
  const std::vector<StatusRow> plain = _status_rows(pl::default_cfg(), healthy(std::vector{C}));
  EXPECT_EQ(plain.size(), 6u);
  EXPECT_EQ(row_titled(plain, "現在誰在用"), nullptr);
}

TEST(AccountStatus, TheVerdictAndTheNetworkRowGoByWhoIsSignedIn) {
  struct Case {
    const char* name;
    double now;
    std::optional<std::vector<SessionUser>> who;
    bool rule;
    std::string verdict, network;
  };
  // A free account does not lift another's limits: at 23:00 大寶, whose slot ended at 22:00, keeps
  // the computer cut off behind the parent. With sessions unread the strictest rules win: at 16:30
  // the general week (from 16:00) and 大寶 (from 8:00) would allow, but 小寶 starts at 17:00, so the
  // verdict blocks until then.
  const std::vector<Case> cases = {
      {"the free parent while the general week blocks", monday(9, 0), std::vector{P}, false,
       "🟢 現在是不限制的帳號在用，可以上網（登出後照時段管理）",
       "可以上網"},
      {"a child behind the parent", monday(23, 0), std::vector{P, away(2, CHILD, "大寶")}, true,
       "🔴 大寶 現在是不能上網的時段（明天 8:00 恢復上網）", "已斷網"},
      {"the general week for nobody", monday(9, 0), std::vector<SessionUser>{}, true,
       "🔴 現在是不能上網的時段（今天 16:00 恢復上網）", "已斷網"},
      {"sessions unread: the strictest rule", monday(16, 30), std::nullopt, true,
       "🔴 小寶 現在是不能上網的時段（今天 17:00 恢復上網）", "已斷網"},
      {"the rule not yet following", monday(9, 0), std::vector{P}, true,
       "🟢 現在是不限制的帳號在用，可以上網（登出後照時段管理）",
       "幾秒內會跟上"},
  };
  const pl::Config cfg = family();
  for (const Case& c : cases) {
    StatusSnapshot s = healthy(c.who);
    // The rule's actual state is set apart from the verdict so that the two can disagree: in the
    // last case access is allowed while the rule is still on, and the network row says it will
    // catch up.
    s.rule = c.rule;
    const PanelView v = panel_view(cfg, s, c.now, 0, {});
    EXPECT_EQ(v.verdict.text, c.verdict) << c.name;
    EXPECT_EQ(row_titled(v.rows, "網路狀態")->detail, c.network) << c.name;
    EXPECT_EQ(v.note, std::nullopt) << c.name;
  }
}

// A block for a while that ends in the free parent's turn leaves nothing to follow it.
TEST(AccountStatus, TheLineUnderABlockForAWhileGoesByWhoIsSignedIn) {
  pl::Config cfg = family();
  // Ends at 9:30, half an hour after the reading. The free parent can go online then, but 小寶 has
  // to wait for 17:00, which is what the note adds.
  cfg.override = pl::Override{"block", monday(9, 30)};
  const auto note = [&](std::vector<SessionUser> who) {
    return panel_view(cfg, healthy(std::move(who)), monday(9, 0), 0, {}).note;
  };
  EXPECT_EQ(note({P}), std::nullopt);
  EXPECT_EQ(note({away(1, PARENT, "媽媽"), S}),
            (VerdictNote{"到時候照時段仍不能上網，今天 17:00 才可以", false}));
}

TEST(AccountStatus, AdministratorsNotSetFreeAreFlaggedByName) {
  pl::Config cfg = family();
  StatusSnapshot s = healthy(std::vector{P});
  // The last field marks an administrator. 媽媽 is one too but is free, so only 大寶 and 阿公 are
  // flagged.
  s.accounts = std::vector<pl::os::LocalAccount>{
      {PARENT, "mom", "媽媽", true},
      {CHILD, "kid", "大寶", true},
      {SMALL, "small", "小寶", false},
      {PLAIN, "grandpa", "阿公", true},
  };
  // The parent's panel lists the other administrators by the system's names.
  s.other_admins = {"PC\\KID", "PC\\grandpa", "PC\\helper"};
  // KID matches the login name kid without regard to case or the computer's prefix. Matched
  // accounts leave the shared list and get a line of their own; helper matches none of the listed
  // accounts and stays.
  const std::string env = row_titled(_status_rows(cfg, s, monday(12, 0)), "管控環境")->detail;
  EXPECT_EQ(env,
            "這些帳號也是系統管理員，能把管控全部關掉：PC\\helper\n"
            "大寶 的帳號是系統管理員：用它可以把管理關掉\n"
            "阿公 的帳號是系統管理員：用它可以把管理關掉");
  // Without accounts in use the line stays as it always was.
  EXPECT_EQ(row_titled(_status_rows(pl::default_cfg(), s, monday(12, 0)), "管控環境")->detail,
            "這些帳號也是系統管理員，能把管控全部關掉：PC\\KID、PC\\grandpa、PC\\helper");
  // Once set free, neither account is flagged, though s.accounts still marks both as
  // administrators.
  cfg.accounts.rules[CHILD] = {.name = "大寶", .kind = pl::AccountKind::free};
  cfg.accounts.rules[PLAIN] = {.name = "阿公", .kind = pl::AccountKind::free};
  s.other_admins = {"PC\\helper"};
  EXPECT_EQ(row_titled(_status_rows(cfg, s, monday(12, 0)), "管控環境")->detail,
            "這些帳號也是系統管理員，能把管控全部關掉：PC\\helper");
}

TEST(AccountStatus, AnAccountLeftSignedInThatKeepsTheInternetShutIsOfferedASignOut) {
  struct Case {
    const char* name;
    double now;
    std::vector<SessionUser> who;
    std::optional<std::uint32_t> session;  // the one offered
    std::string whose;
  };
  // An offer needs someone at the screen whose own rules allow the internet, and another, switched
  // away, whose rules forbid it now. At 23:00 the parent may and 大寶 may not, so session 2 is
  // offered; with 大寶 at the screen, signing another out would not help. Of two candidates the
  // first by name wins, whatever the order of the sessions.
  const std::vector<Case> cases = {
      {"a child's slot over behind the parent",
       monday(23, 0),
       {P, away(2, CHILD, "大寶")},
       2,
       "大寶"},
      {"a child whose rules allow", monday(12, 0), {P, away(2, CHILD, "大寶")}, std::nullopt, ""},
      {"the parent behind a child", monday(23, 0), {away(1, PARENT, "媽媽"), C}, std::nullopt, ""},
      {"the one at the screen is blocked too",
       monday(23, 0),
       {C, away(3, SMALL, "小寶")},
       std::nullopt,
       ""},
      {"two behind: the first by name",
       monday(23, 0),
       {P, away(3, SMALL, "小寶"), away(2, CHILD, "大寶")},
       2,
       "大寶"},
      {"the general week behind the parent", monday(9, 0), {P, away(4, PLAIN, "阿公")}, 4, "阿公"},
      {"nobody at the screen",
       monday(23, 0),
       {away(1, PARENT, "媽媽"), away(2, CHILD, "大寶")},
       std::nullopt,
       ""},
  };
  const pl::Config cfg = family();
  for (const Case& c : cases) {
    const std::optional<SignOutOffer> offer = sign_out_offer(cfg, healthy(c.who), c.now);
    const std::optional<SignOutOffer> want =
        c.session ? std::optional(SignOutOffer{
                        *c.session, c.whose, c.whose + " 還登入著（切換使用者）：要上網請先登出他"})
                  : std::nullopt;
    EXPECT_EQ(offer, want) << c.name;
    EXPECT_EQ(panel_view(cfg, healthy(c.who), c.now, 0, {}).sign_out, want) << c.name;
  }
  const std::vector<SessionUser> behind{P, away(2, CHILD, "大寶")};
  // A block for the whole computer is not the child's doing; nor is anything without accounts,
  // or while the sessions cannot be read.
  pl::Config blocked = cfg;
  blocked.override = pl::Override{"block", 0};
  EXPECT_EQ(sign_out_offer(blocked, healthy(behind), monday(23, 0)), std::nullopt);
  pl::Config plain = pl::default_cfg();
  plain.enabled = true;
  EXPECT_EQ(sign_out_offer(plain, healthy(behind), monday(23, 0)), std::nullopt);
  EXPECT_EQ(sign_out_offer(cfg, healthy(std::nullopt), monday(23, 0)), std::nullopt);
  EXPECT_EQ(sign_out_offer(cfg, std::nullopt, monday(23, 0)), std::nullopt);
}

TEST(AccountStatus, TheOverridesAreSaidToHoldForEveryAccount) {
  EXPECT_EQ(panel_view(family(), healthy(std::vector{P}), monday(12, 0), 0, {}).overrides_scope,
            "對這台電腦的所有帳號");
  EXPECT_EQ(
      panel_view(pl::default_cfg(), healthy(std::vector{P}), monday(12, 0), 0, {}).overrides_scope,
      "");
}

TEST(AccountStatus, TodaysUseAndTheChartFollowTheChosenAccount) {
  const double now = monday(12, 0);
  pl::Config cfg = family();
  // The general limit today is 120 plus 15 extra, which is 135 minutes or 2 hours 15. 大寶 has a
  // separate limit of 60, to which the general extra adds nothing.
  cfg.daily_minutes.fill(120);
  cfg.extra = pl::Extra{date_of(now), 15};
  struct Case {
    const char* name;
    std::optional<std::string> chosen;
    double child_used;  // minutes today
    std::optional<pl::Extra> child_extra;
    StatusRow today;
    std::optional<double> today_limit;  // the chart's limit for today
    double today_bar;
  };
  const StatusRow general{"✔", deck::GREEN, "今天上網",
                          "一般時段：已用 20 分／最多 2 小時 15 分（今天多給 15 分）"};
  // Extra counts only on its own date: 60 plus 30 given today is 90, so 70 used is still within,
  // while 30 given yesterday leaves 60 and the time is used up. In that case the row caps the use
  // at the limit, 1 hour, but the chart's bar still shows 70. 阿公 goes by the general week, so the
  // general use and limit are shown.
  const std::vector<Case> cases = {
      {"the general week", std::nullopt, 40, std::nullopt, general, 135, 20},
      {"a child's own",
       CHILD,
       40,
       std::nullopt,
       {"✔", deck::GREEN, "今天上網", "大寶：已用 40 分／最多 1 小時"},
       60,
       40},
      {"a child given extra today",
       CHILD,
       70,
       pl::Extra{date_of(now), 30},
       {"✔", deck::GREEN, "今天上網",
        "大寶：已用 1 小時 10 分／最多 1 小時 30 分（今天多給 30 分）"},
       90,
       70},
      {"a child given extra yesterday",
       CHILD,
       70,
       pl::Extra{date_of(now) - 1, 30},
       {"✘", deck::ERR, "今天上網", "大寶：已用 1 小時／最多 1 小時（今天的時間用完了）"},
       60,
       70},
      {"a child without a limit",
       SMALL,
       40,
       std::nullopt,
       {"✔", deck::GREEN, "今天上網", "小寶：沒有限制（已用 0 分）"},
       std::nullopt,
       0},
      {"an account that follows the general week", PLAIN, 40, std::nullopt, general, 135, 20},
      {"the free parent",
       PARENT,
       40,
       std::nullopt,
       {"－", deck::TEXT_FAINT, "今天上網", "媽媽 不限制，不計時"},
       std::nullopt,
       0},
  };
  for (const Case& c : cases) {
    pl::Config shown = cfg;
    shown.accounts.rules[CHILD].extra = c.child_extra;
    StatusSnapshot s = healthy(std::vector{P});
    // Usage is kept in seconds per date, hence the times 60; rows and bars show minutes. 大寶 has an
    // entry in every case, so use taken from the wrong account would show as a wrong number.
    s.usage.general = pl::Usage{{{date_of(now), 20 * 60}}};
    s.usage.accounts[CHILD] = pl::Usage{{{date_of(now), c.child_used * 60}}};
    const PanelView v = panel_view(shown, s, now, 0, {}, c.chosen);
    EXPECT_EQ(*row_titled(v.rows, "今天上網"), c.today) << c.name;
    // The last bar is today. The size is asserted first because back() on an empty vector is
    // undefined.
    ASSERT_EQ(v.chart.bars.size(), 7u) << c.name;
    EXPECT_EQ(v.chart.bars.back().limit, c.today_limit) << c.name;
    EXPECT_EQ(v.chart.bars.back().value, c.today_bar) << c.name;
    EXPECT_EQ(v.chart.empty_text, c.chosen == PARENT  ? "不限制的帳號不計時"
                                  : c.chosen == SMALL ? "還沒有紀錄"
                                                      : "")
        << c.name;
  }
}

TEST(AccountStatus, ExtraMinutesWithoutAccountsAreToldWithoutANameAndUseTheirDay) {
  const double now = monday(17, 0);
  pl::Config cfg = pl::default_cfg();
  cfg.enabled = true;
  // 90 plus 30 extra is 120 minutes. With 100 used, 20 remain, so the verdict puts the cut at
  // 17:20, before the slot ends at 21:00. At 120 used nothing remains and the row turns to the
  // error mark.
  cfg.daily_minutes.fill(90);
  cfg.extra = pl::Extra{date_of(now), 30};
  StatusSnapshot s = healthy(std::vector{P});
  s.usage.general = pl::Usage{{{date_of(now), 100 * 60}}};
  const PanelView v = panel_view(cfg, s, now, 0, {});
  EXPECT_EQ(row_titled(v.rows, "今天上網")->detail,
            "已用 1 小時 40 分／最多 2 小時（今天多給 30 分）");
  EXPECT_EQ(v.chart.bars.back().limit, 120);
  EXPECT_EQ(v.verdict.text,
            "🟢 現在可以上網，今天還剩 20 分（今天 17:20 開始斷網）");
  s.usage.general = pl::Usage{{{date_of(now), 120 * 60}}};
  const StatusRow used_up = *row_titled(panel_view(cfg, s, now, 0, {}).rows, "今天上網");
  EXPECT_EQ(used_up, (StatusRow{"✘", deck::ERR, "今天上網",
                                "已用 2 小時／最多 2 小時（今天多給 30 分）（今天的時間用完了）"}));
}

TEST(ExtraToday, GoesToTheChosenRulesForTodayOnly) {
  const double now = monday(12, 0);
  const std::int64_t today = date_of(now);
  pl::Config cfg = family();
  // A refusal gives the reason why no minutes can be added: no daily limit to extend, a free
  // account, an unreadable record, or a limit that already fills the day.
  EXPECT_EQ(extra_today(cfg, std::nullopt, now),
            (ExtraToday{.name = "一般時段", .refusal = "今天沒有設定每天最多，不用多給"}));
  EXPECT_EQ(extra_today(cfg, PARENT, now).refusal, "媽媽 不限制，不用多給");
  EXPECT_EQ(extra_today(cfg, SMALL, now).refusal, "今天沒有設定每天最多，不用多給");
  EXPECT_EQ(extra_today(cfg, CHILD, now), (ExtraToday{.sid = CHILD, .name = "大寶", .limit = 60}));

  // Grants of the same day add up: 30 and 20 make 50, and the limit becomes 60 plus 50, 110. They
  // stay in the child's record, so cfg.extra is untouched.
  give_extra(cfg, CHILD, now, 30);
  give_extra(cfg, CHILD, now, 20);  // what was given today grows
  EXPECT_EQ(cfg.accounts.rules[CHILD].extra, (pl::Extra{today, 50}));
  EXPECT_EQ(cfg.extra, std::nullopt);
  EXPECT_EQ(extra_today(cfg, CHILD, now),
            (ExtraToday{.sid = CHILD, .name = "大寶", .limit = 110, .given = 50}));
  // 100 minutes used are over the plain limit of 60 but under 110, and noon lies in the 8:00 to
  // 22:00 slot, so access is allowed only because decide counts the extra too.
  EXPECT_EQ(pl::decide(cfg, now, pl::RuleUse{.accounts = {{CHILD, {{{today, 100 * 60}}}}}},
                       std::vector<pl::SignedIn>{{CHILD, "大寶"}})
                .decision,
            (pl::Decision{false, pl::Reason::schedule_allow}));

  // Yesterday's minutes count nothing and give way.
  cfg.accounts.rules[CHILD].extra = pl::Extra{today - 1, 40};
  EXPECT_EQ(extra_today(cfg, CHILD, now).given, 0);
  // The outdated 40 is replaced, not added to: the result is 10, not 50.
  give_extra(cfg, CHILD, now, 10);
  EXPECT_EQ(cfg.accounts.rules[CHILD].extra, (pl::Extra{today, 10}));

  // An account that follows the general week gives to it, and a whole day is the most.
  cfg.daily_minutes.fill(90);
  // No sid is set for 阿公 because the general week will receive the minutes; passing general.sid on
  // to give_extra is what directs them there.
  const ExtraToday general = extra_today(cfg, PLAIN, now);
  EXPECT_EQ(general, (ExtraToday{.name = "一般時段", .limit = 90}));
  // A day has 1440 minutes and 90 are already allowed, which leaves 1350. Giving them all brings
  // the limit to 1440, so the next request is refused.
  EXPECT_EQ(extra_room(general), 1350);
  give_extra(cfg, general.sid, now, 1350);
  EXPECT_EQ(cfg.extra, (pl::Extra{today, 1350}));
  EXPECT_EQ(extra_today(cfg, std::nullopt, now).refusal, "今天最多已經是一整天，不用多給");

  pl::Config unread = family();
  unread.accounts.rules[CHILD].kind = pl::AccountKind::unreadable;
  EXPECT_EQ(extra_today(unread, CHILD, now).refusal, "讀不到 大寶 的設定，不能多給");
}

// The reading asks the seam who is signed in and which accounts the computer has; sessions
// that cannot be read are never taken for nobody.
TEST(AccountStatus, TheReadingTakesTheSessionsAndTheAccountsFromTheSeam) {
  pl::test::TempProgramData data;
  pl::FakeRun fake;
  pl::MemorySeams memory;
  memory.accounts = {{PARENT, "mom", "媽媽", true}, {CHILD, "kid", "大寶", false}};
  memory.sessions = std::vector{P, away(2, CHILD, "大寶")};
  // The seams read memory when they are called: the sessions changed further down are seen without
  // building the seams again, so memory has to outlive them.
  pl::Seams seams = memory.seams();
  StatusSnapshot s = read_status(std::ref(fake), seams, {});
  EXPECT_EQ(s.accounts, memory.accounts);
  EXPECT_EQ(s.signed_in, memory.sessions);

  memory.sessions = std::nullopt;
  seams.accounts.list = []() -> std::vector<pl::os::LocalAccount> {
    throw std::runtime_error("拒絕存取。");
  };
  // A list function that throws leaves accounts empty instead of ending the reading, and
  // unreadable sessions stay nullopt, which the panel answers with the strictest rules.
  s = read_status(std::ref(fake), seams, {});
  EXPECT_EQ(s.signed_in, std::nullopt);
  EXPECT_EQ(s.accounts, std::nullopt);
  seams.accounts.signed_in = []() -> std::optional<std::vector<SessionUser>> {
    throw std::runtime_error("拒絕存取。");
  };
  // An exception from signed_in comes out the same as sessions reported unreadable.
  EXPECT_EQ(read_status(std::ref(fake), seams, {}).signed_in, std::nullopt);
}

}  // namespace account_status
}  // namespace
}  // namespace pelarin
