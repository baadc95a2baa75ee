// Times the panel's redraw of its status and a zoom step on a shown window with
// the simulated runner, painting included (run it on a display: under Xvfb with Wine's X11
// driver). Google Benchmark is not built for Windows here, so this prints its own figures.
#include <windows.h>

#include <chrono>
#include <cstdio>

#include "deck_ui/events.h"
#include "pelarin/main_window.h"
#include "pelarin/panel_probe.h"
#include "support/temp_program_data.h"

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
  return 0;
}
