#include "pelarin/status.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <tuple>

#include "pl_core/day_text.h"
#include "pl_core/os/os.h"
#include "pl_core/text_codec.h"

namespace pelarin {

namespace fs = std::filesystem;

bool _guard_starting(const pl::Config& cfg, const Status& st, double now, double guard_started) {
  if (!cfg.enabled || guard_started <= 0 || now - guard_started >= GUARD_START_S) return false;
  // A heartbeat from before the start is the old guard's.
  return !(st && st->svc_ok && st->hb && st->hb->ts >= guard_started);
}

ToggleAction toggle_action(const pl::Config& cfg, const Status& st, double now,
                           double guard_started) {
  if (!cfg.enabled) return ToggleAction::enable;
  if (st && !st->svc_ok && !_guard_starting(cfg, st, now, guard_started))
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

StatusSources system_sources(const pl::CommandRunner& run, const pl::InstallSeams& seams,
                             const pl::os::TimeZone& zone) {
  return {
      .rule = [run] { return pl::rule_exists(run); },
      .task = [run] { return pl::task_exists(run); },
      .heartbeat = pl::heartbeat,
      .firewall = pl::firewall_state,
      .zone_open = [rights = seams.rights] { return pl::zone_right_open(rights); },
      .safe_mode_guard = [services =
                              seams.services] { return pl::guard_service_in_place(services); },
      .other_admins = pl::os::other_administrators,
      .usage = [] { return pl::read_usage().use; },
      .notices = [zone] { return pl::recent_notices(pl::read_whole_log(), pl::now_ts(), zone); },
      .program_folder_open =
          [] { return pl::os::open_to_standard_accounts(pl::os::program_path().parent_path()); },
  };
}

StatusSnapshot read_status(const StatusSources& from) {
  StatusSnapshot s;
  s.rule = from.rule();
  s.task = from.task();
  std::tie(s.svc_ok, s.hb) = from.heartbeat();
  const pl::FirewallState fw = from.firewall();
  s.fw_svc = fw.service_running;
  s.fw_prof = fw.profiles;
  s.zone_open = finding(from.zone_open, false);
  // A query that fails tells nothing: never that the service is there.
  s.safe_mode_guard =
      finding([&] { return std::optional<bool>(from.safe_mode_guard()); }, std::optional<bool>());
  s.other_admins = finding(from.other_admins, std::vector<std::string>{});
  s.usage = finding(from.usage, pl::Usage{});
  s.notices = finding(from.notices, std::vector<pl::Notice>{});
  s.program_folder_open = finding(from.program_folder_open, false);
  return s;
}

namespace {

StatusRow guard_row(const pl::Config& cfg, const StatusSnapshot& s, const std::string& toggle,
                    bool starting) {
  const std::string title = "背景守護";
  if (!cfg.enabled && !s.task) return {"－", deck::TEXT_FAINT, title, "還沒啟用"};
  if (starting) return {"…", deck::TEXT_DIM, title, "啟動中…"};
  if (s.svc_ok) return {"✔", deck::GREEN, title, "執行中（開機自動執行，每 10 秒照時段檢查一次）"};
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
  if (!s.other_admins.empty())
    problems.push_back("這些帳號也是系統管理員，能把管控全部關掉：" +
                       pl::join(s.other_admins, "、"));
  if (problems.empty()) return {"✔", deck::GREEN, title, "正常"};
  return {"⚠", deck::WARN, title, pl::join(problems, "\n")};
}

StatusRow network_row(const pl::Config& cfg, const StatusSnapshot& s, double now) {
  const std::string title = "網路狀態";
  const bool blk = pl::decide(cfg, now, s.usage).block;
  if (s.rule == blk) return {"✔", deck::GREEN, title, blk ? "已斷網" : "可以上網"};
  return {"…", deck::WARN, title, s.svc_ok ? "幾秒內會跟上" : "跟該有的狀態不一樣"};
}

// Today's counted use, against today's limit where one is set.
StatusRow today_row(const pl::Config& cfg, const StatusSnapshot& s, double now) {
  const std::string title = "今天上網";
  const auto [limit, seconds] = pl::today_use(cfg, now, s.usage);
  const int used = int(seconds / 60);
  if (!limit) return {"✔", deck::GREEN, title, "沒有限制（已用 " + pl::minutes_text(used) + "）"};
  const std::string detail =
      "已用 " + pl::minutes_text(std::min(used, *limit)) + "／最多 " + pl::minutes_text(*limit);
  if (pl::decide(cfg, now, s.usage).reason == pl::Reason::allowance_used)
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

}  // namespace

std::vector<StatusRow> _status_rows(const pl::Config& cfg, const Status& st, double now,
                                    double guard_started) {
  if (!st) return {{"…", deck::TEXT_DIM, "背景守護", "讀取中…"}};
  std::vector<StatusRow> rows = {guard_row(cfg, *st, _toggle_text(cfg, st, now, guard_started),
                                           _guard_starting(cfg, st, now, guard_started)),
                                 environment_row(cfg, *st), network_row(cfg, *st, now)};
  // Use is counted only while management is on.
  if (cfg.enabled) rows.push_back(today_row(cfg, *st, now));
  rows.push_back(password_row(cfg));
  rows.push_back(notices_row(*st, pl::zone_of(cfg)));
  return rows;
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
