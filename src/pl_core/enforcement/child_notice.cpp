#include "pl_core/enforcement/child_notice.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pl_core/policy/sentence.h"

namespace pl {

namespace {

// A warning closer to the cutoff than this comes too late to save anything.
constexpr double TOO_LATE = 30;
constexpr std::array<int, 2> LEADS = {5, 1};  // minutes before the cutoff

// The cutoff's time as the status sentence words it, without "今天 " for today.
std::string cutoff_text(std::int64_t cutoff, double now, const os::TimeZone& zone) {
  constexpr std::string_view today = "今天 ";
  std::string text = when_text(double(cutoff), now, zone);
  if (text.starts_with(today)) text.erase(0, today.size());
  return text;
}

std::string warning_text(int minutes, const std::string& at, bool allowance) {
  const std::string ends = allowance ? "今天的上網時間就用完了" : "就要斷網了";
  if (minutes == 5) return "再 5 分鐘（" + at + "）" + ends + "，記得先存檔。";
  return "再 1 分鐘（" + at + "）" + ends + "。";
}

// For a session of another account than the one whose rules end the internet.
std::string whose_text(int minutes, const std::string& name) {
  return "再 " + std::to_string(minutes) + " 分鐘 " + name + " 的時間到，這台電腦會斷網。";
}

// The rules an account goes by: none for the general week's, its own SID for a week of its
// own or a record that cannot be read; nullopt for a free account, which is like no other.
std::optional<std::string> rules_key(const Config& cfg, const std::string& sid) {
  const AccountRules* rules = cfg.accounts.find(sid);
  if (!rules) return std::string();
  if (rules->kind == AccountKind::free) return std::nullopt;
  return sid;
}

// The accounts signed in that go by the same rules as `sid`.
std::set<std::string> same_rules(const Config& cfg, const Sessions& who, const std::string& sid) {
  const std::optional<std::string> key = rules_key(cfg, sid);
  std::set<std::string> same{sid};
  for (const SignedIn& s : who.value_or(std::vector<SignedIn>{}))
    if (key && rules_key(cfg, s.sid) == key) same.insert(s.sid);
  return same;
}

// A lead's warning is due while the time left still rounds up to its minutes.
bool due(int minutes, double left) {
  return left >= TOO_LATE && left <= minutes * 60.0 && left > (minutes - 1) * 60.0;
}

// The end of a day's minutes is foreseen afresh at every look, and a second either way is
// the same end: the counting and the wall clock tick apart.
constexpr std::int64_t SAME_CUTOFF = 60;

bool already_warned(const ChildTold& told, const Warning& w) {
  return std::ranges::any_of(told.warned, [&](const Warning& given) {
    return given.minutes == w.minutes && std::llabs(given.cutoff - w.cutoff) < SAME_CUTOFF;
  });
}

bool was_allowed(std::optional<Reason> r) {
  return r == Reason::schedule_allow || r == Reason::temp_allow || r == Reason::free_account;
}

}  // namespace

NoticeStep child_notice(const Config& cfg, double now, const ChildTold& before, const RuleUse& use,
                        const Sessions& who, const AccountOutlook& seen) {
  NoticeStep step{std::nullopt, before};
  ChildTold& told = step.told;
  std::erase_if(told.warned, [&](const Warning& w) { return double(w.cutoff) <= now; });
  const Decision& d = seen.decision.decision;
  const std::optional<Reason> was = std::exchange(told.reason, d.reason);

  if (d.reason == Reason::schedule_block || d.reason == Reason::allowance_used) {
    // Only when the internet has just gone off: not after a parent's block or at start.
    if (was_allowed(was))
      step.notice = ChildNotice{without_mark(verdict(cfg, now, use, who, seen).text), {}};
    return step;
  }
  if (d.block || d.reason == Reason::off) return step;

  const std::optional<Change>& cutoff = seen.next;
  if (!cutoff) return step;
  const double left = double(cutoff->at) - now;
  for (const int minutes : LEADS) {
    if (!due(minutes, left) || already_warned(told, {cutoff->at, minutes})) continue;
    told.warned.push_back({cutoff->at, minutes});
    step.notice = ChildNotice{warning_text(minutes, cutoff_text(cutoff->at, now, zone_of(cfg)),
                                           cutoff->to.reason == Reason::allowance_used),
                              "提醒孩子：" + std::to_string(minutes) + " 分鐘後斷網"};
    if (accounts_in_use(cfg) && seen.next_sid) {
      step.notice->others = whose_text(minutes, account_name(cfg, who, *seen.next_sid));
      step.notice->own = same_rules(cfg, who, *seen.next_sid);
    }
    break;
  }
  return step;
}

}  // namespace pl
