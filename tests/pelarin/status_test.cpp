#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/local_clock.h"
#include "pelarin/core/status.h"
#include "pl_core/enforcement/event_log.h"
#include "pl_core/enforcement/fake_run.h"
#include "pl_core/enforcement/guard.h"
#include "pl_core/enforcement/memory_seams.h"
#include "pl_core/file_io.h"
#include "pl_core/paths.h"
#include "pl_core/policy/usage.h"
#include "support/temp_program_data.h"

namespace pelarin {
namespace {

namespace fs = std::filesystem;

StatusSnapshot healthy() {
  return {.rule = false,
          .task = true,
          .svc_ok = true,
          .hb = std::nullopt,
          .fw_svc = true,
          .fw_prof = {{"網域", true}, {"私人", true}, {"公用", true}},
          .zone_open = false,
          .other_admins = {},
          .safe_mode_guard = true};
}

pl::Config enabled_all_day() {
  pl::Config c = pl::default_cfg();
  c.enabled = true;
  for (auto& d : c.week) d = {{0, 1440}};
  return c;
}

std::string joined(const std::vector<StatusRow>& rows) {
  std::string s;
  for (const auto& r : rows) s += r.symbol + " " + r.title + " " + r.detail + " ";
  return s;
}

TEST(StatusRows, EmptySnapshotShowsTheReadingRow) {
  EXPECT_EQ(_status_rows(pl::default_cfg(), std::nullopt),
            (std::vector<StatusRow>{{"…", deck::TEXT_DIM, "背景守護", "讀取中…"}}));
  EXPECT_EQ(_toggle_text(pl::default_cfg(), std::nullopt), "啟用上網時間管理");
}

struct GuardCase {
  const char* name;
  bool enabled, task, svc_ok;
  StatusRow row;
  const char* toggle;
};

TEST(StatusRows, GuardRowAndToggleText) {
  const std::vector<GuardCase> cases = {
      {"not enabled",
       false,
       false,
       false,
       {"－", deck::TEXT_FAINT, "背景守護", "還沒啟用"},
       "啟用上網時間管理"},
      {"paused but running",
       false,
       true,
       true,
       {"✔", deck::GREEN, "背景守護", "執行中（開機自動執行，每 10 秒照時段檢查一次）"},
       "啟用上網時間管理"},
      {"running",
       true,
       true,
       true,
       {"✔", deck::GREEN, "背景守護", "執行中（開機自動執行，每 10 秒照時段檢查一次）"},
       "暫停管理"},
      {"task but stale",
       true,
       true,
       false,
       {"⚠", deck::WARN, "背景守護", "沒在跑——按「修好背景守護」修好"},
       "修好背景守護"},
      {"gone",
       true,
       false,
       false,
       {"✘", deck::ERR, "背景守護", "不見了——按「修好背景守護」修好"},
       "修好背景守護"},
  };
  for (const auto& c : cases) {
    pl::Config cfg = pl::default_cfg();
    cfg.enabled = c.enabled;
    StatusSnapshot s = healthy();
    s.task = c.task;
    s.svc_ok = c.svc_ok;
    const auto rows = _status_rows(cfg, s);
    ASSERT_EQ(rows.size(), 6u) << c.name;  // on or off, the rows keep their lines
    EXPECT_EQ(rows[0], c.row) << c.name;
    EXPECT_EQ(_toggle_text(cfg, s), c.toggle) << c.name;
  }
}

TEST(StatusRows, AGuardJustStartedIsStartingUntilItsFirstHeartbeatOrHalfAMinute) {
  const double started = 1000;
  const StatusRow starting{"…", deck::TEXT_DIM, "背景守護", "啟動中…"};
  const StatusRow gone{"✘", deck::ERR, "背景守護", "不見了——按「修好背景守護」修好"};
  const StatusRow running{"✔", deck::GREEN, "背景守護",
                          "執行中（開機自動執行，每 10 秒照時段檢查一次）"};
  struct Case {
    const char* name;
    double now, started;
    bool svc_ok;
    std::optional<double> beat;  // the heartbeat's time, if any
    StatusRow row;
    const char* toggle;
  };
  const std::vector<Case> cases = {
      {"no beat yet", started + 5, started, false, std::nullopt, starting, "暫停管理"},
      {"the old guard's fresh beat", started + 5, started, true, started - 3, starting, "暫停管理"},
      {"the new guard's first beat", started + 12, started, true, started + 10, running,
       "暫停管理"},
      {"half a minute without a beat", started + GUARD_START_S, started, false, started - 3, gone,
       "修好背景守護"},
      {"never started", started + 5, 0, false, std::nullopt, gone, "修好背景守護"},
  };
  pl::Config cfg = pl::default_cfg();
  cfg.enabled = true;
  for (const Case& c : cases) {
    StatusSnapshot s = healthy();
    s.task = false;
    s.svc_ok = c.svc_ok;
    if (c.beat) s.hb = pl::Heartbeat{.ts = *c.beat, .blocked = false, .reason = {}, .pid = 1};
    EXPECT_EQ(_status_rows(cfg, s, c.now, c.started)[0], c.row) << c.name;
    EXPECT_EQ(_toggle_text(cfg, s, c.now, c.started), c.toggle) << c.name;
  }
  cfg.enabled = false;  // paused: nothing is starting
  EXPECT_FALSE(guard_starting(cfg, healthy(), started + 5, started));
}

TEST(StatusRows, EnvironmentCodes) {
  StatusSnapshot s = healthy();
  EXPECT_EQ(_status_rows(pl::default_cfg(), s)[1],
            (StatusRow{"✔", deck::GREEN, "管控環境", "正常"}));
  s.fw_prof[2].second = false;
  const StatusRow p = _status_rows(pl::default_cfg(), s)[1];
  EXPECT_EQ(p.symbol, "⚠");
  EXPECT_EQ(p.detail, "這台的系統防護被關掉或被別的防毒軟體接管，斷網可能沒效。（代碼 FW-P）");
  s = healthy();
  s.fw_svc = false;
  EXPECT_NE(_status_rows(pl::default_cfg(), s)[1].detail.find("FW-S"), std::string::npos);
  s.fw_prof.clear();  // an empty map counts as all on
  s.fw_svc = true;
  EXPECT_EQ(_status_rows(pl::default_cfg(), s)[1].detail, "正常");
}

// Whatever could switch the blocking off is named, one line each; nothing is changed.
TEST(StatusRows, TheEnvironmentRowNamesEveryWayAroundTheBlock) {
  const std::string FIREWALL =
      "這台的系統防護被關掉或被別的防毒軟體接管，斷網可能沒效。（代碼 FW-S）";
  const std::string ZONE = "一般帳號還能改時區，改了時段就不準（背景守護幾分鐘內會再收回）";
  const std::string SAFE = "安全模式開機時不會斷網（先按「暫停管理」再啟用就會裝回來）";
  const std::string ADMINS = "這些帳號也是系統管理員，能把管控全部關掉：PC\\kid、PC\\Admins2";
  const std::string UNKNOWN = "查不到安全模式用的背景守護在不在：安全模式開機時可能不會斷網";
  const std::optional<bool> unread;
  struct Case {
    const char* name;
    bool enabled, fw_svc, zone_open;
    std::optional<bool> safe_mode_guard;
    std::vector<std::string> admins;
    std::string detail;
  };
  const Case cases[] = {
      {"all well", true, true, false, true, {}, "正常"},
      {"the zone right back, management on", true, true, true, true, {}, ZONE},
      {"the zone right held before enabling", false, true, true, false, {}, "正常"},
      {"the safe-mode service gone", true, true, false, false, {}, SAFE},
      {"the safe-mode service could not be read", true, true, false, unread, {}, UNKNOWN},
      {"the same before enabling", false, true, false, unread, {}, "正常"},
      {"other administrators", false, true, false, true, {"PC\\kid", "PC\\Admins2"}, ADMINS},
      {"everything at once",
       true,
       false,
       true,
       false,
       {"PC\\kid", "PC\\Admins2"},
       FIREWALL + "\n" + SAFE + "\n" + ZONE + "\n" + ADMINS},
  };
  for (const Case& c : cases) {
    pl::Config cfg = pl::default_cfg();
    cfg.enabled = c.enabled;
    StatusSnapshot s = healthy();
    s.fw_svc = c.fw_svc;
    s.zone_open = c.zone_open;
    s.safe_mode_guard = c.safe_mode_guard;
    s.other_admins = c.admins;
    const StatusRow row = _status_rows(cfg, s)[1];
    EXPECT_EQ(row.detail, c.detail) << c.name;
    EXPECT_EQ(row.symbol, c.detail == "正常" ? "✔" : "⚠") << c.name;
  }
}

// A child who can change the program file changes what the parent runs elevated, whether
// or not management is on.
TEST(StatusRows, EnvironmentRowNamesAProgramFolderChildrenCanChange) {
  const std::string OPEN = "這個程式放在孩子也能改的資料夾：建議放到只有系統管理員能改的地方再打開";
  StatusSnapshot s = healthy();
  s.program_folder_open = true;
  for (bool enabled : {false, true}) {
    pl::Config cfg = pl::default_cfg();
    cfg.enabled = enabled;
    EXPECT_EQ(_status_rows(cfg, s)[1], (StatusRow{"⚠", deck::WARN, "管控環境", OPEN}));
  }
}

TEST(StatusRows, NetworkRowFollowsTheDecision) {
  const pl::Config cfg = enabled_all_day();  // allows now
  StatusSnapshot s = healthy();
  EXPECT_EQ(_status_rows(cfg, s)[2], (StatusRow{"✔", deck::GREEN, "網路狀態", "可以上網"}));
  s.rule = true;
  EXPECT_EQ(_status_rows(cfg, s)[2], (StatusRow{"…", deck::WARN, "網路狀態", "幾秒內會跟上"}));
  s.svc_ok = false;
  EXPECT_EQ(_status_rows(cfg, s)[2].detail, "跟該有的狀態不一樣");

  pl::Config blocked = enabled_all_day();
  blocked.override = pl::Override{"block", 0};
  s.rule = true;
  EXPECT_EQ(_status_rows(blocked, s)[2], (StatusRow{"✔", deck::GREEN, "網路狀態", "已斷網"}));
}

TEST(StatusRows, TodaysUseAgainstTodaysLimitWhileManaged) {
  const double now = 1794214800;  // a Monday
  const std::int64_t today = pl::wall_minute(pl::local_time(now)).date;
  const int monday = pl::wall_minute(pl::local_time(now)).day;
  StatusSnapshot s = healthy();
  s.usage = {pl::Usage{{{today, 75 * 60 + 59}, {today - 1, 600 * 60}}}};
  pl::Config cfg = enabled_all_day();
  const auto today_row = [&](const pl::Config& c) { return _status_rows(c, s, now)[3]; };
  EXPECT_EQ(today_row(cfg),
            (StatusRow{"✔", deck::GREEN, "今天上網", "沒有限制（已用 1 小時 15 分）"}));
  cfg.daily_minutes[size_t(monday)] = 120;
  EXPECT_EQ(today_row(cfg),
            (StatusRow{"✔", deck::GREEN, "今天上網", "已用 1 小時 15 分／最多 2 小時"}));
  cfg.daily_minutes[size_t(monday)] = 60;
  EXPECT_EQ(today_row(cfg), (StatusRow{"✘", deck::ERR, "今天上網",
                                       "已用 1 小時／最多 1 小時（今天的時間用完了）"}));
  // The network row blocks with the day's time used up.
  s.rule = true;
  EXPECT_EQ(_status_rows(cfg, s, now)[2], (StatusRow{"✔", deck::GREEN, "網路狀態", "已斷網"}));
  // Not counted while management is off, and the row says so in its place.
  cfg.enabled = false;
  EXPECT_EQ(today_row(cfg), (StatusRow{"－", deck::TEXT_FAINT, "今天上網", "管理停用時不計時"}));
}

TEST(StatusRows, WhatToLookAtCountsTheWeeksNoticesAndNamesTheLatest) {
  StatusSnapshot s = healthy();
  const pl::Config cfg = enabled_all_day();
  EXPECT_EQ(_status_rows(cfg, s).back(), (StatusRow{"✔", deck::GREEN, "要注意", "過去 7 天沒有"}));
  const double at = 1794214800;
  s.notices = {{at, "系統時區被改了：台北 → 東京"},
               {at - 3600, "斷網規則被刪掉，已補回"},
               {at - 7200, "系統時間被調整：快了 2 小時"}};
  EXPECT_EQ(_status_rows(cfg, s).back(),
            (StatusRow{"⚠", deck::WARN, "要注意",
                       "過去 7 天有 3 件，最近：" + pl::notice_text(s.notices[0])}));
}

TEST(StatusRows, PasswordRowAndNoMechanismWords) {
  pl::Config cfg = enabled_all_day();
  StatusSnapshot s = healthy();
  s.svc_ok = false;
  s.fw_svc = false;
  const auto password = [&] { return _status_rows(cfg, s)[4]; };
  EXPECT_EQ(password(), (StatusRow{"－", deck::TEXT_FAINT, "管理密碼", "沒有設定"}));
  cfg.pw = pl::PasswordRecord{"00", "11"};
  EXPECT_EQ(password(), (StatusRow{"✔", deck::GREEN, "管理密碼", "已設定（打開這個程式要輸入）"}));
  s.notices = {{0, "斷網規則被刪掉，已補回"}, {0, "安全模式開機（背景守護照常斷網）"}};
  for (bool task : {false, true}) {
    s.task = task;
    const std::string all = joined(_status_rows(cfg, s)) + _toggle_text(cfg, s);
    EXPECT_EQ(all.find("防火牆"), std::string::npos);
    EXPECT_EQ(all.find("排程"), std::string::npos);
  }
}

// Monday 9 November 2026 at a local time; the default week allows 16-21 on weekdays.
double monday(int hour, int minute, int second = 0) {
  return pl::test::local_ts(2026, 11, 9, hour, minute, second);
}

pl::Config blocking_now() {
  pl::Config c = pl::default_cfg();
  c.enabled = true;
  c.override = pl::Override{"block", 0};
  return c;
}

const std::string REFUSAL = "加入斷網規則失敗：拒絕存取。";
const std::string SECURITY_ADVICE =
    "按「修好背景守護」也沒有用：可能是別的防毒或安全軟體接管了系統防護，請在那個軟體裡允許這個程"
    "式";

// A guard that writes "出錯：" lines runs, whether or not its heartbeat has gone stale; only
// a guard silent for HEARTBEAT_STALE seconds is not running.
TEST(StatusRows, TheGuardRowTellsAGuardWhoseTicksFailFromOneThatIsNotRunning) {
  const double now = monday(22, 0);
  struct Case {
    const char* name;
    bool svc_ok, fw_svc;
    std::optional<double> beat, heard;
    std::optional<pl::Notice> error;
    std::string detail;
    const char* toggle;
  };
  const std::string NOT_RUNNING = "沒在跑——按「修好背景守護」修好";
  const std::string REFUSED = "在跑，可是斷不了網：" + REFUSAL + "\n" + SECURITY_ADVICE;
  const std::vector<Case> cases = {
      {"silent", false, true, now - 60, std::nullopt, std::nullopt, NOT_RUNNING, "修好背景守護"},
      {"refused, the heartbeat stale", false, true, now - 60, now - 5, pl::Notice{now - 5, REFUSAL},
       REFUSED, "暫停管理"},
      {"refused since the last heartbeat", true, true, now - 20, now - 5,
       pl::Notice{now - 5, REFUSAL}, REFUSED, "暫停管理"},
      {"a heartbeat since the error", true, true, now - 2, now - 2, pl::Notice{now - 15, REFUSAL},
       "執行中（開機自動執行，每 10 秒照時段檢查一次）", "暫停管理"},
      {"the last error long ago", false, true, now - 60, now - 45, pl::Notice{now - 45, REFUSAL},
       NOT_RUNNING, "修好背景守護"},
      {"refused while the protection is stopped", false, false, std::nullopt, now - 5,
       pl::Notice{now - 5, REFUSAL},
       "在跑，可是斷不了網：" + REFUSAL + "\n請先讓系統防護執行起來（見「管控環境」）", "暫停管理"},
      {"its settings unreadable", false, true, std::nullopt, now - 5,
       pl::Notice{now - 5, "讀取設定失敗：C:\\x：拒絕存取。"},
       "在跑，可是讀不到設定：讀取設定失敗：C:\\x：拒絕存取。\n按「修好背景守護」試試",
       "修好背景守護"},
      {"just started by the system", false, true, std::nullopt, now - 3, std::nullopt, "啟動中…",
       "暫停管理"},
  };
  for (const Case& c : cases) {
    StatusSnapshot s = healthy();
    s.svc_ok = c.svc_ok;
    s.fw_svc = c.fw_svc;
    if (c.beat) s.hb = pl::Heartbeat{.ts = *c.beat, .blocked = false, .reason = {}, .pid = 1};
    s.guard_log = {.last = c.heard, .error = c.error};
    const StatusRow row = _status_rows(blocking_now(), s, now)[0];
    EXPECT_EQ(row.detail, c.detail) << c.name;
    EXPECT_EQ(row.symbol, c.detail.starts_with("執行中") ? "✔"
                          : c.detail == "啟動中…"        ? "…"
                                                         : "⚠")
        << c.name;
    EXPECT_EQ(_toggle_text(blocking_now(), s, now), c.toggle) << c.name;
  }
}

// While the decision blocks and no rule is in force, the network row and the line under the
// verdict say that the internet is open and why, in the display's own words.
TEST(PanelView, AnOpenInternetAgainstTheDecisionIsToldWithItsCause) {
  const double now = monday(22, 0);
  struct Case {
    const char* name;
    bool rule, fw_svc, svc_ok, task;
    std::optional<pl::Notice> error;
    std::string network;              // the network row's detail
    std::optional<std::string> note;  // the warning line under the verdict
  };
  const std::vector<Case> cases = {
      {"the block refused", false, true, false, true, pl::Notice{now - 5, REFUSAL},
       "沒有斷網：系統不讓背景守護斷網", "⚠ 現在其實還能上網：系統不讓背景守護斷網"},
      {"the protection stopped, a rule there", true, false, true, true, std::nullopt,
       "沒有斷網：系統防護沒有在執行", "⚠ 現在其實還能上網：系統防護沒有在執行"},
      {"the guard not running", false, true, false, true, std::nullopt, "沒有斷網：背景守護沒在跑",
       "⚠ 現在其實還能上網：背景守護沒在跑"},
      {"the guard failing otherwise", false, true, false, true,
       pl::Notice{now - 5, "無法寫入 C:\\x：磁碟已滿。"}, "沒有斷網：背景守護每次檢查都出錯",
       "⚠ 現在其實還能上網：背景守護每次檢查都出錯"},
      {"a running guard catching up", false, true, true, true, std::nullopt, "幾秒內會跟上",
       std::nullopt},
      {"the block in force", true, true, true, true, std::nullopt, "已斷網", std::nullopt},
  };
  for (const Case& c : cases) {
    StatusSnapshot s = healthy();
    s.rule = c.rule;
    s.fw_svc = c.fw_svc;
    s.svc_ok = c.svc_ok;
    s.task = c.task;
    if (c.error) s.guard_log = {.last = c.error->at, .error = c.error};
    const PanelView v = panel_view(blocking_now(), s, now, 0, {});
    EXPECT_EQ(v.rows[2].detail, c.network) << c.name;
    EXPECT_EQ(v.rows[2].symbol, c.note ? "⚠" : c.rule ? "✔" : "…") << c.name;
    EXPECT_EQ(v.note, c.note ? std::optional(VerdictNote{*c.note, true}) : std::nullopt) << c.name;
    EXPECT_TRUE(v.verdict.text.starts_with("🔴 手動斷網中")) << c.name << ": the sentence stays";
    const std::string all = joined(v.rows) + (v.note ? v.note->text : "");
    EXPECT_EQ(all.find("防火牆"), std::string::npos) << c.name;
    EXPECT_EQ(all.find("排程"), std::string::npos) << c.name;
  }
  // Allowed now: a missing rule is no warning, nor a rule that waits for a reading.
  StatusSnapshot s = healthy();
  s.svc_ok = false;
  EXPECT_EQ(panel_view(enabled_all_day(), s, now, 0, {}).note, std::nullopt);
  EXPECT_EQ(panel_view(blocking_now(), s, now, 0, {.network = true}).note, std::nullopt);
}

// A block that ends where the schedule blocks says what follows; pausing says how to resume.
TEST(PanelView, TheLineUnderTheVerdictSaysWhatFollowsABlockAndThatManagementIsPaused) {
  const StatusSnapshot s = healthy();
  struct Case {
    const char* name;
    double now, until;
    std::optional<std::string> note;
  };
  const std::vector<Case> cases = {
      {"ends in the night", monday(22, 0), monday(22, 30),
       "到時候照時段仍不能上網，明天 16:00 才可以"},
      {"ends in a slot", monday(17, 0), monday(20, 0), std::nullopt},
      {"ends before the slot", monday(14, 0), monday(15, 0),
       "到時候照時段仍不能上網，今天 16:00 才可以"},
      {"has no end", monday(22, 0), 0, std::nullopt},
  };
  for (const Case& c : cases) {
    pl::Config cfg = blocking_now();
    cfg.override->until = c.until;
    const PanelView v = panel_view(cfg, s, c.now, 0, {});
    EXPECT_EQ(v.note, c.note ? std::optional(VerdictNote{*c.note, false}) : std::nullopt) << c.name;
  }
  pl::Config paused = pl::default_cfg();
  StatusSnapshot installed = healthy();
  EXPECT_EQ(panel_view(paused, installed, monday(17, 0), 0, {}).note,
            (VerdictNote{"已暫停管理：按「啟用上網時間管理」就恢復", false}));
  EXPECT_EQ(panel_view(paused, installed, monday(17, 0), 0, {}).verdict.text,
            "管理沒有啟用：這台電腦隨時都能上網。");
  EXPECT_EQ(panel_view(paused, installed, monday(17, 0), 0, {.guard = true}).note, std::nullopt);
  installed.task = false;  // never enabled, or removed
  EXPECT_EQ(panel_view(paused, installed, monday(17, 0), 0, {}).note, std::nullopt);
}

// The view is made from one moment: at midnight the today row, the verdict and the chart's
// last bar all move to the new day together.
TEST(PanelView, RowsVerdictAndChartAgreeOnTheDayAtMidnight) {
  pl::Config cfg = enabled_all_day();
  cfg.daily_minutes.fill(60);
  StatusSnapshot s = healthy();
  s.usage = {pl::Usage{{{pl::wall_minute(pl::local_time(monday(12, 0))).date, 50 * 60}}}};
  struct Case {
    const char* name;
    double now;
    std::string today, left;
    double today_bar;
  };
  const std::vector<Case> cases = {
      {"a second before", monday(23, 59, 59), "已用 50 分／最多 1 小時", "今天還剩 10 分", 50},
      {"at midnight", pl::test::local_ts(2026, 11, 10, 0, 0), "已用 0 分／最多 1 小時",
       "今天還剩 1 小時", 0},
  };
  for (const Case& c : cases) {
    const PanelView v = panel_view(cfg, s, c.now, 0, {});
    EXPECT_EQ(v.rows[3].detail, c.today) << c.name;
    EXPECT_NE(v.verdict.text.find(c.left), std::string::npos) << c.name << ": " << v.verdict.text;
    ASSERT_EQ(v.chart.bars.size(), 7u) << c.name;
    EXPECT_EQ(v.chart.bars.back().label, "今天") << c.name;
    EXPECT_EQ(v.chart.bars.back().value, c.today_bar) << c.name;
  }
}

// Until the first reading the chart says it is reading, not that nothing was ever counted.
TEST(PanelView, TheChartWaitsForTheFirstReading) {
  StatusSnapshot counted = healthy();
  counted.usage = {pl::Usage{{{pl::wall_minute(pl::local_time(monday(12, 0))).date, 600}}}};
  const struct {
    const char* name;
    Status st;
    std::string empty;
  } cases[] = {{"nothing read yet", std::nullopt, "讀取中…"},
               {"read, nothing on record", healthy(), "還沒有紀錄"},
               {"read, use on record", counted, ""}};
  for (const auto& c : cases)
    EXPECT_EQ(panel_view(enabled_all_day(), c.st, monday(17, 0), 0, {}).chart.empty_text, c.empty)
        << c.name;
}

// Rows that a job may change show the busy light and "檢查中…"; the others keep their reading
// and the password row follows the settings.
TEST(StatusRows, RowsThatWaitShowTheBusyLight) {
  pl::Config cfg = enabled_all_day();
  cfg.pw = pl::PasswordRecord{"00", "11"};
  const auto waiting = [](const char* title) {
    return StatusRow{"", deck::TEXT_DIM, title, "檢查中…", true};
  };
  const std::vector<StatusRow> read = _status_rows(cfg, healthy());
  const std::vector<StatusRow> rows = _status_rows(
      cfg, healthy(), pl::now_ts(), 0, {.guard = true, .network = true, .notices = true});
  ASSERT_EQ(rows.size(), read.size());
  EXPECT_EQ(rows[0], waiting("背景守護"));
  EXPECT_EQ(rows[1], read[1]);
  EXPECT_EQ(rows[2], waiting("網路狀態"));
  EXPECT_EQ(rows[3], read[3]);
  EXPECT_EQ(rows[4], (StatusRow{"✔", deck::GREEN, "管理密碼", "已設定（打開這個程式要輸入）"}));
  EXPECT_EQ(rows[5], waiting("要注意"));
  // Nothing read yet: the one reading row, waiting or not.
  EXPECT_EQ(_status_rows(cfg, std::nullopt, pl::now_ts(), 0, {.guard = true}).size(), 1u);
}

TEST(StatusRows, WhatEachKindOfJobMakesWait) {
  const double now = monday(22, 0);  // the default week blocks
  StatusSnapshot ruled = healthy();
  ruled.rule = true;
  pl::Config on = pl::default_cfg();
  on.enabled = true;
  struct Case {
    const char* name;
    JobKind kind;
    pl::Config after;
    StatusSnapshot st;
    Waiting waits;
  };
  const std::vector<Case> cases = {
      {"a setting that leaves the rule as it is", JobKind::apply, on, ruled, {}},
      {"a change that lifts the rule", JobKind::apply, pl::default_cfg(), ruled, {.network = true}},
      {"enabling",
       JobKind::install,
       on,
       healthy(),
       {.guard = true, .environment = true, .network = true}},
      {"removal",
       JobKind::remove,
       pl::default_cfg(),
       ruled,
       {.guard = true, .environment = true, .network = true, .notices = true}},
  };
  for (const Case& c : cases) EXPECT_EQ(job_waits(c.kind, c.after, c.st, now), c.waits) << c.name;
  EXPECT_EQ(job_waits(JobKind::remove, on, std::nullopt, now), Waiting{});
}

TEST(SameFile, SizeAndWholeSecond) {
  pl::test::TempProgramData tmp;
  const fs::path a = tmp.root() / "a", b = tmp.root() / "b";
  pl::test::write_bytes(a, "12345");
  pl::test::write_bytes(b, "54321");
  const auto t = fs::file_time_type::clock::now();
  const auto second = std::chrono::floor<std::chrono::seconds>(t);
  fs::last_write_time(a, second + std::chrono::milliseconds(100));
  fs::last_write_time(b, second + std::chrono::milliseconds(900));
  EXPECT_TRUE(_same_file(a, b));
  fs::last_write_time(b, second + std::chrono::milliseconds(1100));
  EXPECT_FALSE(_same_file(a, b));
  fs::last_write_time(b, second);
  pl::test::write_bytes(b, "543210");
  fs::last_write_time(b, second);
  EXPECT_FALSE(_same_file(a, b));
  EXPECT_FALSE(_same_file(a, tmp.root() / "missing"));
}

}  // namespace
}  // namespace pelarin

namespace pelarin {
namespace {

namespace fs = std::filesystem;

// A reading against a simulated system whose every finding answers: the runner finds the
// rule and the task, the record in memory answers for the rest, and the data folder holds a
// heartbeat, a day of use and the guard's lines.
struct Answering {
  pl::test::TempProgramData data;
  pl::FakeRun fake;
  pl::MemorySeams memory;
  pl::Seams seams = memory.seams();
  pl::Heartbeat hb{pl::now_ts(), true, "schedule_block", 42};

  Answering() {
    fake.rule = fake.task = true;
    seams.firewall = [] { return pl::FirewallState{true, {{"公用", true}}}; };
    seams.other_admins = [] { return std::vector<std::string>{"PC\\kid"}; };
    seams.open_to_standard_accounts = [](const fs::path&) { return true; };
    fs::create_directories(pl::app_dir());
    pl::write_guard_file(pl::heartbeat_path(), pl::heartbeat_json(hb));
    pl::save_usage({pl::Usage{{{20000, 60}}}});
    pl::write_log("⚠ 斷網規則被刪掉，已補回");
    pl::write_log("出錯：加入斷網規則失敗：拒絕存取。");
  }
  StatusSnapshot read() { return read_status(std::ref(fake), seams, {}); }
};

TEST(ReadStatus, TakesEveryFinding) {
  Answering system;
  const StatusSnapshot s = system.read();
  EXPECT_TRUE(s.rule);
  EXPECT_TRUE(s.task);
  EXPECT_TRUE(s.svc_ok);
  EXPECT_EQ(s.hb, system.hb);
  EXPECT_TRUE(s.fw_svc);
  EXPECT_EQ(s.fw_prof, (std::vector<std::pair<std::string, bool>>{{"公用", true}}));
  EXPECT_TRUE(s.zone_open);  // the Users hold the right, as Windows comes
  EXPECT_EQ(s.other_admins, std::vector<std::string>{"PC\\kid"});
  EXPECT_EQ(s.safe_mode_guard, false);
  EXPECT_EQ(s.usage, (pl::RuleUse{pl::Usage{{{20000, 60}}}}));
  ASSERT_EQ(s.notices.size(), 1u);
  EXPECT_EQ(s.notices[0].text, "斷網規則被刪掉，已補回");
  EXPECT_TRUE(s.program_folder_open);
  ASSERT_TRUE(s.guard_log.error);
  EXPECT_EQ(s.guard_log.error->text, "加入斷網規則失敗：拒絕存取。");
  EXPECT_EQ(s.guard_log.last, s.guard_log.error->at);
}

// The side findings stay quiet when they cannot be made, and a safe-mode service that could
// not be asked about is unknown, never there; the rule and the task must answer.
TEST(ReadStatus, AFindingThatCannotBeMadeIsNoFinding) {
  Answering system;
  pl::Seams& seams = system.seams;
  seams.rights.held = [](std::string_view) -> bool { throw std::runtime_error("拒絕存取。"); };
  seams.services.exists = [](std::string_view) -> bool { throw std::runtime_error("x"); };
  seams.other_admins = []() -> std::vector<std::string> { throw std::runtime_error("x"); };
  seams.open_to_standard_accounts = [](const fs::path&) -> bool { throw std::runtime_error("x"); };
  // The guard's records cannot be read: a folder stands where each file should be.
  for (const fs::path& file : {pl::usage_path(), pl::log_path()}) {
    fs::remove(file);
    fs::create_directories(file);
  }
  const StatusSnapshot s = system.read();
  EXPECT_EQ(s.guard_log, pl::GuardLines{});
  EXPECT_FALSE(s.program_folder_open);
  EXPECT_EQ(s.usage, pl::RuleUse{});
  EXPECT_TRUE(s.notices.empty());
  EXPECT_FALSE(s.zone_open);
  EXPECT_EQ(s.safe_mode_guard, std::nullopt);
  EXPECT_TRUE(s.other_admins.empty());

  for (const std::string tool : {"netsh", "schtasks"}) {
    const pl::CommandRunner failing = [&](const std::vector<std::string>& args, int timeout) {
      if (args.front().find(tool) != std::string::npos) throw std::runtime_error("拒絕存取。");
      return system.fake(args, timeout);
    };
    EXPECT_THROW(read_status(failing, seams, {}), std::runtime_error) << tool;
  }
}

}  // namespace
}  // namespace pelarin
