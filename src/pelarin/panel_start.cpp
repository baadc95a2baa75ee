#include "pelarin/panel_start.h"

#include <chrono>
#include <optional>

#include "deck_ui/dialogs.h"
#include "deck_ui/events.h"
#include "deck_ui/screen.h"
#include "deck_ui/widget.h"
#include "pelarin/core/app_info.h"
#include "pelarin/main_window.h"
#include "pelarin/startup.h"
#include "pl_core/enforcement/seams.h"
#include "pl_core/error_text.h"
#include "pl_core/os/os.h"

namespace pelarin {

namespace {

// The stages of the control panel's start, up to the end of its event loop.
void open_panel(const std::vector<std::string>& args) {
  const pl::Seams seams = pl::system_seams();
  if (!require_admin(args, seams.elevation)) return;
  try {
    own_program();
  } catch (const pl::os::SystemError&) {
    // Enabling tries again, and says why when it cannot.
  }
  // One panel per computer: two would each save their own week over the other's. Without
  // administrator rights the mark cannot be opened, and such a panel saves nothing anyway.
  const pl::os::MachineLock one_panel(PANEL_MUTEX, std::chrono::milliseconds(0));
  if (one_panel.state() == pl::os::MachineLock::State::busy) {
    if (!deck::raise_other_instance(APP_NAME))
      deck::dialogs().show_info(nullptr, std::string(APP_NAME), "控制台已經在另一個帳號開著");
    return;
  }
  const bool admin = seams.elevation.is_admin();
  deck::Window root;
  root.withdraw();
  // The password prompt is the first thing shown: it is sized for the screen already.
  deck::init_scaling(root.hwnd());
  std::optional<pl::Settings> read;
  try {
    read = read_settings(admin, seams.folder);
  } catch (const pl::Error& e) {
    if (admin) {
      // Opening with the defaults would show a schedule that is not the parent's and
      // overwrite the real one, password and all, at the first save.
      deck::dialogs().show_error(
          root.hwnd(), std::string(APP_NAME),
          std::string("讀不到目前的設定，為了不蓋掉它，這次先不打開。\n\n") + e.what());
      root.destroy_window();
      return;
    }
    // The locked data folder refuses a standard account every read: the panel opens all
    // the same, says that it could not read, and saves nothing.
  }
  if (read && !ask_password(root, read->cfg, seams.accounts)) {
    root.destroy_window();
    return;
  }
  // Built while hidden so that the window appears once, complete and in place.
  PLApp app(root, pl::run_cmd, true, seams);
  root.show();
  deck::run_until_closed(root, [&app](const std::exception_ptr& e) { app.report_error(e); });
}

}  // namespace

int run_panel(const std::vector<std::string>& args) {
  try {
    open_panel(args);
  } catch (...) {
    // Before the window runs there is no output box: the error gets a box of its own.
    deck::dialogs().show_error(
        nullptr, std::string(APP_NAME),
        "出了沒預料到的錯，這個程式沒辦法打開：\n\n" + pl::error_text(std::current_exception()));
  }
  return 0;
}

}  // namespace pelarin
