#include "pelarin/selftest.h"

#include <windows.h>

#include <chrono>
#include <fstream>
#include <source_location>
#include <stdexcept>

#include "base/utf.h"
#include "base/win32_handles.h"
#include "deck_ui/dialogs.h"
#include "deck_ui/events.h"
#include "pelarin/main_window.h"
#include "pelarin/panel_probe.h"
#include "pelarin/startup.h"
#include "pl_core/enforcement/event_log.h"
#include "pl_core/enforcement/memory_seams.h"
#include "pl_core/os/os.h"
#include "pl_core/paths.h"
#include "pl_core/program_data.h"
#include "pl_core/text_codec.h"

namespace pelarin {

namespace fs = std::filesystem;

namespace {

// A requirement of the walk-through that did not hold.
struct Unmet : std::runtime_error {
  Unmet(const std::string& what, std::source_location at) : std::runtime_error(what), where(at) {}
  std::source_location where;
};

// The default argument is evaluated where require() is called, so the location in the report is
// that of the requirement which failed. The text is an ordinary argument and is built even when
// the condition holds.
void require(bool cond, const std::string& what,
             std::source_location at = std::source_location::current()) {
  if (!cond) throw Unmet(what, at);
}

// The exception must arrive by reference to the caught object, since the casts look at its dynamic
// type; what matches none of them is reported as a plain std::exception.
std::string describe(const std::exception& e) {
  if (dynamic_cast<const Unmet*>(&e)) return std::string("要求不成立: ") + e.what();
  if (dynamic_cast<const pl::Error*>(&e)) return std::string("pl::Error: ") + e.what();
  if (dynamic_cast<const fs::filesystem_error*>(&e))
    return std::string("filesystem_error: ") + e.what();
  return std::string("std::exception: ") + e.what();
}

// Standard output when the process has one; a GUI program borrows its parent's console.
class Stdout {
 public:
  Stdout() {
    handle_ = ::GetStdHandle(STD_OUTPUT_HANDLE);
    // Both null (no handle at all) and INVALID_HANDLE_VALUE (the query failed) count as no output.
    // If the parent has no console to attach to, the handle stays that way and line() does
    // nothing.
    if (!handle_ || handle_ == INVALID_HANDLE_VALUE) {
      if (::AttachConsole(ATTACH_PARENT_PROCESS)) handle_ = ::GetStdHandle(STD_OUTPUT_HANDLE);
    }
    DWORD mode = 0;
    // GetConsoleMode fails for a file or a pipe, which tells redirected output from a real
    // console. Redirected output gets the bytes unchanged; a console gets UTF-16, so that Chinese
    // text does not depend on its code page.
    console_ = handle_ && handle_ != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle_, &mode);
  }
  void line(const std::string& text) {
    if (!handle_ || handle_ == INVALID_HANDLE_VALUE) return;
    const std::string bytes = text + "\n";
    DWORD written = 0;
    if (console_) {
      const std::wstring w = base::widen(bytes);
      ::WriteConsoleW(handle_, w.data(), DWORD(w.size()), &written, nullptr);
    } else {
      ::WriteFile(handle_, bytes.data(), DWORD(bytes.size()), &written, nullptr);
    }
  }

 private:
  HANDLE handle_ = nullptr;
  bool console_ = false;
};

// Being noreturn lets the handlers below with a return type end in this call. The location
// recorded is the one in here, so the dialog's title and the step number are what lead to the
// cause.
[[noreturn]] void unexpected_dialog(const std::string& title) {
  throw Unmet("不該跳出的對話框：「" + title + "」", std::source_location::current());
}

// Every dialog as no step expects it: it fails the step instead of showing a box that would
// wait for a person. Steps put in the answers they expect.
deck::Dialogs unexpected_dialogs() {
  deck::Dialogs d;
  d.ask_yes_no = [](HWND, const std::string& title, const std::string&, deck::Ask) -> bool {
    unexpected_dialog(title);
  };
  d.ask_yes_no_cancel = [](HWND, const std::string& title,
                           const std::string&) -> std::optional<bool> { unexpected_dialog(title); };
  d.ask_integer = [](HWND, const std::string& title, const std::string&, int, int, int,
                     const deck::NumberForms&) -> std::optional<int> { unexpected_dialog(title); };
  d.ask_text = [](HWND, const std::string& title, const std::string&,
                  const deck::Check&) -> std::optional<std::string> { unexpected_dialog(title); };
  d.ask_account = [](HWND, const std::string& title, const std::string&,
                     const deck::AccountCheck&) -> bool { unexpected_dialog(title); };
  const auto box = [](HWND, const std::string& title, const std::string&) {
    unexpected_dialog(title);
  };
  d.show_warning = d.show_info = d.show_error = box;
  return d;
}

// Used as the failure text of the enabling step: which commands the fake runner has received since
// its list was last cleared.
std::string calls_text(const pl::FakeRun& fake) {
  std::vector<std::string> calls;
  for (const auto& call : fake.calls) calls.push_back("[" + pl::join(call, " ") + "]");
  return calls.empty() ? "（沒有任何指令）" : pl::join(calls, ", ");
}

bool contains(const std::string& s, std::string_view part) {
  return s.find(part) != std::string::npos;
}

// The walk-through itself: each step writes its line only when it passed.
class Walk {
 public:
  // The fake goes in by std::ref because a CommandRunner gets copied: every copy must record into
  // the one fake_ that the steps inspect. out and options are kept by reference and have to
  // outlive the Walk.
  Walk(const std::function<void(const std::string&)>& out, const SelftestOptions& options)
      : out_(out),
        before_(options.before_step),
        run_(options.runner ? options.runner(std::ref(fake_)) : std::ref(fake_)) {}

  void run() {
    pl::Config cfg = pl::default_cfg();
    guard_follows_the_settings(cfg);
    guard_clears_an_expired_override(cfg);
    removal_leaves_nothing();

    step(7);
    deck::dialogs().ask_yes_no = [](HWND, const std::string&, const std::string&, deck::Ask) {
      return true;
    };
    deck::Window root;
    root.withdraw();
    // Declared after root: a step that fails during a job ends the job before the window.
    pl::Seams panel_seams = memory_.seams();
    panel_seams.clock = [this] { return pl::now_ts() + later_; };
    PLApp app(root, run_, false, panel_seams);
    panel_opens(app);
    first_press_asks_to_enable(app);
    enabling_installs(app);
    slots_are_checked_and_saved(app);
    overrides_change_the_rule(app);
    password_guards_the_panel(root, app);
    status_rows_warn(app);
    removal_resets_the_panel(app);

    step(15);
    // Closed as the parent closes it: no job, no edit left, so it goes at once.
    ::SendMessageW(root.hwnd(), WM_CLOSE, 0, 0);
    require(!root.alive(), "視窗關不掉");
  }

  // Stays readable after a failure, because the Walk lives outside the try block in selftest(); 0
  // means that no step had begun.
  int current_step() const { return current_; }

 private:
  void guard_follows_the_settings(pl::Config& cfg) {
    step(1);
    pl::save_cfg(cfg);
    tick(1);
    require(!fake_.rule, "停用時不該有規則");

    step(2);
    cfg.enabled = true;
    // The second field is the end time in epoch seconds, and 0 means no end: this block must hold
    // although 0 lies far in the past, while step 5's end of now - 5 counts as expired.
    cfg.override = pl::Override{"block", 0};
    pl::save_cfg(cfg);
    tick(2);
    require(fake_.rule, "手動斷網後該有規則");
    const auto [running, hb] = pl::heartbeat();
    require(running && hb && hb->blocked, "心跳該是新的且是斷網");

    step(3);
    // The loop does not stop at the first match, so this ends up at the latest add command. It
    // points into fake_.calls and is valid only while no further command runs.
    const std::vector<std::string>* add = nullptr;
    for (const auto& c : fake_.calls)
      if (std::find(c.begin(), c.end(), "add") != c.end()) add = &c;
    require(add != nullptr, "沒有加規則的指令");
    auto has = [&](std::string_view a) {
      return std::find(add->begin(), add->end(), a) != add->end();
    };
    // The address may be one part of a longer argument, so a substring is enough here; the
    // direction and the action must each be a whole argument.
    const bool names_range = std::any_of(
        add->begin(), add->end(), [](const std::string& a) { return contains(a, "192.169.0.0"); });
    require(has("dir=out") && has("action=block") && names_range, "加規則的指令不對");

    step(4);
    // The override has to go first, as it would outrank the week. Slots are minutes from midnight,
    // so 0 to 1440 (24 × 60) is the whole day, and the rule must disappear although the panel's
    // switch stays on.
    cfg.override.reset();
    for (auto& d : cfg.week) d = {{0, 1440}};
    pl::save_cfg(cfg);
    tick(1);
    const std::optional<pl::Heartbeat> hb4 = pl::heartbeat().second;
    require(!fake_.rule && hb4 && !hb4->blocked, "全天開放後規則該拿掉");
  }

  void guard_clears_an_expired_override(pl::Config& cfg) {
    step(5);
    cfg.override = pl::Override{"allow", pl::now_ts() - 5};
    pl::save_cfg(cfg);
    tick(1);
    // Read back from disk on purpose: the local cfg still holds the override, and only the saved
    // settings show that the guard cleared it.
    require(!pl::load_cfg().override, "過期的暫時開放沒有清掉");
    const auto log = pl::read_log();
    require(std::any_of(log.begin(), log.end(),
                        [](const std::string& l) { return contains(l, "手動斷網 → 斷網"); }),
            "紀錄裡沒有「手動斷網 → 斷網」");
    out_(
        "  ✔ "
        "背景守護：停用不擋、手動斷網會加規則、全天開放會拿掉、過期的暫時開放自動清掉、有寫紀錄與心"
        "跳");
  }

  void removal_leaves_nothing() {
    step(6);
    fake_.rule = true;
    fake_.calls.clear();
    pl::uninstall_with([](const std::string&, pl::Tag) {}, run_, memory_.seams());
    require(!fake_.rule && !fs::exists(pl::app_dir()), "完全移除後規則或資料夾還在");
    out_("  ✔ 完全移除：刪排程、刪規則、刪設定資料夾");
  }

  void panel_opens(PLApp& app) {
    deck::process_events();
    PanelProbe panel(app);
    require(panel.button(PanelButton::toggle).text() == "啟用上網時間管理", "啟用按鈕文字不對");
    const auto& days = panel.days();
    require(days.size() == 7 && days[0]->text() == "16-21" && days[5]->text() == "9-21",
            "七天時段沒有帶出預設值");
    // A zoom step that changes the scale rebuilds the body, so entry and button pointers taken
    // before it are stale afterwards. Later steps ask the probe for them again.
    panel.zoom(deck::ZOOM_STEP);
    deck::process_events();
    out_("  ✔ 主畫面可建立、七天時段帶出預設值、A+ 重建正常");
  }

  void first_press_asks_to_enable(PLApp& app) {
    step(8);
    auto& d = deck::dialogs();
    bool informed = false;
    d.show_info = [&](HWND, const std::string&, const std::string&) { informed = true; };
    app.block_now();
    // Both halves matter: the parent was told, and no job was started behind the message.
    require(informed && !PanelProbe(app).busy(), "沒啟用時按立即斷網沒有先提示");
    out_("  ✔ 還沒啟用時按「立即斷網」→ 先提示要啟用");
  }

  void enabling_installs(PLApp& app) {
    step(9);
    app.toggle();
    wait(app);
    // After wait() the job has ended, so the settings on disk and the fake's task can be read
    // without racing the worker.
    require(pl::load_cfg().enabled && fake_.task, calls_text(fake_));
    out_("  ✔ 啟用：存設定、建排程、啟動（假的執行器，沒碰真的系統）");
  }

  void slots_are_checked_and_saved(PLApp& app) {
    step(10);
    auto& d = deck::dialogs();
    bool warned = false;
    d.show_warning = [&](HWND, const std::string&, const std::string&) { warned = true; };
    const PanelProbe panel(app);
    deck::Entry& wednesday = *panel.days()[2];
    // Ends before it starts, so it would run past midnight. The refusal happens before any job
    // starts, which is why no wait() follows this save.
    wednesday.set_text("21-8");
    app.save_week();
    require(warned && !panel.busy(), "跨半夜的時段沒有擋下");
    wednesday.set_text("16:00～21:30");
    app.save_week();
    wait(app);
    // 16:00 is 16 × 60 = 960 and 21:30 is 21 × 60 + 30 = 1290. The field must also be rewritten in
    // the short form, where full hours lose their minutes.
    require(pl::load_cfg().week[2] == pl::DaySlots{{960, 1290}} && wednesday.text() == "16-21:30",
            "「16:00～21:30」沒有存成 16-21:30");
    out_("  ✔ 時段：跨半夜擋下；「16:00～21:30」存成 16-21:30");
  }

  void overrides_change_the_rule(PLApp& app) {
    step(11);
    auto& d = deck::dialogs();
    const PanelProbe panel(app);
    d.ask_integer = [](HWND, const std::string&, const std::string&, int, int, int,
                       const deck::NumberForms&) { return std::optional<int>(0); };
    app.block_now();
    wait(app);
    require(fake_.rule && pl::load_cfg().override == pl::Override{"block", 0} &&
                contains(panel.verdict().text(), "手動斷網"),
            "立即斷網沒有加規則");
    d.ask_integer = [](HWND, const std::string&, const std::string&, int, int, int,
                       const deck::NumberForms&) { return std::optional<int>(30); };
    app.temp_allow();
    wait(app);
    require(!fake_.rule && contains(panel.verdict().text(), "暫時開放"), "暫時開放沒有拿掉規則");
    app.resume();
    wait(app);
    require(!pl::load_cfg().override, "恢復照時段後還有手動設定");
    out_("  ✔ 立即斷網（馬上加規則）→ 暫時開放 30 分鐘（馬上拿掉）→ 恢復照時段");
  }

  void password_guards_the_panel(deck::Window& root, PLApp& app) {
    step(12);
    auto& d = deck::dialogs();
    const std::string password = "abc";
    int asked = 0;
    // Each prompt takes its entry through its check, as the real one does.
    d.ask_text = [&](HWND, const std::string&, const std::string&, const deck::Check& accept) {
      if (++asked > 2) return std::optional<std::string>();
      if (accept) accept(password);
      return std::optional<std::string>(password);
    };
    app.set_password();
    wait(app);
    const pl::Config c = pl::load_cfg();
    require(c.pw && pl::check_pw(c, password), "密碼沒有存好");
    // The prompt takes an entry only once its check has answered, as the real one does.
    const auto typing = [](std::string entry) {
      return [entry](HWND, const std::string&, const std::string&, const deck::Check& accept) {
        for (int i = 0; i < 3 && accept(entry); ++i) {
        }
        return std::optional<std::string>(entry);
      };
    };
    d.ask_text = typing(password);
    require(ask_password(root, c, memory_.seams().accounts), "對的密碼進不去");
    const auto real_error = d.show_error;
    d.ask_text = typing("z");
    d.show_error = [](HWND, const std::string&, const std::string&) {};
    const bool let_in = ask_password(root, c, memory_.seams().accounts);
    d.show_error = real_error;
    require(!let_in, "錯的密碼也進得去");
    out_("  ✔ 管理密碼：設定後打開要輸入，錯三次關掉");
  }

  void status_rows_warn(PLApp& app) {
    step(13);
    later_ += GUARD_START_S;  // long enough after enabling to stop waiting for the guard
    PanelProbe panel(app);
    // Handed straight to the panel, with no worker thread involved. The task exists but there is
    // no heartbeat, and one of three firewall profiles is off, so the panel has two separate
    // things to warn about.
    panel.show(StatusSnapshot{.rule = false,
                              .task = true,
                              .svc_ok = false,
                              .hb = std::nullopt,
                              .fw_svc = true,
                              .fw_prof = {{"網域", true}, {"私人", true}, {"公用", false}},
                              .zone_open = false,
                              .other_admins = {},
                              .safe_mode_guard = true});
    require(panel.button(PanelButton::toggle).text() == "修好背景守護",
            "按鈕沒有變「修好背景守護」");
    std::vector<std::string> texts;
    for (const auto& row : panel.rows())
      for (const deck::Label* label : row) texts.push_back(label->text());
    const std::string txt = pl::join(texts, " ");
    // All rows are searched as one text: the code and the guard warning must be there, while the
    // words for firewall and scheduled task must appear nowhere.
    require(contains(txt, "FW-P") && contains(txt, "沒在跑") && !contains(txt, "防火牆") &&
                !contains(txt, "排程"),
            "狀態列不對：" + txt);
    out_(
        "  ✔ 背景守護沒在跑、防火牆公用設定檔關掉 → "
        "狀態列會警告（不露出機制字眼）、按鈕變「修好背景守護」");
  }

  void removal_resets_the_panel(PLApp& app) {
    step(14);
    app.remove();
    wait(app);
    // The button text is the one step 7 found on a fresh panel.
    require(!fake_.rule && !fake_.task &&
                PanelProbe(app).button(PanelButton::toggle).text() == "啟用上網時間管理",
            "完全移除後畫面沒有回到「啟用上網時間管理」");
    out_("  ✔ 完全移除後畫面回到「啟用上網時間管理」");
  }

  void step(int n) {
    current_ = n;
    if (before_) before_(n);
  }
  // The simulated system only: no message reaches a real screen, no real right changes,
  // and no time server is asked, whose answer on a computer with a wrong clock would
  // change the decisions checked.
  void tick(std::uint64_t n) { pl::enforce_loop(nullptr, n, run_, memory_.seams()); }
  // Handles the window's messages until the job has ended; the job's messages wake it.
  static void wait(PLApp& app) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    for (;;) {
      deck::process_events();
      if (!PanelProbe(app).busy()) return;
      if (std::chrono::steady_clock::now() > deadline) throw pl::Error("動作沒有跑完");
      ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
  }

  const std::function<void(const std::string&)>& out_;
  const std::function<void(int)>& before_;
  pl::FakeRun fake_;
  pl::MemorySeams memory_;
  pl::CommandRunner run_;  // fake_, or what a test made of it
  int current_ = 0;
  double later_ = 0;  // how far the panel's clock is ahead of the real one
};

// Where the walk-through stopped: the step, and the line of an unmet requirement.
std::string trace(const Walk& walk, const std::exception* e) {
  std::string where = "    在第 " + std::to_string(walk.current_step()) + " 步";
  // A null e, from an exception of unknown type, casts to null as well, which leaves just the
  // step. The compiler may record a full path; only the file name is printed.
  if (auto* unmet = dynamic_cast<const Unmet*>(e))
    where += std::string("（") + fs::path(unmet->where.file_name()).filename().string() + ":" +
             std::to_string(unmet->where.line()) + "）";
  return where;
}

fs::path make_temp_folder() {
  std::uint8_t bytes[6];
  pl::os::random_bytes(bytes);
  std::string name = "pelarin_";
  // Each byte gives two hex digits, high half first: 0xA7 becomes "a7". Six random bytes make
  // twelve digits, so that runs do not share a folder.
  for (std::uint8_t b : bytes)
    name += "0123456789abcdef"[b >> 4], name += "0123456789abcdef"[b & 15];
  const fs::path p = fs::temp_directory_path() / name;
  fs::create_directories(p);
  return p;
}

// Deletes a folder with everything in it; read-only files too, failures ignored.
void remove_all_quietly(const fs::path& p) {
  // The attributes are reset first because Windows refuses to delete read-only files. An error
  // while listing ends the loop only; the deletion is still tried.
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(p, ec); !ec && it != fs::end(it);
       it.increment(ec))
    ::SetFileAttributesW(it->path().c_str(), FILE_ATTRIBUTE_NORMAL);
  fs::remove_all(p, ec);
}

}  // namespace

int selftest(const SelftestOptions& options) {
  std::vector<std::string> report;
  Stdout console;
  const std::function<void(const std::string&)> out = [&](const std::string& text) {
    report.push_back(text);
    console.line(text);
  };

  out("=== 上網時間管理 自我檢查 ===");
  const auto [ok, lines] = options.core_checks ? options.core_checks() : pl::self_check();
  for (const std::string& l : lines) out(l);

  const fs::path temp = make_temp_folder();
  bool ui_ok = true;
  {
    const pl::ProgramDataRedirect redirect(temp.string());
    const deck::Dialogs saved = deck::dialogs();
    deck::dialogs() = unexpected_dialogs();
    Walk walk(out, options);
    try {
      walk.run();
    } catch (const std::exception& e) {
      ui_ok = false;
      out("  🚨 測試失敗：" + describe(e) + "\n" + trace(walk, &e));
    } catch (...) {
      ui_ok = false;
      out("  🚨 測試失敗：不明的錯誤\n" + trace(walk, nullptr));
    }
    deck::dialogs() = saved;
  }
  remove_all_quietly(temp);

  const bool all_ok = ok && ui_ok;
  out(std::string(48, '='));
  out(std::string("總結：") + (all_ok ? "✅ 全部通過" : "🚨 有問題"));

  std::string text;
  for (const std::string& r : report) text += r + "\n";
  const fs::path dir = options.report_dir.empty() ? program_folder() : options.report_dir;
  std::ofstream file(dir / "selftest_result.txt", std::ios::binary | std::ios::trunc);
  file.write(text.data(), std::streamsize(text.size()));
  return all_ok ? 0 : 1;
}

}  // namespace pelarin
