#include "pl_core/enforcement/guard.h"

#include <chrono>
#include <ctime>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "pl_core/app_name.h"
#include "pl_core/enforcement/child_notice.h"
#include "pl_core/enforcement/clock_watch.h"
#include "pl_core/enforcement/event_log.h"
#include "pl_core/enforcement/firewall.h"
#include "pl_core/enforcement/zone_right.h"
#include "pl_core/error_text.h"
#include "pl_core/file_io.h"
#include "pl_core/local_time.h"
#include "pl_core/os/os.h"
#include "pl_core/paths.h"
#include "pl_core/policy/decision.h"
#include "pl_core/policy/sentence.h"
#include "pl_core/text_codec.h"
#include "pl_core/utf8.h"

namespace pl {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t REWRITE_EVERY = 30;

// A clock found earlier at start than the last heartbeat before it was set back while the
// guard did not run: with the computer off, in the firmware's settings.
constexpr double SET_BACK = 120;

void check_clock_at_start(double now) noexcept {
  try {
    const std::optional<Heartbeat> last = heartbeat().second;
    if (!last || last->ts - now <= SET_BACK) return;
    const char* minute = "%Y-%m-%d %H:%M";
    const os::TimeZone zone = log_zone();
    write_log("⚠ 開機時的時間比上次關機前還早：現在 " + log_stamp(now, minute, zone) +
              "，上次關機前 " + log_stamp(last->ts, minute, zone));
  } catch (...) {
    // Nothing to compare with is no reason not to enforce.
  }
}

void write_heartbeat(const Heartbeat& hb) {
  write_guard_file(heartbeat_path(), heartbeat_json(hb));
}

// The firewall's answer, or no belief at all when even asking failed.
std::optional<bool> ask_presence(const CommandRunner& run) noexcept {
  try {
    return rule_presence(run).present;
  } catch (...) {
    return std::nullopt;
  }
}

// A tick that could not learn whether the rule is there; it leaves the rule as it is, and
// the next tick asks again.
struct PresenceUnknown : Error {
  using Error::Error;
};

// What the guard keeps between ticks.
struct GuardState {
  std::optional<Reason> last_reason;
  std::optional<std::string> last_sid;  // the account whose rules decided at the last line
  std::uint64_t ticks = 0;
  std::optional<bool> have;  // believed presence of the rule; none: ask the firewall
  std::optional<ClockReading> clock;
  ChildTold told;  // what the child was told, so that nothing is said twice
  UsageMeter use;
  bool usage_unsaved = false;    // the last write failed, and was logged
  bool damage_told = false;      // config.json is damaged, and that was logged
  bool good_unkept = false;      // the last sound configuration could not be kept, and was logged
  std::set<std::string> doubts;  // what could not be read of who decides, as last logged
  NetworkClock net;
};

// Use is counted whenever management is on, for the daily limits and the parent's week.
// The file is picked up again after a restart; one that cannot be read starts afresh.
UsageMeter start_meter() {
  UsageRead got = read_usage();
  if (got.damaged) write_log("使用時間的紀錄 " + path_text(usage_path()) + " 讀不懂，從零開始記");
  return UsageMeter{.use = std::move(got.use)};
}

void keep_usage(GuardState& g, double mono, bool decision_changed) {
  if (!usage_due(g.use, mono, decision_changed)) return;
  try {
    save_usage(g.use.use);
    g.use.saved = mono;
    g.use.dirty = false;
    g.usage_unsaved = false;
  } catch (const Error& e) {
    // Counting goes on in memory; the next minute tries again, without a line each time.
    if (!std::exchange(g.usage_unsaved, true)) write_log(e.what());
  }
}

// The guard decides by the local time; whoever moves it is named in the event log.
void watch_clock(GuardState& g) noexcept {
  try {
    const ClockReading now = read_clock();
    if (g.clock)
      for (const std::string& notice : clock_notices(*g.clock, now)) write_log(notice);
    g.clock = now;
  } catch (...) {
    // A clock that cannot be read is no reason to stop enforcing.
  }
}

// Now and then, with the rule's rewrite: the right to change the time zone stays taken.
void keep_zone_right(const GuardState& g, const ZoneRights& rights) noexcept {
  if (g.ticks % REWRITE_EVERY != 0) return;
  try {
    if (retake_zone_right(rights)) write_log("⚠ 改時區的權限被加回一般帳號，已再收回");
  } catch (...) {
    // The policy store may be busy; the next check comes within five minutes.
  }
}

os::Delivery deliver(const Seams& s, const ChildNotice& notice) {
  try {
    return s.tell(
        APP_NAME, [&notice](std::string_view sid) { return notice.text_for(sid); },
        CHILD_MESSAGE_SECONDS);
  } catch (...) {
    return {false, error_text(std::current_exception())};
  }
}

// Before the firewall's commands, which may take minutes to time out: a warning is due now.
// What was said is noted before sending, so a failed message is never tried again.
void tell_child(GuardState& g, const Seams& s, const Config& cfg, double now, const Sessions& who,
                const AccountOutlook& seen) {
  NoticeStep step = child_notice(cfg, now, g.told, g.use.use, who, seen);
  g.told = std::move(step.told);
  if (!step.notice) return;
  const os::Delivery sent = deliver(s, *step.notice);
  if (step.notice->log)
    write_log(*step.notice->log + (sent.delivered ? "" : "（沒有送到：" + sent.failure + "）"));
}

// Whether who is signed in decides: while management is on and accounts are in use.
bool by_account(const Config& cfg) {
  return cfg.enabled && accounts_in_use(cfg);
}

// Who is signed in, asked only when that decides: the sessions for the count, and the
// accounts for the decision. Otherwise nobody is asked for, and the general week decides as
// for nobody.
struct Present {
  std::optional<std::vector<os::SessionUser>> users;
  Sessions who;
};

Present present(const Seams& s, const Config& cfg) {
  if (!by_account(cfg)) return {std::vector<os::SessionUser>{}, std::vector<SignedIn>{}};
  std::optional<std::vector<os::SessionUser>> users;
  try {
    users = s.accounts.signed_in();
  } catch (...) {
    // Not knowing who is there decides as every rule that limits.
  }
  Sessions who = sessions_of(users);
  return {std::move(users), std::move(who)};
}

// What of the deciding cannot be read, in the words of the event log: each line once, until
// it can be read again.
std::set<std::string> doubts_of(const Config& cfg, const Present& p) {
  std::set<std::string> doubts;
  if (!by_account(cfg)) return doubts;
  if (!p.who) doubts.insert("⚠ 讀不到誰登入著，先照最嚴的時段管理");
  if (!cfg.accounts.unread.empty()) doubts.insert("⚠ 各帳號的時段設定讀不懂，先照最嚴的時段管理");
  for (const auto& [sid, rules] : cfg.accounts.rules)
    if (rules.kind == AccountKind::unreadable)
      doubts.insert("⚠ " + account_name(cfg, p.who, sid) +
                    " 的時段設定讀不懂，他登入時先照最嚴的時段管理");
  return doubts;
}

void tell_doubts(GuardState& g, std::set<std::string> doubts) {
  for (const std::string& line : doubts)
    if (!g.doubts.contains(line)) write_log(line);
  g.doubts = std::move(doubts);
}

// "時段外 → 斷網"; "大寶：時段外 → 斷網" while accounts are in use and one account's rules
// decide.
std::string state_line(const Config& cfg, const Sessions& who, const AccountDecision& d,
                       bool blocked) {
  const std::string line =
      std::string(reason_words(d.decision.reason)) + " → " + (blocked ? "斷網" : "可上網");
  if (!accounts_in_use(cfg) || !d.sid) return line;
  return account_name(cfg, who, *d.sid) + "：" + line;
}

// The settings to enforce; a damaged file, and a copy that cannot be kept, each said once.
Settings settings_to_enforce(GuardState& g) {
  Settings got = load_settings();
  if (got.kept && !g.damage_told) write_log(DAMAGED_CFG_NOTICE);
  g.damage_told = got.kept;
  if (!got.unkept.empty() && !g.good_unkept) write_log(got.unkept);
  g.good_unkept = !got.unkept.empty();
  return got;
}

// Whether the rule is there; a query that could not run leaves the rule as it is.
bool presence(GuardState& g, const CommandRunner& run) {
  const Presence p = rule_presence(run);
  g.have = p.present;
  if (!p.present) throw PresenceUnknown("查詢斷網規則失敗：" + p.text);
  return *p.present;
}

// While blocking, the rule believed present is switched back on, and now and then written
// afresh. A failed re-enable is no sign that the rule is gone: the firewall is asked, and
// a rule that is there is left alone for this tick. True when the rule was found deleted.
bool keep_rule(GuardState& g, const Config& cfg, const CommandRunner& run) {
  if (!g.have) presence(g, run);
  if (!*g.have) return false;
  if (!rule_enable(run)) return !presence(g, run);
  // Rewrite now and then, so that a rule changed behind our back gets its addresses back.
  // An add that fails may follow a delete that worked: the apply adds the rule again.
  if (g.ticks % REWRITE_EVERY == 0 && !rule_add(cfg, run).first) g.have = false;
  return false;
}

void tick_steps(GuardState& g, const CommandRunner& run, const Seams& s, double now) {
  const Settings settings = settings_to_enforce(g);
  Config cfg = settings.cfg;
  // An expired override is out of force whether or not its removal can be saved, so a
  // failed save waits until the rule agrees with the decision; a lock that stays taken
  // leaves the removal to the next tick. A damaged file waits for the parent's next save.
  std::optional<Error> unsaved;
  if (clean_override(cfg, now) && !settings.kept) {
    try {
      if (const std::optional<Cleared> fresh = clear_expired_override(now, GUARD_LOCK_WAIT)) {
        cfg = fresh->cfg;
        if (fresh->cleared) write_log("手動設定到期，回到照時段");
      }
    } catch (const Error& e) {
      unsaved = e;
    }
  }
  const double mono = s.steady();
  const Present p = present(s, cfg);
  tell_doubts(g, doubts_of(cfg, p));
  // The time server is out on the internet, and its time can only make the decision
  // stricter: it is asked while the rule is out of force and the clock's own decision allows.
  const bool may_ask =
      g.have == false && cfg.enabled && !decide(cfg, now, g.use.use, p.who).decision.block;
  const NetworkLook net = look_at_network_time(g.net, now, mono, may_ask, s.network_time_every,
                                               s.network_time, s.steady);
  if (net.notice) write_log(*net.notice);
  count_use(
      g.use, mono, now,
      [&] {
        return by_account(cfg) ? counted_for(cfg, p.users) : Counted{.general = s.at_computer()};
      },
      zone_of(cfg), net.differing);
  // The child's warnings go by the clock's own decision; the rule by the stricter one.
  const AccountOutlook seen = outlook(cfg, now, g.use.use, p.who);
  const AccountDecision decided =
      decide_at_both(cfg, seen.decision, net.differing, g.use.use, p.who);
  const Decision& d = decided.decision;
  g.use.held = d.reason;
  g.use.rules = cfg;
  tell_child(g, s, cfg, now, p.who, seen);
  // The panel makes the rule agree too; one at a time, or both add it. Past the wait the
  // guard enforces all the same.
  const os::MachineLock rule_lock(RULE_LOCK, GUARD_LOCK_WAIT);
  const bool vanished = d.block && keep_rule(g, cfg, run);
  const auto [state, changed] = apply_decision(d.block, cfg, run, g.have);
  g.have = state;
  if (vanished && state && changed) write_log("⚠ 斷網規則被刪掉，已補回");
  // A change of the account that decides is a change of the decision, whatever its reason.
  const bool decision_changed = d.reason != g.last_reason || decided.sid != g.last_sid;
  if (decision_changed || changed) {
    write_log(state_line(cfg, p.who, decided, state));
    g.last_reason = d.reason;
    g.last_sid = decided.sid;
  }
  keep_usage(g, mono, decision_changed);
  write_heartbeat({now_ts(), state, std::string(reason_code(d.reason)), os::process_id()});
  if (unsaved) throw *unsaved;
}

// A bad tick is logged and forgotten; the guard never stops on one.
void tick(GuardState& g, const CommandRunner& run, const Seams& s) {
  watch_clock(g);
  keep_zone_right(g, s.rights);
  std::string error;
  bool ask = true;
  try {
    tick_steps(g, run, s, s.clock());
    return;
  } catch (const PresenceUnknown& e) {
    error = e.what();
    ask = false;
  } catch (...) {
    error = error_text(std::current_exception());
  }
  write_log("出錯：" + error);
  if (ask) g.have = ask_presence(run);
}

}  // namespace

void StopSignal::set() {
  {
    std::lock_guard lock(mu_);
    set_ = true;
  }
  cv_.notify_all();
}

bool StopSignal::wait(double seconds) {
  std::unique_lock lock(mu_);
  return cv_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return set_; });
}

int enforce_loop(StopSignal* stop, std::optional<std::uint64_t> ticks, const CommandRunner& run) {
  return enforce_loop(stop, ticks, run, seams_for(run));
}

int enforce_loop(StopSignal* stop, std::optional<std::uint64_t> ticks, const CommandRunner& run,
                 const Seams& seams) {
  if (!ticks && !seams.claim(MUTEX_NAME)) return 0;
  write_log("背景守護啟動");
  check_clock_at_start(now_ts());
  GuardState g;
  g.have = ask_presence(run);
  g.use = start_meter();
  for (;;) {
    tick(g, run, seams);
    ++g.ticks;
    if (ticks && g.ticks >= *ticks) return 0;
    if (stop) {
      if (stop->wait(ticks ? 0 : TICK)) return 0;
    } else {
      std::this_thread::sleep_for(std::chrono::seconds(TICK));
    }
  }
}

double steady_seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::string heartbeat_json(const Heartbeat& hb) {
  // The file's fixed form, which readers outside the program may match: one line with
  // ", " between the members and ": " after each key. The library writes each value.
  using json = nlohmann::json;
  return "{\"ts\": " + json(hb.ts).dump() + ", \"blocked\": " + json(hb.blocked).dump() +
         ", \"reason\": " + json(hb.reason).dump() + ", \"pid\": " + json(hb.pid).dump() + "}";
}

std::pair<bool, std::optional<Heartbeat>> heartbeat() {
  std::optional<std::string> bytes;
  try {
    bytes = read_file(heartbeat_path());
  } catch (const os::SystemError&) {
  }
  if (!bytes) return {false, std::nullopt};
  const nlohmann::json j = nlohmann::json::parse(*bytes, nullptr, false);
  // The guard writes only objects; anything else is as good as no record.
  if (!j.is_object()) return {false, std::nullopt};
  Heartbeat hb;
  const auto member = [&](const char* key) { return j.contains(key) ? j[key] : nlohmann::json(); };
  if (const auto v = member("ts"); v.is_number()) hb.ts = v.get<double>();
  if (const auto v = member("blocked"); v.is_boolean()) hb.blocked = v.get<bool>();
  if (const auto v = member("reason"); v.is_string()) hb.reason = v.get<std::string>();
  if (const auto v = member("pid"); v.is_number_integer()) hb.pid = v.get<std::int64_t>();
  return {now_ts() - hb.ts < HEARTBEAT_STALE, hb};
}

}  // namespace pl
