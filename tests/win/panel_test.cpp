// The control panel on a hidden window, driven like the parent would, with the simulated
// runner and scripted dialogs.
#include <windows.h>

#include <commctrl.h>
#include <richedit.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "base/utf.h"
#include "deck_ui/dialogs.h"
#include "deck_ui/draw.h"
#include "deck_ui/events.h"
#include "deck_ui/screen.h"
#include "deck_ui/widget.h"
#include "pelarin/main_window.h"
#include "pelarin/panel_probe.h"
#include "pelarin/panel_start.h"
#include "pelarin/startup.h"
#include "pl_core/enforcement/clock_watch.h"
#include "pl_core/enforcement/event_log.h"
#include "pl_core/local_time.h"
#include "pl_core/paths.h"
#include "pl_core/policy/notices.h"
#include "support/temp_program_data.h"
#include "win/child_windows.h"
#include "win/keys.h"
#include "win/painted.h"

namespace pelarin {
namespace {

using namespace std::chrono_literals;

// Holds a worker thread inside a command until the test lets it go.
class Hold {
 public:
  void enter() {
    std::unique_lock lock(mu_);
    ++entered_;
    cv_.notify_all();
    cv_.wait(lock, [this] { return released_; });
  }
  void release() {
    std::lock_guard lock(mu_);
    released_ = true;
    cv_.notify_all();
  }
  // Waits until n commands have come in, at most the time given.
  bool entered(int n, std::chrono::milliseconds within = 10s) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, within, [&] { return entered_ >= n; });
  }
  int count() {
    std::lock_guard lock(mu_);
    return entered_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int entered_ = 0;
  bool released_ = false;
};

bool has_arg(const std::vector<std::string>& args, std::string_view a) {
  return std::find(args.begin(), args.end(), a) != args.end();
}

// Puts the dialogs and the zoom back whatever a test did to them.
struct PanelTest : ::testing::Test {
  pl::test::TempProgramData data;
  deck::Dialogs saved = deck::dialogs();
  pl::FakeRun fake;
  deck::Window root;
  std::vector<std::string> shown;  // title + "|" + text of every box

  void SetUp() override {
    deck::set_zoom(1.0);
    root.withdraw();
    auto record = [this](HWND, const std::string& t, const std::string& m) {
      shown.push_back(t + "|" + m);
    };
    auto& d = deck::dialogs();
    d.show_info = d.show_warning = d.show_error = record;
    d.ask_yes_no = [this](HWND, const std::string& t, const std::string&, deck::Ask) {
      shown.push_back(t + "|?");
      return answer;
    };
    d.ask_yes_no_cancel = [this](HWND, const std::string& t, const std::string& m) {
      shown.push_back(t + "|" + m);
      return three_way;
    };
  }
  void TearDown() override {
    deck::dialogs() = saved;
    deck::set_zoom(1.0);
    if (root.alive()) root.destroy_window();
  }
  // The rights and the services that enabling and removal change, in memory.
  pl::MemorySeams memory;
  pl::Seams simulated() { return memory.seams(); }
  // The same with a clock of the test's own, the panel's.
  pl::Seams simulated(std::function<double()> clock) {
    pl::Seams s = memory.seams();
    s.clock = std::move(clock);
    return s;
  }
  // The same in a process with administrator rights or without.
  pl::Seams simulated_admin(bool admin) {
    pl::Seams s = memory.seams();
    s.elevation.is_admin = [admin] { return admin; };
    return s;
  }
  // The simulated runner, held in its first command until the test lets it go.
  pl::CommandRunner held(const std::shared_ptr<Hold>& hold) {
    return [hold, this](const std::vector<std::string>& args, int timeout) {
      if (hold->count() == 0) hold->enter();
      return fake(args, timeout);
    };
  }
  // Asks the window to close, as its close box does.
  static void close(deck::Window& win) { ::SendMessageW(win.hwnd(), WM_CLOSE, 0, 0); }
  static void wait(PLApp& app) {
    const PanelProbe panel(app);
    for (int i = 0; i < 400 && panel.busy(); ++i) {
      deck::process_events();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    deck::process_events();
    ASSERT_FALSE(panel.busy());
  }
  bool answer = true;
  std::optional<bool> three_way;  // the answer to a Yes/No/Cancel question
};

TEST_F(PanelTest, FreshWindowShowsDefaults) {
  PLApp app(root, std::ref(fake), false, simulated());
  PanelProbe panel(app);
  ASSERT_EQ(panel.rows().size(), 1u);
  EXPECT_EQ(panel.verdict().text(), "管理沒有啟用：這台電腦隨時都能上網。");
  EXPECT_EQ(panel.verdict().fg(), deck::TEXT_DIM);
  EXPECT_EQ(panel.button(PanelButton::toggle).text(), "啟用上網時間管理");
  ASSERT_EQ(panel.days().size(), 7u);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(panel.days()[i]->text(), i < 5 ? "16-21" : "9-21");
  EXPECT_EQ(panel.buttons().size(), 12u);
  EXPECT_TRUE(fake.calls.empty());  // without auto nothing reads the system
}

// The first reading turns the one waiting row into six, which pushes everything under them
// down: they move at once, in the same call that draws them, never later one by one.
TEST_F(PanelTest, TheFirstReadingMovesWhatIsUnderTheRowsAtOnce) {
  PLApp app(root, std::ref(fake), false);
  PanelProbe panel(app);
  root.show();
  deck::process_events();
  const auto top = [&] {
    RECT rc{};
    ::GetWindowRect(panel.button(PanelButton::save).hwnd(), &rc);
    return rc.top;
  };
  const LONG before = top();
  panel.show({});
  const LONG moved = top();  // before any message: a layout left for later has not run
  EXPECT_GT(moved, before) << "the new rows push the buttons under them down";
  deck::process_events();
  EXPECT_EQ(top(), moved) << "the buttons moved again afterwards";
  EXPECT_TRUE(::IsWindowVisible(root.hwnd())) << "drawing was not turned back on";
}

// A+ grows the window while it goes on drawing its frame and the room it gains: only the
// body waits, to be drawn once in its new size. A window that cannot draw while it grows
// shows black where it grew.
TEST_F(PanelTest, AZoomStepGrowsTheWindowWhileOnlyTheBodyWaits) {
  PLApp app(root, std::ref(fake), false);
  PanelProbe panel(app);
  root.place(0, 0, 600, 500);
  root.show();
  deck::process_events();
  struct Seen {
    HWND view;
    int resizes = 0;
    bool window_drew = true, body_waited = true;
  } seen{::GetParent(::GetParent(panel.body()->hwnd()))};
  const SUBCLASSPROC watch = [](HWND h, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR,
                                DWORD_PTR ref) -> LRESULT {
    if (msg == WM_WINDOWPOSCHANGED && !(reinterpret_cast<WINDOWPOS*>(lp)->flags & SWP_NOSIZE)) {
      auto& s = *reinterpret_cast<Seen*>(ref);
      ++s.resizes;
      s.window_drew = s.window_drew && ::IsWindowVisible(h);
      s.body_waited = s.body_waited && !::IsWindowVisible(s.view);
    }
    return ::DefSubclassProc(h, msg, wp, lp);
  };
  ::SetWindowSubclass(root.hwnd(), watch, 1, reinterpret_cast<DWORD_PTR>(&seen));
  panel.zoom(deck::ZOOM_STEP);
  ::RemoveWindowSubclass(root.hwnd(), watch, 1);
  EXPECT_GT(seen.resizes, 0) << "A+ grows a window smaller than its content";
  EXPECT_TRUE(seen.window_drew) << "the window could not draw while it grew";
  EXPECT_TRUE(seen.body_waited) << "the body was drawn before its new layout was in place";
  EXPECT_TRUE(::IsWindowVisible(seen.view)) << "the body draws again";
}

TEST_F(PanelTest, ZoomRebuildDuringAJobKeepsOutputAsDimAndUnsavedEdits) {
  const auto hold = std::make_shared<Hold>();
  PLApp app(root, held(hold), false, simulated());
  PanelProbe panel(app);
  panel.output().write("earlier line", deck::Tone::ok);
  app.toggle();  // enabling: its job waits in its first command
  ASSERT_TRUE(hold->entered(1));
  const std::string before_job = panel.output().text();
  panel.days()[0]->set_text("1-2");
  const double before_zoom = deck::user_zoom();  // the small test screen may have shrunk it
  panel.zoom(deck::ZOOM_STEP);
  EXPECT_NEAR(deck::user_zoom(), before_zoom + 0.1, 1e-9);
  EXPECT_EQ(panel.output().text(), before_job);
  EXPECT_EQ(panel.days()[0]->text(), "1-2");
  EXPECT_FALSE(panel.button(PanelButton::save).enabled());
  hold->release();
  wait(app);
  EXPECT_TRUE(panel.button(PanelButton::save).enabled());

  deck::set_zoom(deck::ZOOM_MAX);
  const deck::Frame* before = panel.body();
  panel.zoom(deck::ZOOM_STEP);
  EXPECT_EQ(panel.body(), before);  // at the limit nothing is rebuilt
}

// What the parent typed into the day rows, exactly, and whether saving refused it.
struct Typed {
  std::vector<std::string> days, limits;
  std::vector<bool> refused_days, refused_limits;
  bool operator==(const Typed&) const = default;
};

Typed typed(const PanelProbe& panel) {
  Typed t;
  for (const deck::Entry* e : panel.days()) {
    t.days.push_back(e->raw_text());
    t.refused_days.push_back(e->refused());
  }
  for (const deck::Entry* e : panel.day_limits()) {
    t.limits.push_back(e->raw_text());
    t.refused_limits.push_back(e->refused());
  }
  return t;
}

// Unsaved typing in the day rows: a day as typed (spaces kept), a slot that crosses
// midnight and a limit that cannot be read, both refused by a save; the focus is left in the
// first refused field, where the save put it.
Typed type_unsaved(PLApp& app, const PanelProbe& panel) {
  panel.days()[1]->set_text(" 7-8 ");
  panel.days()[2]->set_text("21-8");
  panel.day_limits()[4]->set_text("很久很久");
  app.save_week();
  return typed(panel);
}

// A+ and A- make the body anew: every field holds what was typed in it, refused marks and
// the focus included, and closing still asks about the unsaved edits.
TEST_F(PanelTest, ZoomStepsKeepWhatWasTypedAndItsRefusalsAndCloseStillAsks) {
  PLApp app(root, std::ref(fake), false, simulated());
  PanelProbe panel(app);
  root.show();
  deck::process_events();
  const Typed before = type_unsaved(app, panel);
  ASSERT_TRUE(before.refused_days[2] && before.refused_limits[4]) << "the save refused nothing";
  ASSERT_EQ(::GetFocus(), panel.days()[2]->edit());
  deck::set_zoom(1.0);  // the small test screen may have shrunk it to the least
  for (const double step : {deck::ZOOM_STEP, -deck::ZOOM_STEP, -deck::ZOOM_STEP}) {
    const HWND body = panel.body()->hwnd();
    panel.zoom(step);
    ASSERT_FALSE(::IsWindow(body)) << "the body was not made anew: " << step;
    EXPECT_EQ(typed(panel), before) << step;
    EXPECT_EQ(::GetFocus(), panel.days()[2]->edit()) << step;
  }
  EXPECT_EQ(pl::load_cfg().week, pl::default_cfg().week) << "nothing was saved";
  shown.clear();
  close(root);  // answered Cancel
  EXPECT_EQ(shown, std::vector<std::string>{"儲存時段|時段還沒儲存，要先儲存嗎？"});
  EXPECT_TRUE(root.alive());
}

// An unsaved limit alone is an unsaved edit too, also after a rebuild.
TEST_F(PanelTest, ClosingWithOnlyAnUnsavedLimitAsks) {
  PLApp app(root, std::ref(fake), false, simulated());
  PanelProbe panel(app);
  panel.day_limits()[0]->set_text("90");
  panel.zoom(deck::ZOOM_STEP);
  close(root);  // answered Cancel
  EXPECT_EQ(shown, std::vector<std::string>{"儲存時段|時段還沒儲存，要先儲存嗎？"});
  EXPECT_TRUE(root.alive());
}

// The outer size and the sizes of the panel's pieces, in pixels.
struct Measured {
  RECT window;
  int button_w, button_h, entry_h;
  POINT least;  // the smallest outer size the parent can drag the window to
};

Measured measured(deck::Window& root, const PanelProbe& panel) {
  Measured m{};
  ::GetWindowRect(root.hwnd(), &m.window);
  RECT rc{};
  ::GetClientRect(panel.button(PanelButton::toggle).hwnd(), &rc);
  m.button_w = rc.right;
  m.button_h = rc.bottom;
  ::GetClientRect(panel.days()[0]->hwnd(), &rc);
  m.entry_h = rc.bottom;
  MINMAXINFO mm{};
  ::SendMessageW(root.hwnd(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mm));
  m.least = mm.ptMinTrackSize;
  return m;
}

// Moved to a screen of another density, Windows sends WM_DPICHANGED with the new density
// and a rectangle for the window there (Wine never does: the test sends it). The window
// takes that rectangle and its screen's factor, the body is made anew at the new sizes, and
// nothing typed is lost; back on the first screen, everything is as it was.
TEST_F(PanelTest, AScreenOfAnotherDensityRebuildsTheBodyInTheSuggestedRectangle) {
  PLApp app(root, std::ref(fake), false, simulated());
  PanelProbe panel(app);
  root.show();
  deck::process_events();
  const Typed before = type_unsaved(app, panel);
  ASSERT_DOUBLE_EQ(root.screen().base, 1.0);  // Wine's 96 dpi
  const Measured at96 = measured(root, panel);
  const double zoom = deck::user_zoom();  // the small test screen may have shrunk it
  struct Step {
    int dpi;
    RECT suggested;
    double base;
  };
  for (const Step& step :
       {Step{144, {20, 10, 20 + 1000, 10 + 740}, 1.5}, Step{96, at96.window, 1.0}}) {
    const HWND body = panel.body()->hwnd();
    ::SendMessageW(root.hwnd(), WM_DPICHANGED, MAKEWPARAM(step.dpi, step.dpi),
                   reinterpret_cast<LPARAM>(&step.suggested));
    EXPECT_FALSE(::IsWindow(body)) << "the body was not made anew: " << step.dpi;
    EXPECT_DOUBLE_EQ(root.screen().base, step.base);
    EXPECT_DOUBLE_EQ(deck::user_zoom(), zoom) << "the zoom is the parent's, not the screen's";
    const Measured now = measured(root, panel);
    EXPECT_TRUE(::EqualRect(&now.window, &step.suggested))
        << step.dpi << ": " << now.window.left << "," << now.window.top << " " << now.window.right
        << "," << now.window.bottom;
    EXPECT_EQ(now.button_w, deck::round_half_even(178 * step.base * zoom)) << step.dpi;
    EXPECT_EQ(now.button_h, deck::round_half_even(40 * step.base * zoom)) << step.dpi;
    EXPECT_EQ(now.least.x,
              deck::outer_size(root.hwnd(), {deck::round_half_even(720 * step.base * zoom), 0}).w)
        << step.dpi;
    if (step.dpi == 144) {
      EXPECT_GE(now.entry_h * 2, at96.entry_h * 3 - 2) << "the fonts follow the screen";
    } else {
      EXPECT_EQ(now.entry_h, at96.entry_h);
      EXPECT_EQ(now.least.y, at96.least.y);
    }
    EXPECT_EQ(typed(panel), before) << step.dpi;
    EXPECT_EQ(::GetFocus(), panel.days()[2]->edit()) << step.dpi;
  }
  shown.clear();
  close(root);  // answered Cancel
  EXPECT_EQ(shown, std::vector<std::string>{"儲存時段|時段還沒儲存，要先儲存嗎？"});
}

// A change of screen that comes while a button's handler waits in a box (here the box that
// names a refused slot, after which the handler puts the focus on that field) would take the
// body from under the handler: the body is made anew once the handler is done.
TEST_F(PanelTest, AScreenChangeDuringABoxWaitsForTheHandler) {
  PLApp app(root, std::ref(fake), false, simulated());
  PanelProbe panel(app);
  root.show();
  deck::process_events();
  panel.days()[3]->set_text("21-8");
  const HWND body = panel.body()->hwnd();
  const RECT suggested{20, 10, 20 + 1000, 10 + 740};
  bool made_during_box = true;
  deck::dialogs().show_warning = [&](HWND, const std::string& t, const std::string&) {
    shown.push_back(t);
    ::SendMessageW(root.hwnd(), WM_DPICHANGED, MAKEWPARAM(144, 144),
                   reinterpret_cast<LPARAM>(&suggested));
    made_during_box = !::IsWindow(body);
  };
  ::SendMessageW(panel.button(PanelButton::save).hwnd(), WM_LBUTTONDOWN, MK_LBUTTON,
                 MAKELPARAM(5, 5));
  EXPECT_EQ(shown, std::vector<std::string>{"時段格式不對"});
  EXPECT_FALSE(made_during_box);
  EXPECT_FALSE(::IsWindow(body)) << "made anew once the handler was done";
  RECT rc{};
  ::GetClientRect(panel.button(PanelButton::save).hwnd(), &rc);
  EXPECT_EQ(rc.right, deck::round_half_even(210 * 1.5 * deck::user_zoom()));
  EXPECT_EQ(panel.days()[3]->raw_text(), "21-8");
  EXPECT_TRUE(panel.days()[3]->refused());
  EXPECT_EQ(::GetFocus(), panel.days()[3]->edit());
}

TEST_F(PanelTest, CloseIsRefusedWhileBusyAndEndsTimersWhenIdle) {
  const auto hold = std::make_shared<Hold>();
  PLApp app(root, held(hold), false, simulated());
  PanelProbe panel(app);
  app.toggle();
  ASSERT_TRUE(hold->entered(1));
  close(root);
  EXPECT_TRUE(root.alive());
  EXPECT_NE(panel.output().text().find("還在處理中，請等它跑完再關。"), std::string::npos);
  hold->release();
  wait(app);
  close(root);
  EXPECT_FALSE(root.alive());
  EXPECT_FALSE(panel.timers_pending());
}

// The busy lights of a row's line, drawn where its symbol would be.
int lights_in(const deck::Label& symbol) {
  int n = 0;
  ::EnumChildWindows(
      ::GetParent(symbol.hwnd()),
      [](HWND h, LPARAM count) {
        wchar_t cls[32] = {};
        ::GetClassNameW(h, cls, 32);
        if (std::wstring_view(cls) == L"DeckDot") ++*reinterpret_cast<int*>(count);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&n));
  return n;
}

// A reading taken while enabling runs describes a system half-way through the change, and
// the reading before it the system before: from the click until a reading from after the
// job, the rows enabling may change show the busy light and "檢查中…"; the others keep
// their reading.
TEST_F(PanelTest, RowsAJobMayChangeWaitForAReadingFromAfterIt) {
  const auto gate = std::make_shared<Hold>();
  const pl::CommandRunner run = [this, gate](const std::vector<std::string>& args, int timeout) {
    if (has_arg(args, "/Create")) gate->enter();  // the job stops in the middle of installing
    return fake(args, timeout);
  };
  // A Monday morning, when the default week blocks: enabling changes the rule too.
  const double monday_morning = pl::local_epoch(2026, 11, 9, 10, 0);
  PLApp app(root, run, false, simulated([=] { return monday_morning; }));
  PanelProbe panel(app);
  const auto pump_until = [](const std::function<bool()>& done) {
    for (int i = 0; i < 500 && !done(); ++i) {
      deck::process_events();
      std::this_thread::sleep_for(10ms);
    }
    return done();
  };
  const auto details = [&] {
    std::string all;
    for (const auto& row : panel.rows()) all += row[2]->text() + "|";
    return all;
  };
  const auto waiting = [&] {
    std::vector<std::string> titles;
    for (const auto& row : panel.rows())
      if (row[2]->text() == "檢查中…") {
        EXPECT_EQ(row[0]->text(), "") << row[1]->text();
        EXPECT_EQ(lights_in(*row[0]), 1) << row[1]->text() << ": no busy light";
        titles.push_back(row[1]->text());
      } else {
        EXPECT_EQ(lights_in(*row[0]), 0) << row[1]->text() << ": a busy light";
      }
    return titles;
  };
  const std::vector<std::string> ENABLING = {"背景守護", "管控環境", "網路狀態"};
  app.refresh();
  ASSERT_TRUE(pump_until([&] { return panel.st().has_value(); }));
  EXPECT_TRUE(waiting().empty());
  const std::string notices_before = panel.rows().back()[2]->text();

  app.toggle();
  ASSERT_TRUE(gate->entered(1));
  EXPECT_EQ(waiting(), ENABLING) << details();
  EXPECT_EQ(panel.rows().back()[2]->text(), notices_before) << "a row enabling cannot change";
  app.refresh();
  for (int i = 0; i < 100; ++i) {  // the reading comes in while the job waits
    deck::process_events();
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(waiting(), ENABLING) << "a reading from the middle of the job ends no waiting";
  EXPECT_EQ(details().find("安全模式開機時不會斷網"), std::string::npos);

  gate->release();
  wait(app);
  EXPECT_EQ(waiting(), ENABLING) << "the job's end is no reading";
  app.refresh();
  ASSERT_TRUE(pump_until([&] { return details().find("檢查中…") == std::string::npos; }))
      << "a reading after the job ends the waiting";
  EXPECT_TRUE(waiting().empty());
  EXPECT_EQ(details().find("安全模式開機時不會斷網"), std::string::npos) << details();

  // A snapshot set directly ends the waiting too, as the self-check sets them.
  app.remove();
  wait(app);
  EXPECT_FALSE(waiting().empty());
  panel.show({});
  EXPECT_TRUE(waiting().empty()) << details();
}

// The password row follows the settings at once; a password changes no row of the system's.
TEST_F(PanelTest, ThePasswordRowFollowsTheSettingsAtOnce) {
  PLApp app(root, std::ref(fake), false, simulated());
  PanelProbe panel(app);
  panel.show({.rule = false, .task = true, .svc_ok = true, .hb = std::nullopt, .fw_svc = true});
  int calls = 0;
  deck::dialogs().ask_text = [&](HWND, const std::string&, const std::string&,
                                 const deck::Check& accept) {
    if (++calls == 2 && accept) accept("pw");
    return std::optional<std::string>("pw");
  };
  std::vector<std::string> before;
  for (const auto& row : panel.rows()) before.push_back(row[2]->text());
  app.set_password();
  ASSERT_TRUE(panel.busy());  // its job has not ended
  for (size_t i = 0; i < before.size(); ++i) {
    const std::string now = panel.rows()[i][2]->text();
    if (panel.rows()[i][1]->text() == "管理密碼")
      EXPECT_EQ(now, "已設定（打開這個程式要輸入）");
    else
      EXPECT_EQ(now, before[i]) << panel.rows()[i][1]->text();
  }
  wait(app);
}

// One reading of the clock per redraw: at a minute's edge the verdict and the rows are of
// the same moment.
TEST_F(PanelTest, ARedrawReadsTheClockOnce) {
  const double edge = pl::local_epoch(2026, 11, 9, 21, 0);  // a Monday: 16-21 ends
  int reads = 0;
  PLApp app(root, std::ref(fake), false,
            simulated([&] { return ++reads == 1 ? edge - 1 : edge + 1; }));
  PanelProbe panel(app);
  app.toggle();  // management on
  wait(app);
  reads = 0;
  panel.show({.rule = false, .task = true, .svc_ok = true, .hb = std::nullopt, .fw_svc = true});
  EXPECT_EQ(reads, 1);
  EXPECT_TRUE(panel.verdict().text().starts_with("🟢 現在可以上網"))
      << panel.verdict().text();
  EXPECT_EQ(panel.rows()[2][2]->text(), "可以上網");
}

// Task Manager's "End task" while the parent types into a dialog: the close waits until the
// button's handler has returned, then goes through as any close does.
TEST_F(PanelTest, ACloseDuringAnOpenDialogWaitsForItsHandler) {
  PLApp app(root, std::ref(fake), false, simulated());
  PanelProbe panel(app);
  app.toggle();  // management on, so that "立即斷網" opens its dialog
  wait(app);
  deck::dialogs().ask_integer = deck::default_dialogs().ask_integer;
  root.show();
  ::SetForegroundWindow(root.hwnd());
  bool alive_in_dialog = false;
  deck::after(100, [&] { ::PostMessageW(root.hwnd(), WM_CLOSE, 0, 0); });
  deck::after(400, [&] {
    alive_in_dialog = root.alive();
    if (HWND dlg = ::FindWindowW(nullptr, L"立即斷網"))
      ::SendMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
  });
  ::SetFocus(panel.button(PanelButton::block).hwnd());
  deck::press(VK_SPACE);  // returns when the dialog is answered
  EXPECT_TRUE(alive_in_dialog) << "the widgets stayed while the handler ran";
  for (int i = 0; i < 50 && root.alive(); ++i) {
    deck::process_events();
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_FALSE(root.alive()) << "the close was asked again once the handler returned";
  EXPECT_FALSE(pl::load_cfg().override) << "the cancelled dialog changed nothing";
}

TEST_F(PanelTest, ClosingWithUnsavedDaysAsksAndKeepsTheEditsUnlessToldOtherwise) {
  const std::string asked = "儲存時段|時段還沒儲存，要先儲存嗎？";
  struct Case {
    std::optional<bool> answer;
    std::string monday;  // typed before closing
    bool stays;
    std::string saved_monday;  // the saved week's Monday afterwards
  };
  const std::vector<Case> cases = {
      {std::nullopt, "8-12", true, "16-21"},  // Cancel
      {false, "8-12", false, "16-21"},        // No
      {true, "8-12", false, "8-12"},          // Yes
      {true, "25-26", true, "16-21"},         // Yes, but the slot is refused
  };
  for (const Case& c : cases) {
    deck::Window win;
    win.withdraw();
    pl::save_cfg(pl::default_cfg());
    PLApp app(win, std::ref(fake), false);
    PanelProbe panel(app);
    shown.clear();
    three_way = c.answer;
    panel.days()[0]->set_text(c.monday);
    close(win);
    wait(app);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), asked);
    EXPECT_EQ(win.alive(), c.stays) << c.monday;
    if (c.stays) {
      EXPECT_EQ(panel.days()[0]->text(), c.monday);
    }
    EXPECT_EQ(pl::day_text(pl::load_cfg().week[0]), c.saved_monday);
    if (win.alive()) win.destroy_window();
  }
}

TEST_F(PanelTest, ClosingWithTheDaysAsSavedAsksNothing) {
  PLApp app(root, std::ref(fake), false);
  PanelProbe panel(app);
  panel.days()[0]->set_text("16-21");  // retyped as it was
  close(root);
  EXPECT_TRUE(shown.empty());
  EXPECT_FALSE(root.alive());
}

// Shown, and exactly as tall as the widget asks to be.
bool shown_in_full(deck::Widget& w) {
  RECT rc{};
  ::GetClientRect(w.hwnd(), &rc);
  const bool visible = ::GetWindowLongPtrW(w.hwnd(), GWL_STYLE) & WS_VISIBLE;
  return visible && rc.bottom == w.measure().h;
}

// Where a widget is, in the client area of the window that holds the body.
RECT within(const deck::Widget& w, const deck::ScrollView& view) {
  RECT rc{};
  ::GetWindowRect(w.hwnd(), &rc);
  ::MapWindowPoints(nullptr, view.hwnd(), reinterpret_cast<POINT*>(&rc), 2);
  return rc;
}

// A window shorter or narrower than the body asks for takes the output box's extra
// height first and then scrolls: no row, sentence or button ever gets less than its
// size, and each one can be scrolled into view whole.
TEST_F(PanelTest, AShortOrNarrowWindowScrollsInsteadOfSqueezing) {
  PLApp app(root, std::ref(fake), false);
  PanelProbe panel(app);
  panel.show({});  // the four rows of a read status
  root.relayout();
  const deck::Size need = root.measure();
  const int box = panel.output().measure().h;
  auto& view = dynamic_cast<deck::ScrollView&>(*root.children().back());
  for (const deck::Size asked :
       {deck::Size{need.w, need.h + 40}, deck::Size{need.w, need.h},
        deck::Size{need.w, need.h - box / 2}, deck::Size{need.w - 200, need.h / 3}}) {
    SCOPED_TRACE(testing::Message() << asked.w << " x " << asked.h);
    root.place(0, 0, asked.w, asked.h);
    root.relayout();
    // The screen of the test may hold less than asked for: the window as it came out.
    RECT client{};
    ::GetClientRect(root.hwnd(), &client);
    const int spare = client.bottom - need.h;
    const bool narrow = client.right < need.w;
    RECT rc{};
    ::GetClientRect(panel.output().hwnd(), &rc);
    EXPECT_EQ(rc.bottom, narrow ? box : box + std::max(spare, 0));
    EXPECT_EQ(view.viewport().h < view.measure().h, narrow || spare < 0);
    EXPECT_TRUE(shown_in_full(panel.verdict()));
    for (const auto& row : panel.rows())
      for (deck::Label* label : row) EXPECT_TRUE(shown_in_full(*label)) << label->text();
    for (const auto& [name, b] : panel.buttons()) {
      const std::string key = b->text();
      EXPECT_TRUE(shown_in_full(*b)) << key;
      view.reveal(b->hwnd());
      const RECT at = within(*b, view);
      EXPECT_TRUE(at.left >= 0 && at.top >= 0 && at.right <= view.viewport().w &&
                  at.bottom <= view.viewport().h)
          << key << " at " << at.left << "," << at.top;
      EXPECT_EQ(at.right - at.left, b->width_px()) << key;
    }
  }
}

// The week's chart takes the body's width, and the bars spread over it, whatever the
// window's width.
TEST_F(PanelTest, TheWeeksChartWidensWithTheWindow) {
  PLApp app(root, std::ref(fake), false);
  PanelProbe panel(app);
  panel.show({});
  root.relayout();
  const deck::Size need = root.measure();
  int narrower = 0;
  for (const int extra : {0, 150}) {
    SCOPED_TRACE(extra);
    root.place(0, 0, need.w + extra, need.h);
    root.relayout();
    RECT chart{}, body{};
    ::GetClientRect(panel.week().hwnd(), &chart);
    ::GetClientRect(panel.body()->hwnd(), &body);
    EXPECT_EQ(chart.right, body.right);
    EXPECT_GT(chart.right, narrower);
    narrower = chart.right;
    const deck::ChartPlaces at = panel.week().places();
    ASSERT_EQ(at.bars.size(), 7u);
    EXPECT_EQ(at.bars.back().column.x + at.bars.back().column.w, chart.right);
  }
}

// The keyboard focus brings a control scrolled out of view back into it, as Tab does.
TEST_F(PanelTest, TheFocusScrollsItsControlIntoView) {
  PLApp app(root, std::ref(fake), false);
  PanelProbe panel(app);
  root.show();
  const deck::Size need = root.measure();
  root.set_min_size(0, 0);
  root.place(0, 0, need.w, need.h / 4);
  root.relayout();
  auto& view = dynamic_cast<deck::ScrollView&>(*root.children().back());
  ASSERT_LT(view.viewport().h, view.measure().h);
  ::SetFocus(root.hwnd());  // away from the first control, which the window gave it
  view.scroll_to(deck::Axis::vertical, view.measure().h);  // to the end
  deck::Btn& first = panel.button(PanelButton::toggle);
  ASSERT_LT(within(first, view).top, 0);  // out of view above
  ::SetFocus(first.hwnd());
  const RECT at = within(first, view);
  EXPECT_TRUE(at.top >= 0 && at.bottom <= view.viewport().h) << at.top << ".." << at.bottom;
}

// Whether the last line of an output box's text shows in its view.
bool end_shows(HWND re) {
  RECT view{};
  ::SendMessageW(re, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&view));
  GETTEXTLENGTHEX len{GTL_NUMCHARS | GTL_PRECISE, 1200};
  const auto n = ::SendMessageW(re, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&len), 0);
  POINTL p{};
  ::SendMessageW(re, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&p), n - 1);
  return p.y >= view.top && p.y < view.bottom;
}

// A panel on a window too short for its body, scrolled to the top, where the output box
// lies out of view below.
struct ShortPanel {
  PLApp& app;
  PanelProbe panel{app};
  deck::ScrollView& view = panel.view();

  explicit ShortPanel(PLApp& a, deck::Window& root) : app(a) {
    root.show();
    ::SetForegroundWindow(root.hwnd());
    panel.show({});  // the rows of a reading
    const deck::Size need = root.measure();
    root.set_min_size(0, 0);
    root.place(0, 0, need.w, need.h / 2);
    root.relayout();
    deck::process_events();
  }
  void to_top() { view.scroll_to(deck::Axis::vertical, 0); }
  // The whole box shows in the view, and the last line of its text in the box.
  bool box_shows() const {
    const RECT at = within(panel.output(), view);
    return at.top >= 0 && at.bottom <= view.viewport().h && end_shows(panel.output().txt());
  }
};

// What a button or a job writes is seen: the body scrolls the least that brings the whole
// output box, with its last line, into view, and the keyboard focus stays where it was.
TEST_F(PanelTest, WhatIsWrittenBringsTheOutputBoxIntoViewAndTheFocusStays) {
  PLApp app(root, std::ref(fake), false, simulated());
  ShortPanel p(app, root);
  ASSERT_LT(p.view.viewport().h, p.view.measure().h);
  HWND resume = p.panel.button(PanelButton::resume).hwnd();
  ::SetFocus(resume);
  p.to_top();
  ASSERT_FALSE(p.box_shows());
  app.resume();  // a button's own line
  EXPECT_TRUE(p.box_shows());
  EXPECT_GT(p.view.offset(deck::Axis::vertical), 0);
  EXPECT_EQ(::GetFocus(), resume);
  // A job's lines, as the pump hands them over after the parent scrolled back up.
  app.save_week();
  p.to_top();
  ASSERT_FALSE(p.box_shows());
  wait(app);
  EXPECT_NE(p.panel.output().text().find("✅ 時段已儲存。"), std::string::npos);
  EXPECT_TRUE(p.box_shows());
  EXPECT_EQ(::GetFocus(), resume);
}

TEST_F(PanelTest, TabIntoTheOutputBoxBringsItIntoView) {
  PLApp app(root, std::ref(fake), false, simulated());
  ShortPanel p(app, root);
  ::SetFocus(p.panel.button(PanelButton::remove).hwnd());
  p.to_top();
  ASSERT_FALSE(p.box_shows());
  deck::press(VK_TAB);
  ASSERT_EQ(::GetFocus(), p.panel.output().txt());
  EXPECT_TRUE(p.box_shows());
}

// The visible top-level windows of this process with that title.
int windows_titled(const std::string& title) {
  struct Count {
    std::wstring title;
    int n = 0;
  } count{base::widen(title)};
  ::EnumWindows(
      [](HWND h, LPARAM lp) {
        auto& c = *reinterpret_cast<Count*>(lp);
        DWORD pid = 0;
        ::GetWindowThreadProcessId(h, &pid);
        if (pid == ::GetCurrentProcessId() && ::IsWindowVisible(h) &&
            base::widen(deck::window_text(h)) == c.title)
          ++c.n;
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&count));
  return count.n;
}

// The colour of the text at the start of a line of a rich edit control.
deck::Color line_colour(HWND re, int line) {
  const auto at = ::SendMessageW(re, EM_LINEINDEX, line, 0);
  CHARRANGE one{static_cast<LONG>(at), static_cast<LONG>(at + 1)};
  ::SendMessageW(re, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&one));
  CHARFORMAT2W cf{};
  cf.cbSize = sizeof cf;
  ::SendMessageW(re, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
  return {GetRValue(cf.crTextColor), GetGValue(cf.crTextColor), GetBValue(cf.crTextColor)};
}

// Both generations of the event log.
void write_logs(const std::string& older, const std::string& newer) {
  std::filesystem::create_directories(pl::app_dir());
  pl::test::write_bytes(pl::app_dir() / "log.txt.1", older);
  pl::test::write_bytes(pl::log_path(), newer);
}

// "看斷網紀錄" keeps its lines in the output box and opens the whole log, both generations,
// newest first with a failing guard's repeats folded, in a window of its own; a second
// press brings that window to the front with the log as it is then, and it goes with the
// panel.
TEST_F(PanelTest, TheLogWindowOpensOnceComesToTheFrontAndGoesWithThePanel) {
  const std::string fail = "出錯：加入斷網規則失敗：存取被拒。";
  write_logs("2026-12-14 20:00:00 照時段斷網 → 斷網\r\n",
             "2026-12-15 02:31:00 " + fail + "\r\n2026-12-15 02:32:00 " + fail +
                 "\r\n2026-12-15 02:33:00 " + fail +
                 "\r\n2026-12-15 08:00:00 ⚠ 斷網規則被刪掉，已補回\r\n"
                 "2026-12-15 09:00:00 （設定畫面）已恢復照時段\r\n");
  PLApp app(root, std::ref(fake), false, simulated());
  PanelProbe panel(app);
  root.show();
  ::SetForegroundWindow(root.hwnd());
  app.show_log();
  EXPECT_NE(panel.output().text().find("── 最近的紀錄 ──\n2026-12-15 02:31:00 " + fail),
            std::string::npos);
  LogWindow* w = panel.log_window();
  ASSERT_TRUE(w && w->alive());
  EXPECT_TRUE(::IsWindowVisible(w->hwnd()));
  EXPECT_EQ(w->title(), "斷網紀錄");
  EXPECT_EQ(w->text().text(),
            "2026-12-15 09:00:00 （設定畫面）已恢復照時段\n"
            "2026-12-15 08:00:00 ⚠ 斷網規則被刪掉，已補回\n"
            "2026-12-15 02:33:00 " +
                fail +
                "（02:31–02:33，3 次）\n"
                "2026-12-14 20:00:00 照時段斷網 → 斷網\n");
  HWND re = w->text().txt();
  EXPECT_EQ(::GetForegroundWindow(), w->hwnd());
  EXPECT_EQ(::GetFocus(), re);
  EXPECT_EQ(line_colour(re, 0), deck::TEXT);
  EXPECT_EQ(line_colour(re, 1), deck::WARN);  // the notice

  // A second press: the same window, at the front, with the line written since.
  ::SetForegroundWindow(root.hwnd());
  ASSERT_EQ(::GetForegroundWindow(), root.hwnd());
  pl::write_log("（設定畫面）已斷網，按「恢復照時段」才會再通");
  app.show_log();
  EXPECT_EQ(panel.log_window(), w);
  EXPECT_EQ(windows_titled("斷網紀錄"), 1);
  EXPECT_EQ(::GetForegroundWindow(), w->hwnd());
  EXPECT_NE(w->text().text().find("已斷網，按「恢復照時段」才會再通\n2026-12-15 09:00:00"),
            std::string::npos);

  close(root);
  EXPECT_FALSE(root.alive());
  EXPECT_EQ(panel.log_window(), nullptr);
  EXPECT_EQ(windows_titled("斷網紀錄"), 0);
}

// The log's window has its own screen: moved to one of another density (WM_DPICHANGED,
// which the test sends) it takes the suggested rectangle and makes its content anew at that
// screen's sizes, with the log and the focus in it, while the panel stays as it is.
TEST_F(PanelTest, TheLogWindowFollowsItsOwnScreen) {
  write_logs("", "2026-12-15 09:00:00 （設定畫面）已恢復照時段\r\n");
  PLApp app(root, std::ref(fake), false, simulated());
  PanelProbe panel(app);
  root.show();
  app.show_log();
  LogWindow& w = *panel.log_window();
  const auto close_button = [&] {
    deck::Btn* found = nullptr;
    ::EnumChildWindows(
        w.hwnd(),
        [](HWND h, LPARAM out) {
          auto* b = dynamic_cast<deck::Btn*>(deck::Widget::from(h));
          if (b && b->text() == "關閉") *reinterpret_cast<deck::Btn**>(out) = b;
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
  };
  const double zoom = deck::user_zoom();
  ASSERT_EQ(close_button()->height_px(), deck::round_half_even(34 * zoom));
  const int panel_button = panel.button(PanelButton::toggle).height_px();
  const RECT suggested{30, 20, 30 + 900, 20 + 700};
  ::SendMessageW(w.hwnd(), WM_DPICHANGED, MAKEWPARAM(144, 144),
                 reinterpret_cast<LPARAM>(&suggested));
  RECT now{};
  ::GetWindowRect(w.hwnd(), &now);
  EXPECT_TRUE(::EqualRect(&now, &suggested));
  EXPECT_DOUBLE_EQ(w.screen().base, 1.5);
  EXPECT_EQ(close_button()->height_px(), deck::round_half_even(34 * 1.5 * zoom));
  EXPECT_EQ(w.text().text(), "2026-12-15 09:00:00 （設定畫面）已恢復照時段\n");
  EXPECT_EQ(::GetFocus(), w.text().txt());
  EXPECT_DOUBLE_EQ(root.screen().base, 1.0);
  EXPECT_EQ(panel.button(PanelButton::toggle).height_px(), panel_button);
}

// "要注意的紀錄" opens every notice the log holds in a window of the same kind, also before
// the first reading; its text is selected and copied by keyboard, Esc closes it, and the
// next press opens it anew.
TEST_F(PanelTest, TheNoticesWindowListsEveryNoticeAndCopiesByKeyboard) {
  write_logs("2026-11-01 10:00:00 ⚠ 系統時間被往回調了 3 小時\r\n",
             "2026-12-15 08:00:00 ⚠ 斷網規則被刪掉，已補回\r\n"
             "2026-12-15 08:00:10 照時段斷網 → 斷網\r\n"
             "2026-12-15 08:05:00 ⚠ 斷網規則被刪掉，已補回\r\n");
  PLApp app(root, std::ref(fake), false, simulated());
  PanelProbe panel(app);
  root.show();
  ::SetForegroundWindow(root.hwnd());
  app.show_notices();
  EXPECT_NE(panel.output().text().find("（還在讀取，請稍候再按）"), std::string::npos);
  LogWindow* w = panel.notices_window();
  ASSERT_TRUE(w && w->alive());
  EXPECT_EQ(w->title(), "要注意的紀錄");
  const std::string want =
      "2026-12-15 08:05:00 ⚠ 斷網規則被刪掉，已補回（08:00–08:05，2 次）\n"
      "2026-11-01 10:00:00 ⚠ 系統時間被往回調了 3 小時\n";
  EXPECT_EQ(w->text().text(), want);
  EXPECT_EQ(panel.log_window(), nullptr);

  ASSERT_EQ(::GetFocus(), w->text().txt());
  ASSERT_TRUE(::OpenClipboard(nullptr) && ::EmptyClipboard() && ::CloseClipboard());
  deck::send_key(VK_CONTROL, false);
  deck::press('A');
  deck::press('C');
  deck::send_key(VK_CONTROL, true);
  ASSERT_TRUE(::OpenClipboard(nullptr));
  std::string got;
  if (HANDLE h = ::GetClipboardData(CF_UNICODETEXT)) {
    got = base::narrow(static_cast<const wchar_t*>(::GlobalLock(h)));
    ::GlobalUnlock(h);
  }
  ::CloseClipboard();
  std::erase(got, '\r');
  EXPECT_EQ(got + (got.ends_with('\n') ? "" : "\n"), want);

  deck::press(VK_ESCAPE);
  deck::process_events();
  EXPECT_FALSE(w->alive());
  app.show_notices();
  ASSERT_TRUE(panel.notices_window() && panel.notices_window()->alive());
  EXPECT_EQ(windows_titled("要注意的紀錄"), 1);
}

TEST_F(PanelTest, FitToScreen) {
  deck::set_zoom(1.0);
  ScreenFit small = fit_to_screen(768);
  EXPECT_DOUBLE_EQ(deck::user_zoom(), 0.8);
  EXPECT_EQ(small.min_w, 576);
  EXPECT_EQ(small.min_h, 544);
  deck::set_zoom(1.0);
  ScreenFit large = fit_to_screen(1080);
  EXPECT_DOUBLE_EQ(deck::user_zoom(), 1.0);
  EXPECT_EQ(large.min_w, 720);
  EXPECT_EQ(large.min_h, 680);
}

TEST_F(PanelTest, ActionsNeedManagementEnabledFirst) {
  PLApp app(root, std::ref(fake), false, simulated());
  PanelProbe panel(app);
  app.block_now();
  app.temp_allow();
  EXPECT_EQ(shown, (std::vector<std::string>{"立即斷網|請先按「啟用上網時間管理」。",
                                             "暫時開放上網|請先按「啟用上網時間管理」。"}));
  EXPECT_FALSE(panel.busy());
}

TEST_F(PanelTest, EnablingWithABadDayWarnsAndChangesNothing) {
  PLApp app(root, std::ref(fake), false, simulated());
  PanelProbe panel(app);
  panel.days()[2]->set_text("21-8");
  app.toggle();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1], "時段格式不對|星期三：「21-8」結束要比開始晚（不能跨過半夜，請拆成兩天寫）");
  EXPECT_FALSE(panel.cfg().enabled);
  EXPECT_FALSE(panel.busy());
}

TEST_F(PanelTest, EveryBadDayIsMarkedAndTheFirstGetsTheFocusUntilItIsFixed) {
  PLApp app(root, std::ref(fake), false);
  PanelProbe panel(app);
  root.show();
  panel.days()[2]->set_text("21-8");
  panel.days()[5]->set_text("25-26");
  app.save_week();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].substr(0, shown[0].find('|')), "時段格式不對");
  for (size_t i = 0; i < 7; ++i) EXPECT_EQ(panel.days()[i]->refused(), i == 2 || i == 5) << i;
  EXPECT_EQ(::GetFocus(), panel.days()[2]->edit());
  EXPECT_FALSE(panel.busy());
  // The refused day with the focus keeps its red border; the focus alone wears gold.
  EXPECT_EQ(deck::painted(panel.days()[2]->hwnd(), 0, 0), deck::ERR);
  EXPECT_NE(deck::painted(panel.days()[5]->hwnd(), 0, 0), deck::GOLD);

  panel.days()[2]->set_text("8-21");  // fixing a day takes its mark off at once
  EXPECT_FALSE(panel.days()[2]->refused());
  EXPECT_EQ(deck::painted(panel.days()[2]->hwnd(), 0, 0), deck::GOLD);
  EXPECT_TRUE(panel.days()[5]->refused());
  panel.days()[5]->set_text("9-21");
  app.save_week();
  for (size_t i = 0; i < 7; ++i) EXPECT_FALSE(panel.days()[i]->refused()) << i;
  wait(app);
}

TEST_F(PanelTest, TabVisitsEveryButtonAndDayInReadingOrderAndAJobGivesTheFocusBack) {
  const auto hold = std::make_shared<Hold>();
  PLApp app(root, held(hold), false, simulated());
  PanelProbe panel(app);
  root.show();
  ::SetForegroundWindow(root.hwnd());
  deck::process_events();
  const auto focused = [&] {
    HWND f = ::GetFocus();
    for (size_t i = 0; i < panel.days().size(); ++i) {
      if (panel.days()[i]->edit() == f) return pl::WEEKDAYS[i];
      if (panel.day_limits()[i]->edit() == f) return pl::WEEKDAYS[i] + "每天最多";
    }
    if (f == panel.output().txt()) return std::string("（輸出）");
    return deck::window_text(f);
  };
  std::vector<std::string> order{focused()};  // opening focuses the first
  for (int i = 0; i < 29; ++i) {
    deck::press(VK_TAB);
    order.push_back(focused());
  }
  // Row by row through the week: each day's slots, then its limit.
  std::vector<std::string> reading{"啟用上網時間管理", "立即斷網", "暫時開放上網", "恢復照時段",
                                   "今天多給"};
  for (const std::string& day : pl::WEEKDAYS) {
    reading.push_back(day);
    reading.push_back(day + "每天最多");
  }
  reading.insert(reading.end(), {"儲存時段", "平日都跟星期一一樣", "星期日跟星期六一樣",
                                 "設定管理密碼", "看斷網紀錄", "要注意的紀錄", "完全移除",
                                 "（輸出）", "A+", "A-", "啟用上網時間管理"});
  EXPECT_EQ(order, reading);

  // In the output box the arrow keys scroll the text and Tab goes on; the box shows the
  // gold focus ring while it has the focus.
  for (int i = 0; i < 3; ++i) deck::press_with_shift(VK_TAB);
  ASSERT_EQ(focused(), "（輸出）");
  EXPECT_EQ(::SendMessageW(panel.output().txt(), WM_GETDLGCODE, 0, 0), DLGC_WANTARROWS);
  const HWND log_host = ::GetParent(::GetParent(panel.output().txt()));
  EXPECT_EQ(deck::painted(log_host, 1, 1), deck::GOLD);
  deck::press(VK_TAB);
  EXPECT_EQ(focused(), "A+");
  EXPECT_NE(deck::painted(log_host, 1, 1), deck::GOLD);
  deck::press(VK_TAB);
  deck::press(VK_TAB);

  // Space on the toggle asks, then runs the job with every button disabled: the focus waits
  // with the window, where Tab reaches the days only, and comes back when the job ends.
  HWND toggle = panel.button(PanelButton::toggle).hwnd();
  ASSERT_EQ(::GetFocus(), toggle);
  deck::press(VK_SPACE);
  ASSERT_EQ(shown, std::vector<std::string>{"啟用上網時間管理|?"});
  ASSERT_TRUE(panel.busy());
  EXPECT_EQ(::GetFocus(), root.hwnd());
  hold->release();
  wait(app);
  EXPECT_TRUE(pl::load_cfg().enabled);
  EXPECT_EQ(::GetFocus(), toggle);
}

// A day's limit as a parent types it: saved in minutes and shown back in words; a value
// that cannot be read is marked, named and focused, and saves nothing; copying a day
// copies its limit with its slots.
TEST_F(PanelTest, DailyLimitsAreTypedSavedRefusedAndCopied) {
  PLApp app(root, std::ref(fake), false, simulated());
  PanelProbe panel(app);
  root.show();
  deck::process_events();
  panel.day_limits()[0]->set_text("１．５ 小時");
  panel.day_limits()[5]->set_text("0");
  app.save_week();
  wait(app);
  const pl::DailyLimits saved{90, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                              0,  std::nullopt};
  EXPECT_EQ(pl::load_cfg().daily_minutes, saved);
  EXPECT_EQ(panel.day_limits()[0]->text(), "1 小時 30 分");
  EXPECT_EQ(panel.day_limits()[5]->text(), "0 分");

  panel.day_limits()[2]->set_text("兩天");
  app.save_week();
  EXPECT_EQ(shown, std::vector<std::string>{
                       "每天最多的格式不對|星期三每天最多：「兩天」看不懂，請寫分鐘數（例如 "
                       "90）或時數（例如 1.5 小時、1:30），空白＝不限"});
  EXPECT_EQ(::GetFocus(), panel.day_limits()[2]->edit());
  EXPECT_TRUE(panel.day_limits()[2]->refused());
  EXPECT_FALSE(panel.busy());
  EXPECT_EQ(pl::load_cfg().daily_minutes, saved);

  panel.day_limits()[2]->set_text("");
  app.copy_day(0, {1, 2, 3, 4});
  for (int day : {1, 2, 3, 4}) {
    EXPECT_EQ(panel.days()[size_t(day)]->text(), panel.days()[0]->text()) << day;
    EXPECT_EQ(panel.day_limits()[size_t(day)]->text(), "1 小時 30 分") << day;
  }
}

// Enter in a day's slots or its limit saves the week, as "儲存時段" does: a real key on the
// focused field.
TEST_F(PanelTest, EnterInADayOrLimitFieldSaves) {
  PLApp app(root, std::ref(fake), false, simulated());
  PanelProbe panel(app);
  root.show();
  ::SetForegroundWindow(root.hwnd());
  deck::process_events();
  panel.days()[0]->set_text("8-12");
  panel.days()[0]->focus();
  deck::press(VK_RETURN);
  wait(app);
  EXPECT_EQ(pl::load_cfg().week[0], (pl::DaySlots{{480, 720}}));
  EXPECT_NE(panel.output().text().find("✅ 時段已儲存。"), std::string::npos);

  panel.day_limits()[1]->set_text("一個半小時");
  panel.day_limits()[1]->focus();
  deck::press(VK_RETURN);
  wait(app);
  EXPECT_EQ(pl::load_cfg().daily_minutes[1], 90);
  EXPECT_EQ(panel.day_limits()[1]->text(), "1 小時 30 分");
  EXPECT_EQ(::GetFocus(), panel.day_limits()[1]->edit()) << "the focus stays in the field";
  EXPECT_TRUE(shown.empty());
}

TEST_F(PanelTest, TwelveHourSlotsGetAHintAndMergedSlotsALineAfterTheSaveLine) {
  PLApp app(root, std::ref(fake), false, simulated());
  PanelProbe panel(app);
  const std::string unreadable = "」看不懂，格式是「開始-結束」，例如 8-12 或 13:30-21";
  panel.days()[0]->set_text("4pm-9pm");
  app.save_week();
  panel.days()[0]->set_text("25-26");
  app.save_week();
  EXPECT_EQ(shown,
            (std::vector<std::string>{
                "時段格式不對|星期一：「4pm-9pm" + unreadable + "\n請用 24 小時制，例如 16-21",
                "時段格式不對|星期一：「25-26」的時間不對（0～24 點）"}));
  EXPECT_FALSE(panel.busy());

  panel.days()[0]->set_text("16-21, 18-22");
  panel.days()[3]->set_text("8-9, 8:30-10, 13-14");
  app.save_week();
  wait(app);
  EXPECT_EQ(pl::load_cfg().week[0], (pl::DaySlots{{960, 1320}}));
  EXPECT_EQ(panel.days()[0]->text(), "16-22");
  const std::string out = panel.output().text();
  const size_t saved = out.find("✅ 時段已儲存。（還沒啟用管理）\n");
  ASSERT_NE(saved, std::string::npos) << out;
  EXPECT_EQ(out.substr(saved + std::string("✅ 時段已儲存。（還沒啟用管理）\n").size()),
            "星期一的 16-21、18-22 合併成 16-22\n星期四的 8-9、8:30-10 合併成 8-10\n");
  const std::vector<std::string> logged = pl::read_log();
  ASSERT_FALSE(logged.empty());
  EXPECT_NE(logged.back().find("（設定畫面）時段已儲存。（還沒啟用管理）"), std::string::npos);
  for (const std::string& line : logged) EXPECT_EQ(line.find("合併"), std::string::npos) << line;

  // Enabling saves the week too: the line follows its last one, the verdict.
  panel.days()[0]->set_text("8-9, 9-10");
  app.toggle();
  wait(app);
  const std::string enabled = panel.output().text();
  const size_t verdict = enabled.rfind("\n✅ ");
  ASSERT_NE(verdict, std::string::npos) << enabled;
  const size_t next = enabled.find('\n', verdict + 1);
  EXPECT_EQ(enabled.substr(next + 1), "星期一的 8-9、9-10 合併成 8-10\n");
}

// The minutes of "立即斷網" and "暫時開放上網" as the limit field takes them, through the
// real input window; "1:30" reads there as a clock time and is refused with what it takes.
TEST_F(PanelTest, TheMinutesDialogsTakeTheLimitsFormsButAClockTime) {
  PLApp app(root, std::ref(fake), false, simulated());
  PanelProbe panel(app);
  app.toggle();
  wait(app);
  deck::dialogs().ask_integer = deck::default_dialogs().ask_integer;
  struct Case {
    const wchar_t* title;
    std::function<void()> action;
    std::vector<const wchar_t*> typed;  // the last one is taken
    std::string refusal, done;
    double minutes;
  };
  const std::string hint = "\n例如 30、90 或 1.5 小時";
  const std::vector<Case> cases = {
      {L"立即斷網",
       [&] { app.block_now(); },
       {L"1:30", L"兩小時"},
       "請輸入整數。" + hint,
       "✅ 已斷網，120 分鐘後恢復照時段",
       120},
      {L"暫時開放上網",
       [&] { app.temp_allow(); },
       {L"21:00", L"一個半小時"},
       "請輸入整數。" + hint,
       "✅ 已暫時開放 90 分鐘，到 ",
       90},
      {L"暫時開放上網",
       [&] { app.temp_allow(); },
       {L"13 小時", L"半小時"},
       "請輸入 1 到 720 之間的整數。" + hint,
       "✅ 已暫時開放 30 分鐘，到 ",
       30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.done);
    std::vector<std::string> refusals;
    deck::after(0, [&] {
      HWND dlg = ::FindWindowW(nullptr, c.title);
      const std::vector<HWND> edits = deck::children_of_class(dlg, L"Edit");
      if (edits.size() != 1) return;
      for (const wchar_t* text : c.typed) {
        ::SetWindowTextW(edits[0], text);
        ::SendMessageW(dlg, WM_COMMAND, IDOK, 0);
        if (text == c.typed.back()) break;  // taken: the window goes once the loop sees it
        for (HWND label : deck::children_of_class(dlg, L"DeckLabel"))
          if (const std::string t = deck::window_text(label); t.starts_with("請輸入"))
            refusals.push_back(t);
      }
      ::PostMessageW(dlg, WM_COMMAND, IDCANCEL, 0);  // ends a dialog that took nothing
    });
    const double before = pl::now_ts();
    c.action();
    wait(app);
    EXPECT_EQ(refusals, std::vector<std::string>{c.refusal});
    ASSERT_TRUE(panel.cfg().override);
    EXPECT_NEAR(panel.cfg().override->until - before, c.minutes * 60, 5);
    EXPECT_NE(panel.output().text().find(c.done), std::string::npos) << panel.output().text();
  }
}

TEST_F(PanelTest, AllBlankWeekAsksAndNoSavesNothing) {
  PLApp app(root, std::ref(fake), false, simulated());
  PanelProbe panel(app);
  for (auto* e : panel.days()) e->set_text("");
  answer = false;
  app.save_week();
  EXPECT_EQ(shown, std::vector<std::string>{"整週都不能上網？|?"});
  EXPECT_FALSE(panel.busy());
  EXPECT_EQ(panel.cfg().week, pl::default_cfg().week);
  answer = true;
  app.save_week();
  wait(app);
  EXPECT_EQ(pl::load_cfg().week, pl::Week{});
}

TEST_F(PanelTest, EnableThenPauseLogsAndSaves) {
  PLApp app(root, std::ref(fake), false, simulated());
  PanelProbe panel(app);
  app.toggle();
  wait(app);
  EXPECT_TRUE(pl::load_cfg().enabled);
  EXPECT_TRUE(fake.task);
  const std::string out = panel.output().text();
  EXPECT_EQ(out.rfind("▶ 啟用上網時間管理\n", 0), 0u);
  EXPECT_NE(out.find("\n✅ "), std::string::npos);

  deck::dialogs().ask_integer = [](HWND, const std::string&, const std::string&, int, int, int,
                                   const deck::NumberForms&) { return std::optional<int>(0); };
  app.block_now();
  wait(app);
  ASSERT_TRUE(panel.cfg().override);
  app.toggle();  // pausing: the snapshot is empty, so the guard counts as running
  wait(app);
  const pl::Config saved_cfg = pl::load_cfg();
  EXPECT_FALSE(saved_cfg.enabled);
  EXPECT_FALSE(saved_cfg.override);
  const auto log = pl::read_log();
  ASSERT_FALSE(log.empty());
  EXPECT_NE(log.back().find("（設定畫面）已暫停管理：現在隨時可以上網"), std::string::npos);
}

// A zone of Wine's table that the system is not in.
std::string other_zone() {
  return pl::os::time_zone().key == "Tokyo Standard Time" ? "Pacific Standard Time"
                                                          : "Tokyo Standard Time";
}

TEST_F(PanelTest, EnablingRecordsTheSystemsZoneOnce) {
  PLApp app(root, std::ref(fake), false, simulated());
  app.toggle();
  wait(app);
  const std::optional<pl::os::TimeZone> recorded = pl::load_cfg().zone;
  ASSERT_TRUE(recorded);
  EXPECT_EQ(recorded->key(), pl::os::time_zone().key);
  EXPECT_TRUE(recorded->found());

  // Enabling again, after a pause, keeps the zone recorded the first time.
  pl::Config cfg = pl::load_cfg();
  cfg.enabled = false;
  cfg.zone = pl::os::TimeZone(other_zone());
  pl::save_cfg(cfg);
  answer = false;  // the zone question at opening
  deck::Window again;
  again.withdraw();
  PLApp second(again, std::ref(fake), false, simulated());
  answer = true;
  second.toggle();
  wait(second);
  EXPECT_TRUE(pl::load_cfg().enabled);
  EXPECT_EQ(pl::load_cfg().zone->key(), other_zone());
}

TEST_F(PanelTest, AtOpeningAChangedZoneIsAskedAboutWithNoAsTheDefault) {
  pl::Config cfg = pl::default_cfg();
  cfg.enabled = true;
  cfg.zone = pl::os::TimeZone(other_zone());
  pl::save_cfg(cfg);
  const std::string file = pl::test::read_bytes(pl::cfg_path());
  struct Asked {
    std::string title, text;
    deck::Ask kind;
  };
  std::vector<Asked> asked;
  deck::dialogs().ask_yes_no = [&](HWND, const std::string& t, const std::string& m,
                                   deck::Ask kind) {
    asked.push_back({t, m, kind});
    return answer;
  };
  const std::string now_text = pl::zone_text(pl::os::time_zone());
  const std::string recorded_text = pl::zone_text(pl::os::time_zone(*cfg.zone));
  EXPECT_NE(now_text, recorded_text);

  answer = false;  // a child changed it: nothing moves
  {
    deck::Window win;
    win.withdraw();
    PLApp app(win, std::ref(fake), false, simulated());
    PanelProbe panel(app);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "時區換了");
    EXPECT_EQ(asked[0].kind, deck::Ask::warning);  // the warning icon, No as the default
    EXPECT_NE(asked[0].text.find("現在：" + now_text), std::string::npos) << asked[0].text;
    EXPECT_NE(asked[0].text.find("啟用管理時：" + recorded_text), std::string::npos)
        << asked[0].text;
    EXPECT_FALSE(panel.busy());
    EXPECT_EQ(panel.cfg().zone->key(), other_zone());
    EXPECT_NE(panel.output().text().find("時段照舊，照啟用管理時的時區：" + recorded_text),
              std::string::npos);
    EXPECT_EQ(pl::test::read_bytes(pl::cfg_path()), file);
  }

  answer = true;  // the family moved: the zone is taken and saved
  {
    deck::Window win;
    win.withdraw();
    PLApp app(win, std::ref(fake), false, simulated());
    wait(app);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(pl::load_cfg().zone->key(), pl::os::time_zone().key);
    EXPECT_NE(pl::read_log().back().find("（設定畫面）時段改照現在的時區：" + now_text),
              std::string::npos);
  }

  // With the zones the same again, nothing is asked.
  {
    deck::Window win;
    win.withdraw();
    PLApp app(win, std::ref(fake), false, simulated());
    EXPECT_EQ(asked.size(), 2u);
  }
}

TEST_F(PanelTest, RightAfterEnablingTheGuardIsStartingAndTheButtonStillPauses) {
  double now = pl::now_ts();
  PLApp app(root, std::ref(fake), false, simulated([&now] { return now; }));
  PanelProbe panel(app);
  app.toggle();
  wait(app);
  panel.show({});  // read before the new guard's first heartbeat
  EXPECT_EQ(panel.rows().front()[2]->text(), "啟動中…");
  EXPECT_EQ(panel.button(PanelButton::toggle).text(), "暫停管理");
  shown.clear();
  answer = false;
  app.toggle();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], "暫停管理|?");  // it offers pausing, not a repair
  EXPECT_FALSE(panel.busy());

  now += GUARD_START_S;  // half a minute later, still no heartbeat
  panel.show({});
  EXPECT_EQ(panel.button(PanelButton::toggle).text(), "修好背景守護");
}

TEST_F(PanelTest, PasswordTypedDifferentlyChangesNothing) {
  PLApp app(root, std::ref(fake), false, simulated());
  PanelProbe panel(app);
  int calls = 0;
  deck::dialogs().ask_text = [&](HWND, const std::string&, const std::string&, const deck::Check&) {
    return std::optional<std::string>(++calls == 1 ? "one" : "two");
  };
  app.set_password();
  EXPECT_EQ(shown, std::vector<std::string>{"設定管理密碼|兩次不一樣，沒有改。"});
  EXPECT_FALSE(panel.cfg().pw);
  EXPECT_FALSE(panel.busy());
}

// A blank first entry removes the password, which lets anyone open the panel: asked first,
// No as the default; No changes nothing. Without a password there is nothing to remove and
// nothing to ask.
TEST_F(PanelTest, RemovingThePasswordAsksFirst) {
  struct Case {
    bool had_password;
    bool answer;
    bool asked, removed;
  };
  for (const Case c : {Case{true, false, true, false}, Case{true, true, true, true},
                       Case{false, false, false, true}}) {
    pl::Config cfg = pl::default_cfg();
    if (c.had_password) cfg.pw = pl::hash_pw("right");
    pl::save_cfg(cfg);
    deck::Window win;
    win.withdraw();
    PLApp app(win, std::ref(fake), false, simulated());
    PanelProbe panel(app);
    auto& d = deck::dialogs();
    d.ask_text = [](HWND, const std::string&, const std::string&, const deck::Check&) {
      return std::optional<std::string>("");
    };
    std::vector<std::string> asked;
    d.ask_yes_no = [&](HWND, const std::string& title, const std::string& text, deck::Ask kind) {
      asked.push_back(title + "|" + text + (kind == deck::Ask::warning ? "|No first" : ""));
      return c.answer;
    };
    app.set_password();
    wait(app);
    const std::vector<std::string> question = {
        "取消管理密碼|確定不用管理密碼了嗎？打開這個程式就不會再問密碼。|No first"};
    EXPECT_EQ(asked, c.asked ? question : std::vector<std::string>{}) << c.had_password;
    EXPECT_EQ(pl::load_cfg().pw.has_value(), c.had_password && !c.removed) << c.answer;
    EXPECT_EQ(panel.cfg().pw.has_value(), c.had_password && !c.removed) << c.answer;
    EXPECT_EQ(panel.output().text(), c.removed ? "✅ 管理密碼已取消\n" : "") << c.answer;
  }
}

TEST_F(PanelTest, ResumeWithoutOverrideOnlySaysSo) {
  PLApp app(root, std::ref(fake), false, simulated());
  PanelProbe panel(app);
  app.resume();
  EXPECT_FALSE(panel.busy());
  EXPECT_EQ(panel.output().text(), "目前就是照時段在跑，不用恢復。\n");
}

TEST_F(PanelTest, CopyDayAndEmptyLog) {
  PLApp app(root, std::ref(fake), false, simulated());
  PanelProbe panel(app);
  panel.days()[0]->set_text("  八點 ");
  app.copy_day(0, {1, 2, 3, 4});
  for (int i = 1; i < 5; ++i) EXPECT_EQ(panel.days()[i]->text(), "八點");
  app.show_log();
  EXPECT_EQ(panel.output().text(),
            "已複製 星期一 的時段，記得按「儲存時段」。\n── 最近的紀錄 ──\n（還沒有紀錄）\n");
}

TEST_F(PanelTest, RefreshFailureKeepsTheSnapshot) {
  PLApp app(
      root, [](const std::vector<std::string>&, int) -> pl::CmdResult { throw pl::Error("boom"); },
      false, simulated());
  const PanelProbe panel(app);
  app.refresh();
  for (int i = 0; i < 200 && panel.output().text().empty(); ++i) {
    deck::process_events();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(panel.output().text(), "讀狀態時出錯：boom\n");
  EXPECT_FALSE(panel.st());
}

TEST_F(PanelTest, ReadingTheStatusRunsOneReaderAtATime) {
  const auto hold = std::make_shared<Hold>();
  PLApp app(
      root,
      [hold](const std::vector<std::string>& args, int) -> pl::CmdResult {
        if (!has_arg(args, "show")) return {1, ""};
        hold->enter();                           // the first command of every reading
        return {hold->count() > 1 ? 0 : 1, ""};  // the second reading finds the rule
      },
      false, simulated());
  const PanelProbe panel(app);
  const auto arrived = [&](bool rule) {
    for (int i = 0; i < 500 && !(panel.st() && panel.st()->rule == rule); ++i) {
      deck::process_events();
      std::this_thread::sleep_for(10ms);
    }
    return panel.st() && panel.st()->rule == rule;
  };
  app.refresh();
  ASSERT_TRUE(hold->entered(1));
  app.refresh();  // as the 8-second tick would, while a tool hangs
  app.refresh();
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(hold->count(), 1);
  hold->release();
  ASSERT_TRUE(arrived(false));
  // Once the reader has ended, the next tick reads again.
  for (int i = 0; i < 500 && hold->count() < 2; ++i) {
    app.refresh();
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(hold->count(), 2);
  // Its reading arrives before the test's simulated system goes away.
  EXPECT_TRUE(arrived(true));
}

TEST_F(PanelTest, AnErrorInAHandlerBecomesAnErrorLineAndThePanelGoesOn) {
  PLApp app(root, std::ref(fake), false, simulated());
  PanelProbe panel(app);
  root.show();
  deck::dialogs().ask_yes_no = [](HWND, const std::string&, const std::string&, deck::Ask) -> bool {
    throw std::runtime_error("壞掉了");
  };
  deck::after(0, [&] {
    ::PostMessageW(panel.button(PanelButton::toggle).hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, 0);
  });
  deck::after(0, [] { throw pl::Error("計時器壞掉了"); });
  // Later, a reading through the queue: the pump still runs; then the window is closed as
  // usual once the reading has come.
  deck::after(200, [&] { app.refresh(); });
  std::string out;
  deck::Color first_colour{};
  std::function<void()> finish = [&] {
    if (!panel.st()) {
      deck::after(20, finish);
      return;
    }
    out = panel.output().text();
    first_colour = deck::char_colour(panel.output().txt(), 0);
    close(root);
  };
  deck::after(400, finish);
  deck::run_until_closed(root, [&](const std::exception_ptr& e) { app.report_error(e); });
  EXPECT_FALSE(root.alive());
  EXPECT_NE(out.find("✘ 出了沒預料到的錯：壞掉了\n"), std::string::npos) << out;
  EXPECT_NE(out.find("✘ 出了沒預料到的錯：計時器壞掉了\n"), std::string::npos) << out;
  EXPECT_EQ(first_colour, deck::ERR);
  // Once the window is gone, a late error has nowhere to go and is dropped.
  app.report_error(std::make_exception_ptr(std::runtime_error("late")));
}

// ---- the gates of the start --------------------------------------------------------

TEST_F(PanelTest, PasswordGateAsksForEveryRecordThatCheckPwDoesNotWaive) {
  const pl::PasswordRecord right = pl::hash_pw("right");
  struct Case {
    std::string pw;  // the member as config.json holds it
    bool asks;
  };
  const std::vector<Case> cases = {
      {"null", false},
      {"{}", false},
      {R"("")", false},
      {"false", false},
      {R"({"salt": "", "hash": ""})", true},
      {R"({"salt": "zz", "hash": ")" + right.hash + R"("})", true},
      {R"({"salt": ")" + right.salt + R"(", "hash": ")" + right.hash + R"("})", true},
  };
  std::filesystem::create_directories(pl::app_dir());
  for (const Case& c : cases) {
    pl::test::write_bytes(pl::cfg_path(), R"({"v": 1, "pw": )" + c.pw + "}");
    const pl::Config cfg = pl::load_cfg();
    int asked = 0;
    deck::dialogs().ask_text = [&](HWND, const std::string&, const std::string&,
                                   const deck::Check& accept) {
      ++asked;
      accept("right");
      return std::optional<std::string>("right");
    };
    shown.clear();
    const bool let_in = ask_password(root, cfg, simulated().accounts);
    EXPECT_EQ(asked > 0, c.asks) << c.pw;
    // One rule for both: no prompt exactly when check_pw lets any password in.
    EXPECT_EQ(asked == 0, pl::check_pw(cfg, "anything else")) << c.pw;
    // Only the well-formed record opens with its password; a malformed one never opens.
    const bool well_formed = c.pw.find(right.salt) != std::string::npos;
    EXPECT_EQ(let_in, !c.asks || well_formed) << c.pw;
    EXPECT_EQ(shown.size(), c.asks && !well_formed ? 1u : 0u) << c.pw;
  }
}

TEST_F(PanelTest, StartUpPromptIsSizedForTheScreenAndHasATaskbarButton) {
  pl::Config cfg = pl::default_cfg();
  cfg.pw = pl::hash_pw("right");
  pl::save_cfg(cfg);
  deck::dialogs().ask_text = deck::default_dialogs().ask_text;
  deck::init_scaling(root.hwnd());
  const int narrowest = deck::px(380);  // the input window's least width on this screen
  deck::scale_from_dpi(192);            // left from elsewhere: the start must use the screen's
  int width = 0;
  LONG_PTR ex_style = 0;
  bool owner_hidden = false;
  deck::after(0, [&] {
    HWND dlg = ::FindWindowW(nullptr, L"Lumdra-上網時間管理");
    if (!dlg) return;
    RECT rc{};
    ::GetClientRect(dlg, &rc);
    width = rc.right;
    ex_style = ::GetWindowLongPtrW(dlg, GWL_EXSTYLE);
    HWND owner = ::GetWindow(dlg, GW_OWNER);
    owner_hidden = owner && !::IsWindowVisible(owner);
    ::SendMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
  });
  EXPECT_EQ(run_panel({"--no-elevate"}), 0);
  ASSERT_GT(width, 0) << "no prompt";
  // At the left-over 200 % it would be twice as wide.
  EXPECT_GE(width, narrowest);
  EXPECT_LT(width, narrowest * 3 / 2);
  EXPECT_TRUE(owner_hidden);
  EXPECT_TRUE(ex_style & WS_EX_APPWINDOW);
  deck::scale_from_dpi(96);
}

// Started with --no-elevate by a standard account after enabling: the data folder refuses
// the read. The panel opens at once, says so, shows the days as not read and saves nothing.
TEST_F(PanelTest, WithoutAdministratorRightsAnUnreadableConfigurationOpensReadOnly) {
  std::filesystem::create_directories(pl::cfg_path() / "x");  // there, but not readable
  const auto started = std::chrono::steady_clock::now();
  PLApp app(root, std::ref(fake), false, simulated_admin(false));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1500ms) << "no waiting for a refusal";
  PanelProbe panel(app);
  for (deck::Entry* day : panel.days()) {
    EXPECT_EQ(day->text(), "（讀不到目前的設定）");
    EXPECT_FALSE(day->enabled());
  }
  EXPECT_NE(panel.output().text().find("⚠ 沒有系統管理員權限，讀不到目前的設定"),
            std::string::npos);
  app.save_week();
  app.block_now();
  app.set_password();
  EXPECT_FALSE(panel.busy());
  EXPECT_NE(panel.output().text().find("⚠ 讀不到目前的設定，不能儲存"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_directory(pl::cfg_path() / "x"));
  EXPECT_TRUE(fake.calls.empty());
  close(root);
  EXPECT_FALSE(root.alive()) << "nothing to save, so nothing asked";
  EXPECT_TRUE(shown.empty());
}

// Opening with the defaults would show a schedule that is not the parent's and save it
// over the real one.
TEST_F(PanelTest, AConfigurationThatCannotBeReadKeepsThePanelShutAndIsLeftAlone) {
  std::filesystem::create_directories(pl::cfg_path() / "x");  // there, but not a file
  EXPECT_EQ(run_panel({"--no-elevate"}), 0);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_TRUE(shown[0].starts_with(
      "Lumdra-上網時間管理|讀不到目前的設定，為了不蓋掉它，這次先不打開。\n\n讀取設定失敗："))
      << shown[0];
  EXPECT_TRUE(std::filesystem::is_directory(pl::cfg_path() / "x"));
  EXPECT_FALSE(std::filesystem::exists(pl::app_dir() / "config.json.tmp"));
}

// The defaults in place of a damaged file would open without the password and save over
// the parent's settings: the panel opens with the last sound ones, password gate included,
// says so, and its next save writes a sound file.
TEST_F(PanelTest, ADamagedConfigurationOpensWithTheLastSoundOne) {
  pl::Config cfg = pl::default_cfg();
  cfg.week[0] = {{60, 120}};
  cfg.pw = pl::hash_pw("right");
  pl::save_cfg(cfg);
  pl::test::write_bytes(pl::cfg_path(), "{\"v\": 1, \"pw\": nu");
  int asked = 0;
  deck::dialogs().ask_text = [&](HWND, const std::string&, const std::string&,
                                 const deck::Check&) -> std::optional<std::string> {
    ++asked;
    return std::nullopt;
  };
  EXPECT_EQ(run_panel({"--no-elevate"}), 0);
  EXPECT_EQ(asked, 1) << "the kept password is asked for";

  PLApp app(root, std::ref(fake), false, simulated_admin(true));
  PanelProbe panel(app);
  EXPECT_EQ(panel.days()[0]->text(), pl::day_text(cfg.week[0]));
  EXPECT_NE(panel.output().text().find(std::string(pl::DAMAGED_CFG_NOTICE)), std::string::npos)
      << panel.output().text();
  EXPECT_EQ(pl::read_cfg().file, pl::CfgFile::damaged) << "opening writes nothing";
  app.save_week();
  wait(app);
  EXPECT_EQ(pl::read_cfg().file, pl::CfgFile::sound);
  EXPECT_EQ(pl::load_cfg(), cfg);
}

TEST_F(PanelTest, PasswordGate) {
  pl::Config cfg = pl::default_cfg();
  int asked = 0;
  deck::dialogs().ask_text = [&](HWND, const std::string&, const std::string&, const deck::Check&) {
    ++asked;
    return std::optional<std::string>("x");
  };
  EXPECT_TRUE(ask_password(root, cfg, simulated().accounts));
  EXPECT_EQ(asked, 0);  // no password: no dialog

  cfg.pw = pl::hash_pw("right");
  // One prompt per try, each taking its entry through its check, which runs beside the
  // prompt; the second and third say that the last one was wrong.
  std::vector<std::optional<std::string>> answers;
  std::vector<std::string> prompts;
  deck::dialogs().ask_text = [&](HWND, const std::string& title, const std::string& prompt,
                                 const deck::Check& accept) -> std::optional<std::string> {
    EXPECT_EQ(title, "Lumdra-上網時間管理");
    prompts.push_back(prompt);
    if (prompts.size() > answers.size()) {
      ADD_FAILURE() << "asked more often than typed";
      return std::nullopt;
    }
    const std::optional<std::string> typed = answers[prompts.size() - 1];
    if (typed) {
      EXPECT_EQ(accept(*typed), std::nullopt);  // every entry closes the prompt
    }
    return typed;
  };
  const std::string FIRST = "請輸入管理密碼", AGAIN = "請輸入管理密碼（剛才不對）";
  struct Case {
    std::vector<std::optional<std::string>> typed;
    bool let_in;
    std::vector<std::string> prompts;
    bool three_times;  // the box that says so
  };
  for (const Case& c : {Case{{"a", "b", "right"}, true, {FIRST, AGAIN, AGAIN}, false},
                        Case{{"right"}, true, {FIRST}, false},
                        Case{{"a", std::nullopt}, false, {FIRST, AGAIN}, false},  // cancel ends
                        Case{{"a", "b", "c"}, false, {FIRST, AGAIN, AGAIN}, true}}) {
    answers = c.typed;
    prompts.clear();
    shown.clear();
    EXPECT_EQ(ask_password(root, cfg, simulated().accounts), c.let_in);
    EXPECT_EQ(prompts, c.prompts);
    EXPECT_EQ(shown, c.three_times
                         ? std::vector<std::string>{"Lumdra-上網時間管理|密碼錯誤三次。"
                                                    "\n\n忘記密碼請聯絡安裝這個程式的人。"}
                         : std::vector<std::string>{});
  }
}

// 忘記密碼… in the prompt: an administrator's name and password refused go back to the
// account dialog and change nothing; once accepted, the settings lose their password, the
// notice is logged and the gate lets in. Cancelling the account dialog leaves the prompt up.
TEST_F(PanelTest, ForgottenPasswordIsClearedByAVerifiedAdministratorOnly) {
  pl::Config cfg = pl::default_cfg();
  cfg.pw = pl::hash_pw("right");
  pl::save_cfg(cfg);
  const std::string with_password = pl::test::read_bytes(pl::cfg_path());
  const pl::Accounts accounts{
      .sign_in = [](std::string_view name, std::string_view password) -> pl::os::SignInAnswer {
        if (name == "爸爸" && password == "windows-pw") return {pl::os::SignIn::accepted, {}};
        return {pl::os::SignIn::refused, {}};
      },
      .in_administrators = [](std::string_view) -> std::optional<bool> { return true; },
  };
  struct Case {
    std::vector<std::pair<std::string, std::string>> typed;  // name and password, in turn
    bool accepted;  // the account dialog closes accepted after the last of them
    std::vector<std::optional<std::string>> refusals;
  };
  for (const Case& c : {Case{{{"爸爸", "wrong"}}, false, {"帳號名稱或 Windows 密碼不對"}},
                        Case{{{"爸爸", "wrong"}, {"爸爸", "windows-pw"}},
                             true,
                             {"帳號名稱或 Windows 密碼不對", std::nullopt}}}) {
    std::vector<std::string> notes;
    int prompts = 0;
    deck::dialogs().ask_text = [&](HWND, const std::string&, const std::string&,
                                   const deck::TextPrompt& prompt) -> std::optional<std::string> {
      EXPECT_EQ(prompt.extra, "忘記密碼…");
      notes.push_back(prompt.note);
      // The first prompt is answered wrong; the second goes through the button.
      if (++prompts == 1) {
        prompt.accept("wrong");
        return "wrong";
      }
      if (prompts == 2 && prompt.on_extra(nullptr)) return std::nullopt;
      return std::nullopt;  // cancelled: the gate refuses
    };
    std::vector<std::optional<std::string>> refusals;
    deck::dialogs().ask_account = [&](HWND, const std::string& title, const std::string&,
                                      const deck::AccountCheck& accept) {
      EXPECT_EQ(title, "忘記密碼");
      for (const auto& [name, password] : c.typed) refusals.push_back(accept(name, password));
      return c.accepted;
    };
    shown.clear();
    EXPECT_EQ(ask_password(root, cfg, accounts), c.accepted);
    EXPECT_EQ(refusals, c.refusals);
    EXPECT_EQ(notes, (std::vector<std::string>{"", "還可以再試 2 次"}));
    const std::vector<std::string> log = pl::read_log();
    if (c.accepted) {
      EXPECT_FALSE(pl::load_cfg().pw);
      EXPECT_EQ(pl::recent_notices(log, pl::now_ts()).size(), 1u);
      EXPECT_EQ(shown, std::vector<std::string>{"Lumdra-上網時間管理|" + std::string(FORGOT_DONE)});
    } else {
      EXPECT_EQ(pl::test::read_bytes(pl::cfg_path()), with_password);
      EXPECT_TRUE(log.empty());
      EXPECT_EQ(shown, std::vector<std::string>{});
    }
  }
}

TEST_F(PanelTest, AnErrorBeforeTheWindowRunsGetsABoxAndTheStartEndsNormally) {
  pl::Config cfg = pl::default_cfg();
  cfg.pw = pl::hash_pw("right");
  pl::save_cfg(cfg);
  deck::dialogs().ask_text = [](HWND, const std::string&, const std::string&,
                                const deck::Check&) -> std::optional<std::string> {
    throw std::runtime_error("斷掉了");
  };
  EXPECT_EQ(run_panel({"--no-elevate"}), 0);
  EXPECT_EQ(shown, std::vector<std::string>{
                       "Lumdra-上網時間管理|出了沒預料到的錯，這個程式沒辦法打開：\n\n斷掉了"});
}

TEST_F(PanelTest, AdministratorGate) {
  struct Case {
    bool admin;
    std::vector<std::string> args;
    bool relaunch_ok;
    bool expect_go_on, expect_relaunch_tried, expect_box;
  };
  const std::vector<Case> cases = {
      {true, {"--elevated"}, false, true, false, false},
      {false, {}, true, false, true, false},
      {false, {}, false, false, true, true},  // declined prompt
      {false, {"--elevated"}, true, false, false, true},
      {false, {"--no-elevate"}, true, true, false, false},
      {false, {"--elevated", "--no-elevate"}, true, true, false, false},
  };
  for (const Case& c : cases) {
    shown.clear();
    bool tried = false;
    const pl::Elevation how{
        .is_admin = [&] { return c.admin; },
        .run_elevated =
            [&](const std::filesystem::path&, const std::string&, const std::filesystem::path&) {
              tried = true;
              return c.relaunch_ok;
            }};
    EXPECT_EQ(require_admin(c.args, how), c.expect_go_on);
    EXPECT_EQ(tried, c.expect_relaunch_tried);
    EXPECT_EQ(shown.size(), c.expect_box ? 1u : 0u);
    if (c.expect_box) {
      EXPECT_EQ(shown[0],
                "需要系統管理員|「Lumdra-上網時間管理」需要以「系統管理員」身分執行。\n\n"
                "請在檔案上按右鍵 →「以系統管理員身分執行」。");
    }
  }
}

}  // namespace
}  // namespace pelarin
