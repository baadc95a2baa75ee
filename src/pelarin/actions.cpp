// The handlers behind the main window's buttons: ask, validate, change the in-memory
// configuration, redraw, then hand the system work to a job.
#include <windows.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "deck_ui/dialogs.h"
#include "pelarin/core/extra_today.h"
#include "pelarin/core/job_report.h"
#include "pelarin/main_window.h"
#include "pl_core/enforcement/clock_watch.h"
#include "pl_core/enforcement/event_log.h"
#include "pl_core/os/os.h"
#include "pl_core/text_codec.h"

namespace pelarin {

namespace {

// A dialog text, one line per part.
std::string lines(const std::vector<std::string>& parts) {
  return pl::join(parts, "\n");
}

const std::string ENABLE_TEXT =
    lines({"啟用後，這台電腦只有在下面設定的時段可以上網。", "",
           "• 會在系統裡加入開機自動執行的背景守護，只擋網際網路，家裡區網照通",
           "• 隨時可以按「暫停管理」或「完全移除」改回來",
           "• ⚠️ "
           "直接刪掉這個程式，不會解除上網限制——程式請留著，要解除請用程式裡的按鈕",
           "",
           "⚠️ 孩子用的 Windows "
           "帳號要是「標準使用者」，不然孩子自己也能關掉。",
           "", "要啟用嗎？"});
const std::string PAUSE_TEXT = lines({"暫停後這台電腦隨時都能上網，背景守護會留著。",
                                      "之後按「啟用上網時間管理」就恢復。", "", "要暫停嗎？"});
const std::string BLOCK_PROMPT =
    lines({"要斷多久？（分鐘）", "", "輸入 0＝一直斷，直到按「恢復照時段」"});
// The minutes of "立即斷網" and "暫時開放上網" in the limit field's forms; "1:30" is not one
// of them there, as "21:00" would be 21 hours.
const deck::NumberForms MINUTES{.read = pl::parse_minutes, .hint = "例如 30、90 或 1.5 小時"};
const std::string PASSWORD_PROMPT = lines({"新密碼（打開這個程式時要輸入）", "留空白＝取消密碼"});
const std::string REMOVE_PASSWORD_TEXT = "確定不用管理密碼了嗎？打開這個程式就不會再問密碼。";
const std::string REMOVE_TEXT =
    lines({"會移除背景守護、解除斷網、刪掉所有設定（含密碼），這台電腦恢復隨時可上網。", "",
           "這個程式本身不會被刪，之後還能再啟用。", "", "要完全移除嗎？"});

// A recorded zone by its name and offset now; by its key alone where this computer's zone
// table lacks it.
std::string recorded_zone_text(const pl::os::TimeZone& zone) {
  return zone.found() ? pl::zone_text(pl::os::time_zone(zone)) : zone.key();
}

// The system's zone; none when it cannot be read, and then the recorded one stays.
std::optional<pl::os::ZoneReading> system_zone() {
  try {
    return pl::os::time_zone();
  } catch (const pl::os::SystemError&) {
    return std::nullopt;
  }
}

std::string zone_question(const pl::os::ZoneReading& now, const pl::os::TimeZone& recorded) {
  return lines(
      {"這台電腦的時區換了：", "　現在：" + pl::zone_text(now),
       "　啟用管理時：" + recorded_zone_text(recorded), "",
       "可以上網的時段一直照啟用管理時的時區算。", "全家搬家或出國了，請按「是」改照現在的時區；",
       "不知道是誰改的（例如孩子自己改的），請按「否」，時段照舊。", "", "要改照現在的時區嗎？"});
}

// What saving the days' fields merges, a line for each set of slots that becomes one: read
// before the fields take the saved week's text.
std::vector<std::string> merges_in(const std::vector<deck::Entry*>& days) {
  std::vector<std::string> notes;
  for (size_t i = 0; i < days.size(); ++i)
    for (std::string& note : pl::merge_notes(i, days[i]->text())) notes.push_back(std::move(note));
  return notes;
}

// Who is signed in now, for a job: nobody is asked for while no account is set apart, and
// sessions that cannot be read are no one's.
pl::Sessions signed_in_now(const pl::Config& c, const pl::Accounts& accounts) {
  if (!pl::accounts_in_use(c)) return std::vector<pl::SignedIn>{};
  try {
    return pl::sessions_of(accounts.signed_in());
  } catch (...) {
    return std::nullopt;
  }
}

// The rule as the saved settings decide now, the way the guard does: for who is signed in
// while accounts are in use. What it went by comes back for the verdict.
struct Applied {
  pl::RuleUse use;
  pl::Sessions who;
};
Applied apply_saved(const pl::Config& c, const pl::CommandRunner& run,
                    const pl::Accounts& accounts) {
  Applied by{pl::read_usage().use, signed_in_now(c, accounts)};
  pl::apply_now_locked(c, run, by.use, by.who);
  return by;
}

}  // namespace

void PLApp::_save_and_apply(const std::string& msg, const std::vector<std::string>& notes) {
  _rows_wait(JobKind::apply);
  // The job works on a copy: the window's record is the GUI thread's alone.
  _work([c = cfg, run = run, folder = seams_.folder, accounts = seams_.accounts, msg,
         notes](const pl::LogSink& log) {
    pl::claim_data_dir(log, folder);
    pl::save_cfg(c);
    if (c.enabled) apply_saved(c, run, accounts);
    log(msg, pl::Tag::ok);
    for (const std::string& note : notes) log(note, pl::Tag::none);
    pl::write_log("（設定畫面）" + pl::without_mark(msg));
  });
  // After the job has begun: the rows it may change wait for a reading from after it.
  _render();
}

bool PLApp::_refuse_unread() {
  if (!unread_) return false;
  log->write("⚠ 讀不到目前的設定，不能儲存：請在程式上按右鍵 →「以系統管理員身分執行」。",
             deck::Tone::warn);
  return true;
}

bool PLApp::_need_enabled(const std::string& title) {
  if (cfg.enabled) return false;
  deck::dialogs().show_info(root.hwnd(), title, "請先按「啟用上網時間管理」。");
  return true;
}

std::string PLApp::_read_week() {
  if (ent.empty()) return {};  // an account without a table of its own: nothing typed
  pl::Week week;
  pl::DailyLimits limits{};
  // The first refusal in reading order: the box names it and the focus goes to it.
  struct Refusal {
    deck::Entry* field;
    std::string title, text, hint;
  };
  std::optional<Refusal> first;
  for (size_t i = 0; i < 7; ++i) {
    const std::string typed = ent[i]->text();
    auto [slots, err] = pl::parse_day(typed);
    ent[i]->set_refused(!slots);
    if (slots)
      week[i] = std::move(*slots);
    else if (!first)
      first = Refusal{ent[i], "時段格式不對", pl::WEEKDAYS[i] + "：" + err,
                      pl::uses_12_hour_clock(typed) ? "請用 24 小時制，例如 16-21" : ""};
    auto [minutes, why] = pl::parse_limit(day_limits_[i]->text());
    day_limits_[i]->set_refused(!why.empty());
    limits[i] = minutes;
    if (!why.empty() && !first)
      first =
          Refusal{day_limits_[i], "每天最多的格式不對", pl::WEEKDAYS[i] + "每天最多：" + why, ""};
  }
  if (first) {
    deck::dialogs().show_warning(
        root.hwnd(), first->title,
        first->hint.empty() ? first->text : first->text + "\n" + first->hint);
    // After the box: its closing hands the focus back to the window as a whole.
    first->field->focus();
    return first->text;
  }
  const bool all_blank =
      std::all_of(week.begin(), week.end(), [](const pl::DaySlots& d) { return d.empty(); });
  if (all_blank &&
      !deck::dialogs().ask_yes_no(root.hwnd(), "整週都不能上網？",
                                  "七天全部空白＝整週都不能上網。確定嗎？", deck::Ask::warning))
    return "取消";
  cfg = with_week(cfg, _chosen(), week, limits);
  for (size_t i = 0; i < 7; ++i) {
    ent[i]->set_text(pl::day_text(week[i]));
    day_limits_[i]->set_text(pl::limit_text(limits[i]));
  }
  return {};
}

void PLApp::_ask_zone() {
  if (unread_ || !cfg.zone) return;
  const std::optional<pl::os::ZoneReading> now = system_zone();
  if (!now || now->key == cfg.zone->key()) return;
  // No is the default: a child may have changed it.
  if (!deck::dialogs().ask_yes_no(root.hwnd(), "時區換了", zone_question(*now, *cfg.zone),
                                  deck::Ask::warning)) {
    log->write("時段照舊，照啟用管理時的時區：" + recorded_zone_text(*cfg.zone), deck::Tone::dim);
    return;
  }
  cfg.zone = pl::os::TimeZone(now->key);
  _save_and_apply("✅ 時段改照現在的時區：" + pl::zone_text(*now));
}

void PLApp::toggle() {
  if (busy || _refuse_unread()) return;
  const ToggleAction what = toggle_action(cfg, st, now_(), guard_started_);
  if (what == ToggleAction::pause) {
    if (!deck::dialogs().ask_yes_no(root.hwnd(), "暫停管理", PAUSE_TEXT, deck::Ask::question))
      return;
    cfg.enabled = false;
    cfg.override.reset();
    _save_and_apply("✅ 已暫停管理：現在隨時可以上網");
    return;
  }
  if (what == ToggleAction::enable && !deck::dialogs().ask_yes_no(root.hwnd(), "啟用上網時間管理",
                                                                  ENABLE_TEXT, deck::Ask::question))
    return;
  const std::vector<std::string> merges = merges_in(ent);
  if (!_read_week().empty()) return;
  cfg.enabled = true;
  // The zone of the first enabling: from then on only the question at opening moves it.
  if (!cfg.zone) cfg.zone = pl::os::TimeZone(pl::os::time_zone().key);
  guard_started_ = now_();
  _rows_wait(JobKind::install);
  _work([c = cfg, run = run, seams = seams_, merges](const pl::LogSink& log) {
    log("▶ 啟用上網時間管理", pl::Tag::cmd);
    StepFailures failures;
    const pl::LogSink watched = failures.watch(log);
    // Nothing of someone else's in the folder outlives enabling, nor is read by it.
    pl::prepare_data_dir(watched, seams.folder);
    pl::save_cfg(c);
    pl::install_from(own_program(), watched, run, seams);
    const Applied by = apply_saved(c, run, seams.accounts);
    // The guard is in place whatever a side step did: the verdict holds, with what is missing.
    log("✅ " + pl::verdict(c, pl::now_ts(), by.use, by.who).text, pl::Tag::ok);
    for (const std::string& note : merges) log(note, pl::Tag::none);
    if (const std::string missing = enabling_shortfall(failures.lines()); !missing.empty())
      log(missing, pl::Tag::warn);
  });
  // After the job has begun: the rows it may change wait for a reading from after it.
  _render();
}

void PLApp::block_now() {
  if (busy || _refuse_unread() || _need_enabled("立即斷網")) return;
  const std::optional<int> m =
      deck::dialogs().ask_integer(root.hwnd(), "立即斷網", BLOCK_PROMPT, 0, 0, 10080, MINUTES);
  if (!m) return;
  const double now = now_();
  cfg.override = pl::Override{"block", *m > 0 ? now + *m * 60.0 : 0.0};
  _save_and_apply("✅ 已斷網" + (*m > 0 ? "，" + std::to_string(*m) + " 分鐘後恢復照時段"
                                       : std::string("，按「恢復照時段」才會再通")));
}

void PLApp::temp_allow() {
  if (busy || _refuse_unread() || _need_enabled("暫時開放上網")) return;
  const std::optional<int> m = deck::dialogs().ask_integer(
      root.hwnd(), "暫時開放上網", "開放多久？（分鐘，最多 720）", 30, 1, 720, MINUTES);
  if (!m) return;
  const double now = now_();
  const double until = now + *m * 60.0;
  cfg.override = pl::Override{"allow", until};
  _save_and_apply("✅ 已暫時開放 " + std::to_string(*m) + " 分鐘，到 " +
                  pl::when_text(until, now, pl::zone_of(cfg)));
}

void PLApp::give_extra_today() {
  const std::string title = "今天多給";
  if (busy || _refuse_unread() || _need_enabled(title)) return;
  const double now = now_();
  const ExtraToday today = extra_today(cfg, chosen_, now);
  // While accounts are in use the dialogs and the line name whose rules take the minutes.
  const std::string whose = pl::accounts_in_use(cfg) ? today.name : "";
  const std::string titled = whose.empty() ? title : title + "：" + whose;
  if (!today.refusal.empty()) {
    deck::dialogs().show_info(root.hwnd(), titled, today.refusal);
    return;
  }
  const int room = extra_room(today);
  const std::string given =
      today.given > 0 ? "（已多給 " + pl::minutes_text(today.given) + "）" : std::string();
  const std::optional<int> m = deck::dialogs().ask_integer(
      root.hwnd(), titled,
      lines({"今天最多 " + pl::minutes_text(*today.limit) + given + "。",
             "要多給多久？（分鐘，最多 " + std::to_string(room) + "，只算今天）"}),
      std::min(30, room), 1, room, MINUTES);
  if (!m) return;
  give_extra(cfg, today.sid, now, *m);
  _save_and_apply("✅ 今天多給 " + (whose.empty() ? "" : whose + " ") + pl::minutes_text(*m) +
                  "，今天最多 " + pl::minutes_text(*today.limit + *m));
}

void PLApp::resume() {
  if (busy || _refuse_unread()) return;
  if (!cfg.override || cfg.override->mode.empty()) {
    log->write("目前就是照時段在跑，不用恢復。", deck::Tone::dim);
    return;
  }
  cfg.override.reset();
  _save_and_apply("✅ 已恢復照時段");
}

void PLApp::save_week() {
  if (busy || _refuse_unread() || ent.empty()) return;
  const std::vector<std::string> merges = merges_in(ent);
  if (!_read_week().empty()) return;
  // A save of the general week ends with the computer's sentence; an account's week decides
  // only while it is signed in, which the status rows tell.
  const std::optional<AccountChoice> account = _chosen();
  const std::string after = !cfg.enabled ? "（還沒啟用管理）" : account ? "" : _verdict().text;
  _save_and_apply(week_saved(account) + after, merges);
}

void PLApp::choose_account(const std::optional<std::string>& sid) {
  if (busy || sid == chosen_) return;
  // What was typed for one account is never shown as another's: saved first, or dropped.
  if (_week_edited()) {
    const std::optional<bool> save =
        deck::dialogs().ask_yes_no_cancel(root.hwnd(), "儲存時段", "時段還沒儲存，要先儲存嗎？");
    if (!save) return;
    if (*save) {
      save_week();
      if (!busy) return;  // a refused slot: the table stays to be fixed
    }
  }
  chosen_ = sid;
  _show_chosen(false);
}

void PLApp::set_account_kind(RulesKind kind) {
  if (busy || _refuse_unread()) return;
  const std::optional<AccountChoice> account = _chosen();
  if (!account || account->kind == kind) return;
  if (const std::optional<KindQuestion> q = kind_question(*account, kind);
      q && !deck::dialogs().ask_yes_no(root.hwnd(), q->title, q->text, deck::Ask::warning))
    return;
  cfg = with_kind(cfg, *account, kind);
  // Made anew before the job: the focus stays on the pressed button, which the job then
  // disables and gives back.
  _show_chosen(false);
  _save_and_apply(kind_done(*account, kind));
}

void PLApp::forget_account(const std::string& sid) {
  if (busy || _refuse_unread()) return;
  const auto it = std::find_if(choices_.begin(), choices_.end(),
                               [&](const AccountChoice& c) { return c.gone && c.sid == sid; });
  if (it == choices_.end()) return;
  const AccountChoice account = *it;
  if (!deck::dialogs().ask_yes_no(root.hwnd(), "刪除帳號的設定", forget_question(account),
                                  deck::Ask::warning))
    return;
  cfg = forgotten(cfg, sid);
  _show_chosen(true);
  _save_and_apply(forgotten_done(account));
}

void PLApp::copy_day(int source, const std::vector<int>& targets) {
  if (_refuse_unread()) return;
  const std::string slots = ent[size_t(source)]->text();
  const std::string limit = day_limits_[size_t(source)]->text();
  for (int t : targets) {
    ent[size_t(t)]->set_text(slots);
    day_limits_[size_t(t)]->set_text(limit);
  }
  log->write("已複製 " + pl::WEEKDAYS[size_t(source)] + " 的時段，記得按「儲存時段」。",
             deck::Tone::dim);
}

void PLApp::set_password() {
  if (busy || _refuse_unread()) return;
  auto& d = deck::dialogs();
  const std::optional<std::string> first =
      d.ask_text(root.hwnd(), "設定管理密碼", PASSWORD_PROMPT, {});
  if (!first) return;
  if (first->empty()) {
    // No is the default: an Enter too many must not open the panel to everyone.
    if (cfg.pw &&
        !d.ask_yes_no(root.hwnd(), "取消管理密碼", REMOVE_PASSWORD_TEXT, deck::Ask::warning))
      return;
    cfg.pw.reset();
    _save_and_apply("✅ 管理密碼已取消");
    return;
  }
  // The key derivation takes a moment: it runs in the second prompt's check, beside the
  // event loop, while the prompt shows disabled.
  std::optional<pl::PasswordRecord> record;
  const deck::Check derive = [&](const std::string& typed) -> std::optional<std::string> {
    if (typed == *first) record = pl::hash_pw(typed);
    return std::nullopt;
  };
  const std::optional<std::string> second =
      d.ask_text(root.hwnd(), "設定管理密碼", "再輸入一次", derive);
  if (!second || *second != *first || !record) {
    d.show_warning(root.hwnd(), "設定管理密碼", "兩次不一樣，沒有改。");
    return;
  }
  cfg.pw = *record;
  _save_and_apply("✅ 管理密碼已設定");
}

void PLApp::show_log() {
  const std::vector<std::string> got = pl::read_log(40);
  log->write("── 最近的紀錄 ──", deck::Tone::cmd);
  if (got.empty())
    log->write("（還沒有紀錄）", deck::Tone::dim);
  else
    log->write(pl::join(got, "\n"), deck::Tone::dim);
  _open_log_window(log_window_, LogShown::all);
}

void PLApp::show_notices() {
  log->write("── 要注意（過去 " + std::to_string(pl::NOTICE_DAYS) + " 天，最近的在前）──",
             deck::Tone::cmd);
  if (!st) {
    log->write("（還在讀取，請稍候再按）", deck::Tone::dim);
  } else if (st->notices.empty()) {
    log->write("（沒有）", deck::Tone::dim);
  } else {
    std::vector<std::string> lines;
    for (const pl::Notice& n : st->notices) lines.push_back(pl::notice_text(n, pl::zone_of(cfg)));
    log->write(pl::join(lines, "\n"), deck::Tone::warn);
  }
  // The window reads the log itself: every notice it holds, also before the first reading.
  _open_log_window(notices_window_, LogShown::notices);
}

void PLApp::_open_log_window(std::unique_ptr<LogWindow>& w, LogShown shown) {
  // One of each kind: a window the parent closed is made anew.
  if (!w || !w->alive()) w = std::make_unique<LogWindow>(shown);
  w->present();
}

void PLApp::remove() {
  if (busy) return;
  if (!deck::dialogs().ask_yes_no(root.hwnd(), "完全移除", REMOVE_TEXT, deck::Ask::warning)) return;
  cfg = pl::default_cfg();
  _show_chosen(false);
  _rows_wait(JobKind::remove);
  _work([run = run, seams = seams_](const pl::LogSink& log) {
    log("▶ 完全移除", pl::Tag::cmd);
    StepFailures failures;
    pl::uninstall_with(failures.watch(log), run, seams);
    if (const std::string left = removal_shortfall(failures.lines()); !left.empty())
      log(left, pl::Tag::warn);
    else
      log("✅ 已完全移除，現在隨時可以上網", pl::Tag::ok);
  });
  // After the job has begun: the rows it may change wait for a reading from after it.
  _render();
}

void PLApp::sign_out_away() {
  if (busy || !offer_) return;
  const SignOutOffer offer = *offer_;
  // No is the default: signing out closes what the other account has open.
  if (!deck::dialogs().ask_yes_no(
          root.hwnd(), "登出 " + offer.name,
          lines({offer.name + " 還登入著（切換使用者），這台電腦照他的時段現在不能上網。", "",
                 "登出會關掉 " + offer.name + " 開著的程式，沒儲存的東西會不見。", "",
                 "要登出 " + offer.name + " 嗎？"}),
          deck::Ask::warning))
    return;
  _work([sign_out = seams_.accounts.sign_out, offer](const pl::LogSink& log) {
    log("▶ 登出 " + offer.name, pl::Tag::cmd);
    sign_out(offer.session);
    log("✅ 已登出 " + offer.name, pl::Tag::ok);
  });
}

}  // namespace pelarin
