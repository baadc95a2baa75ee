/*
 * Looks ahead for the next moment at which the internet closes or opens, and words the present
 * state and that moment for the parent. next_flip scans for one rule; AccountScan does the same
 * for several rules with their own use. Both assume that use goes on without a pause while the
 * schedule allows it. An outlook pairs the present decision with the next flip, and verdict turns
 * it into text. With accounts in use, verdict narrows the configuration to one account's rules and
 * leaves the wording to the single-rule form.
 */
#include "pl_core/policy/sentence.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <utility>
#include <vector>

#include "pl_core/local_time.h"
#include "pl_core/policy/day_text.h"

namespace pl {

namespace {

// Eight days make 11520 steps. The week repeats after seven, but extra minutes given for today can
// put off a flip until later on the same weekday next week.
constexpr int SCAN_MINUTES = 8 * 24 * 60;

std::int64_t local_day_number(const std::tm& t) {
  return days_from_civil(t.tm_year + 1900LL, t.tm_mon + 1, t.tm_mday);
}

std::string clock_text(const std::tm& t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d:%02d", t.tm_hour, t.tm_min);
  return buf;
}

}  // namespace

std::optional<std::int64_t> next_change(const Config& cfg, double now) {
  return next_change(cfg, now, Usage{});
}

std::optional<std::int64_t> next_change(const Config& cfg, double now, const Usage& use) {
  const std::optional<Change> flip = next_flip(cfg, now, use);
  return flip ? std::optional(flip->at) : std::nullopt;
}

// Steps over whole minutes, where slots begin and end, and looks inside a minute only for the
// day's limit running out. The result is a change of block; a change of reason alone, such as
// temp_allow to schedule_allow, is passed over.
std::optional<Change> next_flip(const Config& cfg, double now, const Usage& use) {
  const std::int64_t whole = clamp_seconds(now);
  // The first whole minute strictly after now: both 120 and 125 seconds give 180.
  const std::int64_t start = (whole / 60 + 1) * 60;  // whole is positive
  const os::TimeZone zone = zone_of(cfg);
  LocalMinutes clock(zone);
  // The use of the date being scanned, grown by every allowed stretch of it.
  WallMinute wall = wall_minute(local_time(now, zone));
  double used = use.on(wall.date);
  // Reads wall and used as they stand at the call, so both must be brought up to t first. The date
  // asked for can be ignored because used belongs to the date being scanned.
  const auto decision_at = [&](double t) {
    return decide_with(
        cfg, t, [&] { return wall; }, [&](std::int64_t) { return used; });
  };
  Decision was = decision_at(now);
  const bool current = was.block;
  double from = now;
  for (int i = 0; i < SCAN_MINUTES; ++i) {
    const std::int64_t t = start + std::int64_t(i) * 60;
    // Time under a temporary opening has another reason and so adds nothing to the use.
    if (was.reason == Reason::schedule_allow) {
      // Within this stretch the day's minutes may run out.
      if (const std::optional<int> limit = limit_on(cfg.daily_minutes, cfg.extra, wall)) {
        // With a limit of 90 minutes and 5370 seconds used, 30 are left, so a step from 12:00:00
        // to 12:01:00 ends at 12:00:30. When exactly the step is left, the decision at t settles
        // it, and at midnight the new date's count applies instead.
        const double left = *limit * 60.0 - used;
        if (left < double(t) - from)
          return Change{std::int64_t(std::ceil(from + left)), {true, Reason::allowance_used}};
      }
      used += double(t) - from;
    }
    const WallMinute next = clock.at(t);
    // A new date starts from its own count; this has to come before the decision at t.
    if (next.date != wall.date) used = use.on(next.date);
    wall = next;
    was = decision_at(double(t));
    if (was.block != current) return Change{t, was};
    from = double(t);
  }
  return std::nullopt;
}

namespace {

// One rule's decision along the scan, its use growing by every stretch it allows.
struct Track {
  const AccountRules* rules;  // none: the general week
  // These references and the pointers beside them lead into the configuration and the counted use,
  // which must outlive the track.
  const Week& week;
  const DailyLimits& limits;
  const std::optional<Extra>& extra;
  const Usage* use;  // none: nothing counted yet
  double used = 0;   // on the date being scanned

  Decision at(WallMinute w) const {
    return schedule_decision(week, limits, extra, w, [&](std::int64_t) { return used; });
  }
};

std::vector<Track> tracks_of(const Config& cfg, const RuleUse& use) {
  std::vector<Track> tracks{{nullptr, cfg.week, cfg.daily_minutes, cfg.extra, &use.general}};
  for (const auto& [sid, rules] : cfg.accounts.rules) {
    if (rules.kind != AccountKind::own) continue;
    const auto it = use.accounts.find(sid);
    // The record's address is the key by which AccountScan::track finds this entry again, so the
    // scan and decide_for must work on the same configuration object.
    tracks.push_back({&rules, rules.week, rules.daily_minutes, rules.extra,
                      it == use.accounts.end() ? nullptr : &it->second});
  }
  return tracks;
}

// The minute-by-minute scan of next_flip, for the computer as a whole: every rule counts its
// own use, and the choice among who is signed in is made afresh at each step.
class AccountScan {
 public:
  AccountScan(const Config& cfg, const RuleUse& use, const Sessions& who, double now)
      : cfg_(cfg), who_(who), tracks_(tracks_of(cfg, use)), clock_(zone_of(cfg)) {
    wall_ = wall_minute(local_time(now, zone_of(cfg)));
    enter(wall_.date);
  }

  // t matters to the override only; the schedules are judged at wall_, so step(t) has to come
  // before at(t).
  AccountDecision at(double t) const {
    if (const std::optional<Decision> machine = machine_decision(cfg_, t)) return {*machine};
    return decide_for(cfg_, who_, [&](const std::string*, const AccountRules* rules) {
      return track(rules).at(wall_);
    });
  }

  // The first moment within [from, t) at which a rule's minutes run out and the computer's
  // block changes with it. Use grows only while the schedules keep the internet open, and
  // then for every rule that allows.
  std::optional<std::pair<std::int64_t, AccountDecision>> run(double from, std::int64_t t,
                                                              bool blocked) {
    // While the computer is blocked, or an override or switched-off management decides, no rule's
    // use grows.
    if (blocked || machine_decision(cfg_, from)) return std::nullopt;
    std::vector<std::pair<double, Track*>> ends;
    std::vector<Track*> growing;
    for (Track& r : tracks_) {
      if (r.at(wall_).reason != Reason::schedule_allow) continue;
      growing.push_back(&r);
      if (const std::optional<int> limit = limit_on(r.limits, r.extra, wall_)) {
        const double left = *limit * 60.0 - r.used;
        if (left < double(t) - from) ends.emplace_back(from + left, &r);
      }
    }
    // Earliest first, because each rule that runs out stays used up while the later ones are
    // tried.
    std::ranges::sort(ends, {}, &std::pair<double, Track*>::first);
    for (const auto& [when, r] : ends) {
      // Set to the limit itself rather than added up, so that rounding cannot leave the use just
      // short of it.
      r->used = limit_on(r->limits, r->extra, wall_).value_or(0) * 60.0;
      const AccountDecision then = at(when);
      // A rule can run out without closing the computer, for instance that of an account not
      // signed in; the scan then goes on.
      if (then.decision.block != blocked) return std::pair(std::int64_t(std::ceil(when)), then);
    }
    // Rules that ran out already stand at their limit; the others that allow are charged the whole
    // stretch.
    for (Track* r : growing)
      if (std::ranges::none_of(ends, [&](const auto& e) { return e.second == r; }))
        r->used += double(t) - from;
    return std::nullopt;
  }

  void step(std::int64_t t) {
    const WallMinute next = clock_.at(t);
    if (next.date != wall_.date) enter(next.date);
    wall_ = next;
  }

 private:
  // A null record matches the general week, which tracks_of puts first.
  const Track& track(const AccountRules* rules) const {
    for (const Track& r : tracks_)
      if (r.rules == rules) return r;
    return tracks_.front();
  }
  // Drops the use simulated for the old date and takes up what was counted for the new one.
  void enter(std::int64_t date) {
    for (Track& r : tracks_) r.used = r.use ? r.use->on(date) : 0;
  }

  const Config& cfg_;
  const Sessions& who_;
  std::vector<Track> tracks_;
  LocalMinutes clock_;
  WallMinute wall_{};
};

}  // namespace

AccountOutlook outlook(const Config& cfg, double now, const RuleUse& use, const Sessions& who) {
  // Without accounts only the general week decides, and its own scan is the quicker one.
  if (!accounts_in_use(cfg)) {
    const Outlook general = outlook(cfg, now, use.general);
    return {{general.decision}, general.next};
  }
  AccountScan scan(cfg, use, who, now);
  const AccountDecision was = scan.at(now);
  // Nothing of the schedule moves a computer whose users are all free of limits.
  if (was.decision.reason == Reason::free_account) return {was, std::nullopt};
  const std::int64_t start = (clamp_seconds(now) / 60 + 1) * 60;
  double from = now;
  for (int i = 0; i < SCAN_MINUTES; ++i) {
    const std::int64_t t = start + std::int64_t(i) * 60;
    // The stretch up to t is run before the step to t, since its use belongs to the minute and the
    // date being left.
    if (const auto end = scan.run(from, t, was.decision.block))
      return {was, Change{end->first, end->second.decision}, end->second.sid};
    scan.step(t);
    const AccountDecision then = scan.at(double(t));
    if (then.decision.block != was.decision.block) return {was, Change{t, then.decision}, then.sid};
    from = double(t);
  }
  return {was, std::nullopt};
}

std::string when_text(double ts, double now) {
  return when_text(ts, now, os::TimeZone{});
}

std::string when_text(double ts, double now, const os::TimeZone& zone) {
  const std::tm when = local_time(ts, zone);
  // Counts calendar days, not spans of 24 hours: from 23:59 to 00:01 is already tomorrow.
  const std::int64_t days = local_day_number(when) - local_day_number(local_time(now, zone));
  if (days == 0) return "今天 " + clock_text(when);
  if (days == 1) return "明天 " + clock_text(when);
  char buf[64];
  // tm_wday starts at Sunday and WEEKDAYS at Monday: Sunday's 0 becomes 6 and Monday's 1 becomes
  // 0.
  std::snprintf(buf, sizeof buf, "%d/%d（%s）", when.tm_mon + 1, when.tm_mday,
                WEEKDAYS[std::size_t((when.tm_wday + 6) % 7)].c_str());
  return buf + clock_text(when);
}

Verdict verdict(const Config& cfg, double now) {
  return verdict(cfg, now, Usage{});
}

namespace {

// Whole minutes left of a limit, rounded up: "還剩 1 分" until the last second.
int minutes_left(int limit, double used) {
  // With a limit of 90 minutes and 5341 seconds used, 59 seconds are left and 1 is returned; use
  // beyond the limit gives 0.
  return std::max(0, int(std::ceil((limit * 60.0 - used) / 60.0)));
}

}  // namespace

Outlook outlook(const Config& cfg, double now, const Usage& use) {
  return {decide(cfg, now, use), next_flip(cfg, now, use)};
}

Verdict verdict(const Config& cfg, double now, const Usage& use) {
  return verdict(cfg, now, use, outlook(cfg, now, use));
}

// seen must come from the same configuration, moment and use. The override is read without a check
// because manual_block and temp_allow arise only where one is set.
Verdict verdict(const Config& cfg, double now, const Usage& use, const Outlook& seen) {
  const Decision& d = seen.decision;
  if (d.reason == Reason::off) return {"管理沒有啟用：這台電腦隨時都能上網。", "off"};
  const os::TimeZone zone = zone_of(cfg);
  const auto when = [&](double ts) { return when_text(ts, now, zone); };

  if (d.reason == Reason::manual_block) {
    const double until = cfg.override->until;
    return {"🔴 手動斷網中" + (until != 0 ? "，" + when(until) + " 恢復照時段"
                                         : std::string("，要按「恢復照時段」才會再通")),
            "block"};
  }

  const std::optional<Change>& next = seen.next;
  const std::string tail =
      next ? "（" + when(double(next->at)) + " " + (d.block ? "恢復上網" : "開始斷網") + "）" : "";
  switch (d.reason) {
    case Reason::temp_allow: {
      const double until = cfg.override->until;
      // The end of the opening is named already, so the next flip is added only when it comes
      // later: with an end at 20:00, a flip at 21:00 is told and one at 20:00 is not.
      return {"🟢 暫時開放中，" + when(until) + " 結束" +
                  (next && double(next->at) > until ? tail : ""),
              "allow"};
    }
    case Reason::schedule_block:
      return {"🔴 現在是不能上網的時段" + tail, "block"};
    case Reason::allowance_used: {
      // A limit of 0 blocks with nothing used, so it is worded as a day without internet rather
      // than as minutes used up.
      const int limit = today_use(cfg, now, use).limit.value_or(0);
      return {(limit == 0 ? std::string("🔴 今天不開放上網")
                          : "🔴 今天能上網的 " + minutes_text(limit) + "已經用完") +
                  tail,
              "block"};
    }
    default: {
      const TodayUse today = today_use(cfg, now, use);
      return {
          "🟢 現在可以上網" +
              (today.limit ? "，今天還剩 " + minutes_text(minutes_left(*today.limit, today.used))
                           : "") +
              tail,
          "allow"};
    }
  }
}

Verdict verdict(const Config& cfg, double now, const RuleUse& use, const Sessions& who,
                const AccountOutlook& seen) {
  const AccountDecision& d = seen.decision;
  // Carries the whole computer's decision and flip, so the text below takes only its limit, use
  // and override from the account's view.
  const Outlook single{d.decision, seen.next};
  if (!accounts_in_use(cfg)) return verdict(cfg, now, use.general, single);
  if (d.decision.reason == Reason::free_account)
    return {"🟢 現在是不限制的帳號在用，可以上網（登出後照時段管理）",
            "allow"};
  // A block tells of the account that blocks; an open internet of the one whose rules end it
  // next, with what is left of its day.
  const std::optional<std::string>& shown = d.decision.block || !seen.next ? d.sid : seen.next_sid;
  Verdict v = verdict(rules_of(cfg, shown), now, use_of(use, cfg, shown), single);
  // An override concerns the whole computer and gets no name, even though next_sid may name an
  // account for the flip after it.
  const bool schedule = d.decision.reason == Reason::schedule_allow ||
                        d.decision.reason == Reason::schedule_block ||
                        d.decision.reason == Reason::allowance_used;
  if (!schedule || !shown) return v;
  // After the mark: "🔴 大寶 現在是不能上網的時段…".
  const std::size_t mark = v.text.find(' ');
  // The sentences for these three reasons begin with a mark and one blank, so the first blank
  // found is where the name goes in.
  v.text.insert(mark + 1, account_name(cfg, who, *shown) + " ");
  return v;
}

Verdict verdict(const Config& cfg, double now, const RuleUse& use, const Sessions& who) {
  return verdict(cfg, now, use, who, outlook(cfg, now, use, who));
}

// Removes one leading mark at most; a sentence without one, such as that for management off, comes
// back unchanged.
std::string without_mark(std::string_view sentence) {
  for (const std::string_view mark : {"🟢 ", "🔴 ", "✅ "})
    if (sentence.starts_with(mark)) return std::string(sentence.substr(mark.size()));
  return std::string(sentence);
}

}  // namespace pl
