#include "pelarin/startup.h"

#include <chrono>
#include <optional>
#include <system_error>

#include "deck_ui/dialogs.h"
#include "pelarin/core/app_info.h"
#include "pelarin/core/forgotten_password.h"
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

}  // namespace pelarin
