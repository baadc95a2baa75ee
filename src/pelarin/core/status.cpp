#include "pelarin/core/status.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string_view>
#include <system_error>
#include <tuple>

#include "pelarin/core/account_choice.h"
#include "pl_core/enforcement/event_log.h"
#include "pl_core/os/os.h"
#include "pl_core/policy/day_text.h"
#include "pl_core/text_codec.h"

namespace pelarin {

namespace fs = std::filesystem;

bool guard_starting(const pl::Config& cfg, const Status& st, double now, double guard_started) {
  if (!cfg.enabled || guard_started <= 0 || now - guard_started >= GUARD_START_S) return false;
  // A heartbeat from before the start is the old guard's.
  return !(st && st->svc_ok && st->hb && st->hb->ts >= guard_started);
}

namespace {

// The guard's latest error, while it is recent and no heartbeat has come since: its ticks
// fail. Stamps are whole seconds, a heartbeat's time is not.
std::optional<pl::Notice> failing_tick(const StatusSnapshot& s, double now) {
  const std::optional<pl::Notice>& e = s.guard_log.error;
  if (!e || now - e->at >= pl::HEARTBEAT_STALE) return std::nullopt;
  if (s.hb && s.hb->ts >= e->at + 1) return std::nullopt;
  return e;
}

// A line of the guard's in the last HEARTBEAT_STALE seconds: it runs, beating or not.
bool heard_lately(const StatusSnapshot& s, double now) {
  return s.guard_log.last && now - *s.guard_log.last < pl::HEARTBEAT_STALE;
}

// The system refused to change the rule or to tell of it: reinstalling the guard does not
// help, whatever manages the system's protection must let it.
bool refused(const pl::Notice& error) {
  for (std::string_view kind : {"加入斷網規則失敗", "移除斷網規則失敗", "查詢斷網規則失敗"})
    if (error.text.starts_with(kind)) return true;
  return false;
}

// What a failing tick cannot do, as a parent would say it.
std::string what_fails(const pl::Notice& error) {
  struct Kind {
    std::string_view start, words;
  };
  static constexpr Kind KINDS[] = {
      {"加入斷網規則失敗", "斷不了網"},
      {"移除斷網規則失敗", "恢復不了上網"},
      {"查詢斷網規則失敗", "查不到現在有沒有斷網"},
      {"讀取設定失敗", "讀不到設定"},
      {"儲存設定失敗", "存不了設定"},
      {"無法寫入", "寫不進自己的資料夾"},
  };
  for (const Kind& k : KINDS)
    if (error.text.starts_with(k.start)) return std::string(k.words);
  return "每次檢查都出錯";
}

bool needs_repair(const StatusSnapshot& s, double now) {
  if (const std::optional<pl::Notice> e = failing_tick(s, now)) return !refused(*e);
  return !s.svc_ok && !heard_lately(s, now);
}

}  // namespace

ToggleAction toggle_action(const pl::Config& cfg, const Status& st, double now,
                           double guard_started) {
  if (!cfg.enabled) return ToggleAction::enable;
  if (st && needs_repair(*st, now) && !guard_starting(cfg, st, now, guard_started))
    return ToggleAction::repair;
  return ToggleAction::pause;
}

std::string _toggle_text(const pl::Config& cfg, const Status& st, double now,
                         double guard_started) {
  switch (toggle_action(cfg, st, now, guard_started)) {
    case ToggleAction::enable:
      return "啟用上網時間管理";
    case ToggleAction::repair:
      return "修好背景守護";
    case ToggleAction::pause:
      break;
  }
  return "暫停管理";
}

namespace {

// Each account signed in once, those at their screen first.
std::vector<pl::os::SessionUser> people(const std::vector<pl::os::SessionUser>& sessions) {
  std::vector<pl::os::SessionUser> seen;
  for (const bool at_screen : {true, false})
    for (const pl::os::SessionUser& u : sessions)
      if (u.at_screen == at_screen &&
          std::ranges::none_of(seen, [&](const auto& p) { return p.sid == u.sid; }))
        seen.push_back(u);
  return seen;
}

// The event log's last lines in which the guard's latest are looked for.
constexpr std::size_t GUARD_LOG_LINES = 40;

// A finding that cannot be made is no finding: the row stays quiet about it.
template <typename T, typename Find>
T finding(Find&& find, T none) {
  try {
    return find();
  } catch (...) {
    return none;
  }
}

}  // namespace

StatusSnapshot read_status(const pl::CommandRunner& run, const pl::Seams& seams,
                           const pl::os::TimeZone& zone) {
  StatusSnapshot s;
  s.rule = pl::rule_exists(run);
  s.task = pl::task_exists(run);
  std::tie(s.svc_ok, s.hb) = pl::heartbeat();
  const pl::FirewallState fw = seams.firewall();
  s.fw_svc = fw.service_running;
  s.fw_prof = fw.profiles;
  s.zone_open = finding([&] { return pl::zone_right_open(seams.rights); }, false);
  // A query that fails tells nothing: never that the service is there.
  s.safe_mode_guard =
      finding([&] { return std::optional<bool>(pl::guard_service_in_place(seams.services)); },
              std::optional<bool>());
  s.other_admins = finding(seams.other_admins, std::vector<std::string>{});
  s.usage = finding([] { return pl::read_usage().use; }, pl::RuleUse{});
  // Both generations of the log, read once: the notices of the last days from all of it, the
  // guard's latest lines from its end.
  const std::vector<std::string> log = finding(pl::read_whole_log, std::vector<std::string>{});
  s.notices = finding([&] { return pl::recent_notices(log, pl::now_ts(), zone); },
                      std::vector<pl::Notice>{});
  s.program_folder_open = finding(
      [&] { return seams.open_to_standard_accounts(pl::os::program_path().parent_path()); }, false);
  const std::size_t tail = std::min(log.size(), GUARD_LOG_LINES);
  s.guard_log = finding(
      [&] {
        return pl::guard_lines({log.end() - std::ptrdiff_t(tail), log.end()}, zone);
      },
      pl::GuardLines{});
  s.accounts = finding([&] { return std::optional(seams.accounts.list()); },
                       std::optional<std::vector<pl::os::LocalAccount>>());
  s.signed_in =
      finding(seams.accounts.signed_in, std::optional<std::vector<pl::os::SessionUser>>());
  return s;
}

namespace {

// What the decision reads of the last reading: before the first, no use and nobody signed in.
struct Seen {
  pl::RuleUse use;
  pl::Sessions who;
};
Seen seen_of(const Status& st) {
  if (!st) return {{}, std::vector<pl::SignedIn>{}};
  return {st->usage, pl::sessions_of(st->signed_in)};
}

// The decision for the computer, for who is signed in; without accounts, the general week's.
pl::Decision decision_of(const pl::Config& cfg, const Seen& seen, double now) {
  return pl::decide(cfg, now, seen.use, seen.who).decision;
}

// The name an account goes by: its record's, else the computer's list's, else its SID.
std::string name_of(const pl::Config& cfg, const StatusSnapshot& s, const std::string& sid) {
  if (const pl::AccountRules* rules = cfg.accounts.find(sid)) return rules->name;
  if (s.accounts)
    for (const pl::os::LocalAccount& a : *s.accounts)
      if (a.sid == sid) return a.name;
  return sid;
}

// Whether the system's name of an administrator, "PC\child", is the account "child".
bool names_account(std::string_view listed, std::string_view user) {
  const std::size_t cut = listed.rfind('\\');
  const std::string_view name = cut == std::string_view::npos ? listed : listed.substr(cut + 1);
  return name.size() == user.size() &&
         std::equal(name.begin(), name.end(), user.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) ==
                  std::tolower(static_cast<unsigned char>(b));
         });
}

// What may help a guard whose ticks fail.
std::string failing_advice(const StatusSnapshot& s, const pl::Notice& error,
                           const std::string& toggle) {
  if (!refused(error)) return "按「" + toggle + "」試試";
  if (!s.fw_svc) return "請先讓系統防護執行起來（見「管控環境」）";
  return "按「修好背景守護」也沒有用：可能是別的防毒或安全軟體接管了系統防護，請在那個軟體裡允許這"
         "個程式";
}

StatusRow guard_row(const pl::Config& cfg, const StatusSnapshot& s, const std::string& toggle,
                    bool starting, double now) {
  const std::string title = "背景守護";
  if (!cfg.enabled && !s.task) return {"－", deck::TEXT_FAINT, title, "還沒啟用"};
  if (const std::optional<pl::Notice> e = failing_tick(s, now))
    return {"⚠", deck::WARN, title,
            "在跑，可是" + what_fails(*e) + "：" + e->text + "\n" + failing_advice(s, *e, toggle)};
  if (starting) return {"…", deck::TEXT_DIM, title, "啟動中…"};
  if (s.svc_ok) return {"✔", deck::GREEN, title, "執行中（開機自動執行，每 10 秒照時段檢查一次）"};
  // Started a moment ago by the system, before its first heartbeat.
  if (heard_lately(s, now)) return {"…", deck::TEXT_DIM, title, "啟動中…"};
  if (s.task) return {"⚠", deck::WARN, title, "沒在跑——按「" + toggle + "」修好"};
  return {"✘", deck::ERR, title, "不見了——按「" + toggle + "」修好"};
}

// Everything that could make the blocking toothless, each as one line of the row.
StatusRow environment_row(const pl::Config& cfg, const StatusSnapshot& s) {
  const std::string title = "管控環境";
  std::vector<std::string> problems;
  const bool profiles_on =
      std::all_of(s.fw_prof.begin(), s.fw_prof.end(), [](const auto& p) { return p.second; });
  if (!s.fw_svc || !profiles_on)
    problems.push_back(
        std::string("這台的系統防護被關掉或被別的防毒軟體接管，斷網可能沒效。（代碼 FW-") +
        (s.fw_svc ? "P" : "S") + "）");
  if (cfg.enabled && !s.safe_mode_guard)
    problems.push_back("查不到安全模式用的背景守護在不在：安全模式開機時可能不會斷網");
  else if (cfg.enabled && !*s.safe_mode_guard)
    problems.push_back("安全模式開機時不會斷網（先按「暫停管理」再啟用就會裝回來）");
  if (cfg.enabled && s.zone_open)
    problems.push_back("一般帳號還能改時區，改了時段就不準（背景守護幾分鐘內會再收回）");
  // A child who can change the program file there changes what the parent runs elevated.
  if (s.program_folder_open)
    problems.push_back("這個程式放在孩子也能改的資料夾：建議放到只有系統管理員能改的地方再打開");
  // Accounts the parent has not set free are told by name, each on a line of its own.
  std::vector<const pl::os::LocalAccount*> flagged;
  if (pl::accounts_in_use(cfg) && s.accounts)
    for (const pl::os::LocalAccount& a : *s.accounts)
      if (a.admin && kind_of(cfg, a.sid) != RulesKind::free) flagged.push_back(&a);
  std::vector<std::string> others;
  for (const std::string& listed : s.other_admins)
    if (std::ranges::none_of(flagged,
                             [&](const auto* a) { return names_account(listed, a->user); }))
      others.push_back(listed);
  if (!others.empty())
    problems.push_back("這些帳號也是系統管理員，能把管控全部關掉：" + pl::join(others, "、"));
  for (const pl::os::LocalAccount* a : flagged)
    problems.push_back(a->name + " 的帳號是系統管理員：用它可以把管理關掉");
  if (problems.empty()) return {"✔", deck::GREEN, title, "正常"};
  return {"⚠", deck::WARN, title, pl::join(problems, "\n")};
}

// Why the internet is open, as the rows and the line under the verdict say it.
std::string cause_words(OpenCause cause) {
  switch (cause) {
    case OpenCause::protection_stopped:
      return "系統防護沒有在執行";
    case OpenCause::refused:
      return "系統不讓背景守護斷網";
    case OpenCause::guard_failing:
      return "背景守護每次檢查都出錯";
    case OpenCause::guard_not_running:
      return "背景守護沒在跑";
    case OpenCause::none:
      break;
  }
  return {};
}

StatusRow network_row(const pl::Config& cfg, const StatusSnapshot& s, double now, OpenCause cause) {
  const std::string title = "網路狀態";
  if (cause != OpenCause::none) return {"⚠", deck::WARN, title, "沒有斷網：" + cause_words(cause)};
  const bool blk = decision_of(cfg, seen_of(s), now).block;
  if (s.rule == blk) return {"✔", deck::GREEN, title, blk ? "已斷網" : "可以上網"};
  return {"…", deck::WARN, title, s.svc_ok ? "幾秒內會跟上" : "跟該有的狀態不一樣"};
}

// Who is signed in, and by whose rules each of them goes.
StatusRow who_row(const pl::Config& cfg, const StatusSnapshot& s) {
  const std::string title = "現在誰在用";
  if (!s.signed_in) return {"⚠", deck::WARN, title, "讀不到誰登入著（照最嚴的時段）"};
  const std::vector<pl::os::SessionUser> who = people(*s.signed_in);
  if (who.empty()) return {"✔", deck::GREEN, title, "沒有人登入（照一般時段）"};
  std::vector<std::string> free, limited, told;
  bool unreadable = false;
  for (const pl::os::SessionUser& u : who) {
    const RulesKind kind = kind_of(cfg, u.sid);
    if (kind == RulesKind::free) {
      free.push_back(u.name);
      continue;
    }
    unreadable = unreadable || kind == RulesKind::unreadable;
    limited.push_back(u.name);
    told.push_back(u.name + (kind == RulesKind::general ? "（照一般時段）"
                             : kind == RulesKind::own   ? "（自己的時段）"
                                                      : "（讀不到他的設定，照最嚴的時段）"));
  }
  std::string detail;
  if (free.empty())
    detail = pl::join(told, "、");
  else if (limited.empty())
    detail = pl::join(free, "、") + "（不限制）";
  else
    detail = pl::join(free, "、") + "（不限制；" + pl::join(limited, "、") + " 也登入著，照" +
             (limited.size() == 1 ? "他" : "他們") + "的時段）";
  if (unreadable) return {"⚠", deck::WARN, title, detail};
  return {"✔", deck::GREEN, title, detail};
}

// Today's counted use of the chosen account's rules, against today's limit where one is set.
StatusRow today_row(const pl::Config& cfg, const StatusSnapshot& s, double now,
                    const std::optional<std::string>& chosen) {
  const std::string title = "今天上網";
  if (!cfg.enabled) return {"－", deck::TEXT_FAINT, title, "管理停用時不計時"};
  const RulesKind kind = chosen ? kind_of(cfg, *chosen) : RulesKind::general;
  if (kind == RulesKind::free)
    return {"－", deck::TEXT_FAINT, title, name_of(cfg, s, *chosen) + " 不限制，不計時"};
  if (kind == RulesKind::unreadable)
    return {"⚠", deck::WARN, title, "讀不到 " + name_of(cfg, s, *chosen) + " 的設定"};
  const pl::Config rules = pl::rules_of(cfg, chosen);
  const pl::Usage use = pl::use_of(s.usage, cfg, chosen);
  // While accounts are in use the row names whose rules it tells of.
  const std::string whose = !pl::accounts_in_use(cfg) ? ""
                            : kind == RulesKind::own  ? name_of(cfg, s, *chosen) + "："
                                                      : "一般時段：";
  const auto [limit, seconds] = pl::today_use(rules, now, use);
  const int used = int(seconds / 60);
  if (!limit)
    return {"✔", deck::GREEN, title, whose + "沒有限制（已用 " + pl::minutes_text(used) + "）"};
  std::string detail = whose + "已用 " + pl::minutes_text(std::min(used, *limit)) + "／最多 " +
                       pl::minutes_text(*limit);
  const pl::WallMinute today = pl::wall_minute(pl::local_time(now, pl::zone_of(cfg)));
  if (rules.extra && rules.extra->date == today.date)
    detail += "（今天多給 " + pl::minutes_text(rules.extra->minutes) + "）";
  if (pl::decide(rules, now, use).reason == pl::Reason::allowance_used)
    return {"✘", deck::ERR, title, detail + "（今天的時間用完了）"};
  return {"✔", deck::GREEN, title, detail};
}

// Whether anybody tried to get around the rule lately, and the latest attempt.
StatusRow notices_row(const StatusSnapshot& s, const pl::os::TimeZone& zone) {
  const std::string title = "要注意";
  const std::string days = "過去 " + std::to_string(pl::NOTICE_DAYS) + " 天";
  if (s.notices.empty()) return {"✔", deck::GREEN, title, days + "沒有"};
  return {"⚠", deck::WARN, title,
          days + "有 " + std::to_string(s.notices.size()) + " 件，最近：" +
              pl::notice_text(s.notices.front(), zone)};
}

StatusRow password_row(const pl::Config& cfg) {
  const std::string title = "管理密碼";
  if (cfg.pw) return {"✔", deck::GREEN, title, "已設定（打開這個程式要輸入）"};
  return {"－", deck::TEXT_FAINT, title, "沒有設定"};
}

// A row that waits for a reading after a job: its title, and the busy light.
StatusRow waiting_row(const std::string& title) {
  return {"", deck::TEXT_DIM, title, "檢查中…", true};
}

}  // namespace

OpenCause open_cause(const pl::Config& cfg, const Status& st, double now, double guard_started) {
  if (!st) return OpenCause::none;
  const StatusSnapshot& s = *st;
  // A rule the stopped service does not enforce is no block.
  if (!decision_of(cfg, seen_of(st), now).block || (s.rule && s.fw_svc)) return OpenCause::none;
  if (!s.fw_svc) return OpenCause::protection_stopped;
  if (const std::optional<pl::Notice> e = failing_tick(s, now))
    return refused(*e) ? OpenCause::refused : OpenCause::guard_failing;
  if (s.svc_ok || heard_lately(s, now) || guard_starting(cfg, st, now, guard_started))
    return OpenCause::none;  // it catches up within a tick
  return OpenCause::guard_not_running;
}

std::vector<StatusRow> _status_rows(const pl::Config& cfg, const Status& st, double now,
                                    double guard_started, const Waiting& waiting,
                                    const std::optional<std::string>& chosen) {
  if (!st) return {{"…", deck::TEXT_DIM, "背景守護", "讀取中…"}};
  const auto unless = [](bool waits, StatusRow row) {
    return waits ? waiting_row(row.title) : std::move(row);
  };
  // Every row keeps its line whether management is on or off: the buttons under them stay.
  std::vector<StatusRow> rows = {
      unless(waiting.guard, guard_row(cfg, *st, _toggle_text(cfg, st, now, guard_started),
                                      guard_starting(cfg, st, now, guard_started), now)),
      unless(waiting.environment, environment_row(cfg, *st)),
      unless(waiting.network, network_row(cfg, *st, now, open_cause(cfg, st, now, guard_started))),
      today_row(cfg, *st, now, chosen),
      password_row(cfg),
      unless(waiting.notices, notices_row(*st, pl::zone_of(cfg)))};
  if (pl::accounts_in_use(cfg)) rows.insert(rows.begin() + 3, who_row(cfg, *st));
  return rows;
}

Waiting job_waits(JobKind kind, const pl::Config& after, const Status& st, double now) {
  if (!st) return {};  // nothing read yet: the reading row stays
  const bool install = kind != JobKind::apply;
  return {.guard = install,
          .environment = install,
          .network = decision_of(after, seen_of(st), now).block != st->rule,
          .notices = kind == JobKind::remove};
}

namespace {

// What the verdict leaves out: that the internet is open against it and why, what follows
// a block's end, or that management is only paused.
std::optional<VerdictNote> verdict_note(const pl::Config& cfg, const Status& st, double now,
                                        double guard_started, const Waiting& waiting) {
  if (!waiting.network) {
    const OpenCause cause = open_cause(cfg, st, now, guard_started);
    if (cause != OpenCause::none)
      return VerdictNote{"⚠ 現在其實還能上網：" + cause_words(cause), true};
  }
  const Seen seen = seen_of(st);
  if (cfg.enabled && cfg.override && cfg.override->mode == "block" && cfg.override->until > now) {
    pl::Config after = cfg;
    after.override.reset();
    const double until = cfg.override->until;
    if (decision_of(after, seen, until).block) {
      const std::optional<pl::Change> open = pl::outlook(after, until, seen.use, seen.who).next;
      return VerdictNote{
          "到時候照時段仍不能上網" +
              (open ? "，" + pl::when_text(double(open->at), now, pl::zone_of(cfg)) + " 才可以"
                    : std::string()),
          false};
    }
  }
  if (!cfg.enabled && st && st->task && !waiting.guard)
    return VerdictNote{"已暫停管理：按「啟用上網時間管理」就恢復", false};
  return std::nullopt;
}

}  // namespace

namespace {

// The chart of the chosen account's rules; one free of limits counts nothing.
WeekChart chart_of(const pl::Config& cfg, const Seen& seen, double now,
                   const std::optional<std::string>& chosen) {
  if (chosen && kind_of(cfg, *chosen) == RulesKind::free) {
    pl::Config none = cfg;
    none.daily_minutes = {};
    none.extra.reset();
    WeekChart chart = week_chart(none, {}, now);
    chart.empty_text = "不限制的帳號不計時";
    return chart;
  }
  return week_chart(pl::rules_of(cfg, chosen), pl::use_of(seen.use, cfg, chosen), now);
}

}  // namespace

std::optional<SignOutOffer> sign_out_offer(const pl::Config& cfg, const Status& st, double now) {
  if (!st || !st->signed_in || !pl::accounts_in_use(cfg) || pl::machine_decision(cfg, now))
    return std::nullopt;
  const pl::RuleUse& use = st->usage;
  const auto blocks = [&](const pl::os::SessionUser& u) {
    return pl::decide(cfg, now, use, std::vector<pl::SignedIn>{{u.sid, u.name}}).decision.block;
  };
  const std::vector<pl::os::SessionUser> who = people(*st->signed_in);
  const auto at_screen = [&](const std::string& sid) {
    return std::ranges::any_of(who, [&](const auto& u) { return u.at_screen && u.sid == sid; });
  };
  // Only where signing the others out opens the internet for the one at the screen.
  const bool screen_open =
      std::ranges::any_of(who, [&](const auto& u) { return u.at_screen; }) &&
      std::ranges::none_of(who, [&](const auto& u) { return u.at_screen && blocks(u); });
  if (!screen_open) return std::nullopt;
  std::optional<pl::os::SessionUser> away;
  for (const pl::os::SessionUser& u : *st->signed_in)
    if (!u.at_screen && !at_screen(u.sid) && blocks(u) && (!away || u.name < away->name)) away = u;
  if (!away) return std::nullopt;
  return SignOutOffer{away->session, away->name,
                      away->name + " 還登入著（切換使用者）：要上網請先登出他"};
}

PanelView panel_view(const pl::Config& cfg, const Status& st, double now, double guard_started,
                     const Waiting& waiting, const std::optional<std::string>& chosen) {
  const Seen seen = seen_of(st);
  PanelView view{.rows = _status_rows(cfg, st, now, guard_started, waiting, chosen),
                 .verdict = pl::verdict(cfg, now, seen.use, seen.who),
                 .note = verdict_note(cfg, st, now, guard_started, waiting),
                 .toggle = _toggle_text(cfg, st, now, guard_started),
                 .chart = chart_of(cfg, seen, now, chosen),
                 .sign_out = sign_out_offer(cfg, st, now),
                 .overrides_scope = pl::accounts_in_use(cfg) ? "對這台電腦的所有帳號" : ""};
  if (!st) view.chart.empty_text = "讀取中…";
  return view;
}

bool _same_file(const fs::path& a, const fs::path& b) {
  std::error_code ec1, ec2, ec3, ec4;
  const auto size_a = fs::file_size(a, ec1), size_b = fs::file_size(b, ec2);
  const auto time_a = fs::last_write_time(a, ec3), time_b = fs::last_write_time(b, ec4);
  if (ec1 || ec2 || ec3 || ec4) return false;
  using std::chrono::floor, std::chrono::seconds;
  return size_a == size_b &&
         floor<seconds>(time_a.time_since_epoch()) == floor<seconds>(time_b.time_since_epoch());
}

}  // namespace pelarin
