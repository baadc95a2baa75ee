/*
 * Decides whether the internet is blocked and for what reason, for a single rule and for the
 * accounts signed in. Both paths ask machine_decision before any schedule, so switched-off
 * management or an override in force wins. The account path hands each rule's decision to
 * decide_for as a callback, which lets the status sentence put the same choice to minutes ahead.
 * The lookups at the end find the rules, the use and the name that belong to one account. Nothing
 * is kept between calls.
 */
#include "pl_core/policy/decision.h"

#include <algorithm>

namespace pl {

namespace {

// Each reason's code (the heartbeat's, the configuration's words for it) and its words in
// the event log's state line.
struct ReasonTexts {
  Reason reason;
  std::string_view code, words;
};
// A reason without a row here would read as the first row, "off", so a new enumerator needs its
// own.
constexpr ReasonTexts REASONS[] = {
    {Reason::off, "off", "管理停用"},
    {Reason::manual_block, "manual_block", "手動斷網"},
    {Reason::temp_allow, "temp_allow", "暫時開放"},
    {Reason::free_account, "free_account", "家長的帳號在用"},
    {Reason::schedule_allow, "schedule_allow", "時段內"},
    {Reason::schedule_block, "schedule_block", "時段外"},
    {Reason::allowance_used, "allowance_used", "今天的時間用完"},
};

const ReasonTexts& texts_of(Reason r) {
  for (const ReasonTexts& t : REASONS)
    if (t.reason == r) return t;
  return REASONS[0];
}

}  // namespace

std::string_view reason_code(Reason r) {
  return texts_of(r).code;
}

std::string_view reason_words(Reason r) {
  return texts_of(r).words;
}

bool in_slots(const Config& cfg, const std::tm& local) {
  return in_day(cfg, wall_minute(local));
}

// Empty use counts as zero seconds, so a limit of 90 minutes does not run out here, while a limit
// of 0 still blocks because 0 >= 0 * 60.
Decision decide(const Config& cfg, double now) {
  return decide(cfg, now, Usage{});
}

Decision decide(const Config& cfg, double now, const Usage& use) {
  return decide_with(
      cfg, now, [&] { return wall_minute(local_time(now, zone_of(cfg))); },
      [&](std::int64_t date) { return use.on(date); });
}

TodayUse today_use(const Config& cfg, double now, const Usage& use) {
  const WallMinute w = wall_minute(local_time(now, zone_of(cfg)));
  return {limit_on(cfg.daily_minutes, cfg.extra, w), use.on(w.date)};
}

namespace {

// Of two blocking decisions, the one shown: the first in the order of the reasons, then by
// the account's name.
// Pointing into the configuration or the sessions, so that no text is copied until the end.
struct Blocker {
  Decision decision;
  const std::string* sid;  // none: the general week
  std::string_view name;
};

// The enumerators' declaration order is the priority, so reordering Reason changes which account
// is named: schedule_block goes before allowance_used. On equal reason and name the general week
// comes first, then the smaller SID, so the order of the sessions does not matter.
bool shown_before(const Blocker& a, const Blocker& b) {
  if (a.decision.reason != b.decision.reason) return a.decision.reason < b.decision.reason;
  if (a.name != b.name) return a.name < b.name;
  return b.sid && (!a.sid || *a.sid < *b.sid);
}

AccountDecision shown_as(const Blocker& b) {
  return {b.decision, b.sid ? std::optional(*b.sid) : std::nullopt};
}

// Every rule that limits, together: the general week and every account's own.
Blocker strictest(const Config& cfg, const RuleAt& rule) {
  std::optional<Blocker> first;
  const auto consider = [&](Decision d, const std::string* sid, std::string_view name) {
    const Blocker b{d, sid, name};
    if (d.block && (!first || shown_before(b, *first))) first = b;
  };
  consider(rule(nullptr, nullptr), nullptr, {});
  for (const auto& [sid, rules] : cfg.accounts.rules)
    if (rules.kind == AccountKind::own) consider(rule(&sid, &rules), &sid, rules.name);
  return first.value_or(Blocker{{false, Reason::schedule_allow}, nullptr, {}});
}

}  // namespace

AccountDecision decide_for(const Config& cfg, const Sessions& who, const RuleAt& rule) {
  if (!who) return shown_as(strictest(cfg, rule));
  // Leaving here on an empty list also guarantees that the loop below fills at least one of its
  // three slots, which the last dereference needs.
  if (who->empty()) return {rule(nullptr, nullptr)};

  const bool all_unread = !cfg.accounts.unread.empty();
  std::optional<Blocker> blocker, allower, free;
  for (const SignedIn& s : *who) {
    const AccountRules* rules = all_unread ? nullptr : cfg.accounts.find(s.sid);
    // An account without a record counts as own with rules null, which sends it to the general
    // week below.
    const AccountKind kind = all_unread ? AccountKind::unreadable
                             : rules    ? rules->kind
                                        : AccountKind::own;
    // For an unreadable record only the strictest decision is taken over; the SID and the name
    // stay those of the account signed in, not of the rule that blocked.
    const Blocker here{kind == AccountKind::free         ? Decision{false, Reason::free_account}
                       : kind == AccountKind::unreadable ? strictest(cfg, rule).decision
                       : rules                           ? rule(&s.sid, rules)
                                                         : rule(nullptr, nullptr),
                       &s.sid, s.name};
    std::optional<Blocker>& kept = here.decision.block                            ? blocker
                                   : here.decision.reason == Reason::free_account ? free
                                                                                  : allower;
    if (!kept || shown_before(here, *kept)) kept = here;
  }
  return shown_as(blocker ? *blocker : allower ? *allower : *free);
}

Sessions sessions_of(const std::optional<std::vector<os::SessionUser>>& users) {
  if (!users) return std::nullopt;
  std::vector<SignedIn> who;
  // An account with two sessions is kept under the name of the first.
  for (const os::SessionUser& u : *users)
    if (std::ranges::none_of(who, [&](const SignedIn& s) { return s.sid == u.sid; }))
      who.push_back({u.sid, u.name});
  return who;
}

AccountDecision decide(const Config& cfg, double now, const RuleUse& use, const Sessions& who) {
  if (const std::optional<Decision> machine = machine_decision(cfg, now)) return {*machine};
  const WallMinute w = wall_minute(local_time(now, zone_of(cfg)));
  return decide_for(cfg, who, [&](const std::string* sid, const AccountRules* rules) {
    if (!rules)
      return schedule_decision(cfg.week, cfg.daily_minutes, cfg.extra, w,
                               [&](std::int64_t date) { return use.general.on(date); });
    // With rules set, sid must be set too. An account with no counted use starts from 0 seconds,
    // not from the general use.
    const auto it = use.accounts.find(*sid);
    return schedule_decision(
        rules->week, rules->daily_minutes, rules->extra, w,
        [&](std::int64_t date) { return it == use.accounts.end() ? 0.0 : it->second.on(date); });
  });
}

const AccountRules* own_rules(const Config& cfg, const std::string& sid) {
  const AccountRules* rules = cfg.accounts.find(sid);
  return rules && rules->kind == AccountKind::own ? rules : nullptr;
}

// Works on a full copy, so the override and the other settings still apply to the view.
Config rules_of(const Config& cfg, const std::optional<std::string>& sid) {
  Config view = cfg;
  if (const AccountRules* own = sid ? own_rules(cfg, *sid) : nullptr) {
    view.week = own->week;
    view.daily_minutes = own->daily_minutes;
    view.extra = own->extra;
  }
  return view;
}

std::string account_name(const Config& cfg, const Sessions& who, const std::string& sid) {
  if (who)
    for (const SignedIn& s : *who)
      if (s.sid == sid && !s.name.empty()) return s.name;
  const AccountRules* rules = cfg.accounts.find(sid);
  return !rules || rules->name.empty() ? sid : rules->name;
}

// Falls back to the general week in the same cases as rules_of, so that a limit is compared with
// the use of its own rule.
Usage use_of(const RuleUse& use, const Config& cfg, const std::optional<std::string>& sid) {
  if (!sid || !own_rules(cfg, *sid)) return use.general;
  const auto it = use.accounts.find(*sid);
  return it == use.accounts.end() ? Usage{} : it->second;
}

}  // namespace pl
