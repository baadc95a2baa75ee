// Times the panel's redraw of its status and a zoom step on a shown window with
// the simulated runner, painting included, and the longest the GUI thread stalls while the
// parent enables, sets a password and closes (run it on a display: under Xvfb with Wine's
// X11 driver). Google Benchmark is not built for Windows here, so this prints its own
// figures.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "deck_ui/dialogs.h"
#include "deck_ui/events.h"
#include "pelarin/main_window.h"
#include "pelarin/panel_probe.h"
#include "pl_core/enforcement/fake_run.h"
#include "support/temp_program_data.h"

namespace {

using Clock = std::chrono::steady_clock;

// A timer meant to run every 5 ms notes how late each run comes: the longest gap is the
// longest the GUI thread did not handle its messages.
class StallMeter {
 public:
  StallMeter() { arm(); }
  ~StallMeter() {
    if (timer_) deck::cancel(*timer_);
  }
  double longest_ms() const { return longest_; }

 private:
  void arm() {
    last_ = Clock::now();
    timer_ = deck::after(5, [this] {
      longest_ = std::max(longest_,
                          std::chrono::duration<double, std::milli>(Clock::now() - last_).count());
      arm();
    });
  }
  Clock::time_point last_;
  double longest_ = 0;
  std::optional<deck::TimerId> timer_;
};

// Runs the event loop for a while, or until `done`.
void pump_for(std::chrono::milliseconds most, const std::function<bool()>& done = {}) {
  const auto end = Clock::now() + most;
  while (Clock::now() < end && !(done && done())) {
    deck::process_events();
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 2, QS_ALLINPUT);
  }
}

// Types into the open input window of that title and confirms, as the parent would.
void answer_input(const wchar_t* title, const wchar_t* text) {
  // The field is the one EDIT inside the dialog's frames.
  std::function<HWND(HWND)> find_edit = [&](HWND parent) -> HWND {
    for (HWND c = ::GetWindow(parent, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
      wchar_t cls[16];
      if (::GetClassNameW(c, cls, 16) && std::wstring(cls) == L"Edit") return c;
      if (HWND inner = find_edit(c)) return inner;
    }
    return nullptr;
  };
  HWND dlg = ::FindWindowW(nullptr, title);
  HWND edit = dlg ? find_edit(dlg) : nullptr;
  if (!edit) return;
  ::SetWindowTextW(edit, text);
  ::PostMessageW(dlg, WM_COMMAND, IDOK, 0);
}

// The GUI thread's longest stall while the parent enables, sets a password, then closes.
void stalls() {
  const pl::test::TempProgramData data;
  pl::FakeRun fake;
  deck::Window root;
  root.withdraw();
  auto& d = deck::dialogs();
  const deck::Dialogs saved = d;
  d.ask_yes_no = [](HWND, const std::string&, const std::string&, deck::Ask) { return true; };
  // The simulated runner's record: the rights and the services in memory.
  auto app = std::make_unique<pelarin::PLApp>(root, std::ref(fake), false);
  pelarin::PanelProbe panel(*app);
  root.show();
  pump_for(std::chrono::milliseconds(300));
  {
    const StallMeter meter;
    deck::after(20, [&] { app->toggle(); });
    pump_for(std::chrono::milliseconds(100));
    pump_for(std::chrono::seconds(20), [&] { return !panel.busy(); });
    std::printf("longest GUI stall while enabling: %.0f ms\n", meter.longest_ms());
  }
  {
    const StallMeter meter;
    int typed = 0;
    deck::after(20, [&] { app->set_password(); });
    for (int i = 0; i < 2; ++i)
      deck::after(300 + 400 * i, [&] {
        answer_input(L"設定管理密碼", L"abc");
        ++typed;
      });
    pump_for(std::chrono::seconds(20),
             [&] { return typed == 2 && !panel.busy() && pl::load_cfg().pw; });
    std::printf("longest GUI stall while setting a password: %.0f ms\n", meter.longest_ms());
  }
  {
    const StallMeter meter;
    deck::after(20, [&] { ::PostMessageW(root.hwnd(), WM_CLOSE, 0, 0); });
    pump_for(std::chrono::seconds(5), [&] { return !root.alive(); });
    pump_for(std::chrono::milliseconds(50));
    std::printf("longest GUI stall while closing: %.0f ms\n", meter.longest_ms());
  }
  app.reset();
  d = saved;
}

}  // namespace

int main() {
  const pl::test::TempProgramData data;
  pl::Config cfg = pl::default_cfg();
  cfg.enabled = true;
  for (auto& d : cfg.week) d = {{0, 1440}};  // the verdict's longest scan
  pl::save_cfg(cfg);
  pl::FakeRun fake;
  deck::Window root;
  root.withdraw();
  pelarin::PLApp app(root, std::ref(fake), false);
  pelarin::PanelProbe panel(app);
  root.show();
  pelarin::StatusSnapshot status{.rule = false,
                                 .task = true,
                                 .svc_ok = true,
                                 .hb = {},
                                 .fw_svc = true,
                                 .fw_prof = {{"網域", true}},
                                 .zone_open = false,
                                 .other_admins = {},
                                 .safe_mode_guard = true};
  constexpr int rounds = 200;
  for (int i = 0; i < 10; ++i) panel.show(status);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) {
    status.svc_ok = i % 2 == 0;  // every call changes what two rows say
    panel.show(status);
    deck::process_events();
  }
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("status redraw with layout and painting: %.3f ms per call over %d calls\n",
              ms / rounds, rounds);

  // A zoom step rebuilds the whole body and draws it once: one A+ then one A- per round.
  constexpr int zooms = 10;
  const auto zoom_start = std::chrono::steady_clock::now();
  for (int i = 0; i < zooms; ++i) {
    for (const double step : {deck::ZOOM_STEP, -deck::ZOOM_STEP}) {
      panel.zoom(step);
      deck::process_events();
    }
  }
  const double zoom_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - zoom_start)
          .count();
  std::printf("zoom step with rebuild, layout and painting: %.1f ms per step over %d steps\n",
              zoom_ms / (2 * zooms), 2 * zooms);
  root.destroy_window();
  stalls();
  return 0;
}
