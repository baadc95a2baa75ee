#include "pelarin/startup.h"

#include <chrono>
#include <optional>
#include <system_error>

#include "deck_ui/dialogs.h"
#include "deck_ui/events.h"
#include "deck_ui/screen.h"
#include "pelarin/app_info.h"
#include "pelarin/forgotten_password.h"
#include "pelarin/main_window.h"
#include "pl_core/os/os.h"

namespace pelarin {

namespace fs = std::filesystem;

std::optional<std::time_t> _mtime() {
  std::error_code ec;
  const auto t = fs::last_write_time(pl::os::program_path(), ec);
  if (ec) return std::nullopt;
  return std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(t));
}

const std::string& app_title() {
  static const std::string title =
      std::string(APP_NAME) + std::string(EDITION_TAG) + _build_suffix(_mtime());
  return title;
}

const fs::path& program_folder() {
  static const fs::path here = pl::os::program_path().parent_path();
  return here;
}

const pl::os::HeldFile& own_program() {
  static const pl::os::HeldFile held(pl::os::program_path());
  return held;
}

bool require_admin(const std::vector<std::string>& args, const pl::Elevation& how) {
  if (how.is_admin()) return true;
  const bool elevated = has_switch(args, ELEVATE_SENTINEL);
  const bool no_elevate = has_switch(args, NO_ELEVATE_FLAG);
  if (!elevated && !no_elevate) {
    if (how.run_elevated(pl::os::program_path(), relaunch_params(pl::os::process_args()),
                         program_folder()))
      return false;
  }
  if (no_elevate) return true;
  deck::Window owner;
  owner.withdraw();
  deck::dialogs().show_error(owner.hwnd(), "需要系統管理員",
                             "「" + std::string(APP_NAME) +
                                 "」需要以「系統管理員」身分執行。\n\n"
                                 "請在檔案上按右鍵 →「以系統管理員身分執行」。");
  owner.destroy_window();
  return false;
}

namespace {

// The way out of a forgotten password, from its button in the prompt: true once a verified
// administrator has cleared it.
bool reset_forgotten(HWND prompt, const pl::Accounts& accounts) {
  const deck::AccountCheck clear = [&](const std::string& name,
                                       const std::string& password) -> std::optional<std::string> {
    if (auto why = administrator_refusal(name, password, accounts)) return why;
    try {
      clear_forgotten_password();
    } catch (const pl::Error& e) {
      return std::string("管理密碼沒有清掉：") + e.what();
    }
    return std::nullopt;
  };
  auto& d = deck::dialogs();
  if (!d.ask_account(prompt, std::string(FORGOT_TITLE), std::string(FORGOT_PROMPT), clear))
    return false;
  d.show_info(prompt, std::string(APP_NAME), std::string(FORGOT_DONE));
  return true;
}

}  // namespace

bool ask_password(deck::Window& root, const pl::Config& cfg, const pl::Accounts& accounts) {
  // The rule of check_pw: only the absence of a record lets every password in. Any record,
  // a malformed one too, asks, and check_pw then refuses every entry for a malformed one.
  if (!cfg.pw) return true;
  for (int attempt = 0; attempt < PASSWORD_TRIES; ++attempt) {
    bool right = false, reset = false;
    // Checked while the prompt stays on screen: the key derivation takes a moment.
    const deck::Check verify = [&](const std::string& typed) -> std::optional<std::string> {
      right = pl::check_pw(cfg, typed);
      return std::nullopt;
    };
    deck::TextPrompt entry(verify);
    entry.note = tries_left_text(attempt);
    entry.extra = FORGOT_BUTTON;
    entry.on_extra = [&](HWND prompt) { return reset = reset_forgotten(prompt, accounts); };
    const std::string prompt = attempt == 0 ? "請輸入管理密碼" : "請輸入管理密碼（剛才不對）";
    const auto typed = deck::dialogs().ask_text(root.hwnd(), std::string(APP_NAME), prompt, entry);
    if (reset) return true;
    if (!typed) return false;
    if (right) return true;
  }
  deck::dialogs().show_error(root.hwnd(), std::string(APP_NAME),
                             "密碼錯誤三次。\n\n忘記密碼請聯絡安裝這個程式的人。");
  return false;
}

bool foreign_settings(bool admin, const pl::FolderControl& folder) {
  return admin && pl::data_dir_foreign(folder);
}

pl::Settings read_settings(bool admin, const pl::FolderControl& folder) {
  // A password or a schedule there would be the maker's, not the parent's.
  if (foreign_settings(admin, folder)) return {.cfg = pl::default_cfg()};
  // A sound copy that could not be kept is the guard's to log, at its next read.
  return admin ? pl::load_settings()
               : pl::load_settings(pl::Patience{.within = std::chrono::milliseconds(0)});
}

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
