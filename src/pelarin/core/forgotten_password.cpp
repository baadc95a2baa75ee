#include "pelarin/core/forgotten_password.h"

#include "pl_core/enforcement/event_log.h"
#include "pl_core/policy/config.h"
#include "pl_core/policy/notices.h"

namespace pelarin {

namespace {

using pl::os::SignIn;

constexpr std::string_view NO_NAME = "請輸入帳號名稱";
constexpr std::string_view WRONG = "帳號名稱或 Windows 密碼不對";
constexpr std::string_view NOT_ADMINISTRATOR = "這個帳號不是這台電腦的系統管理員，不能用來重設";
constexpr std::string_view NO_PASSWORD =
    "這個系統管理員帳號沒有密碼，不能用來重設：請先替它設一個 Windows 密碼";
constexpr std::string_view GROUPS_UNREAD = "讀不到這個帳號屬於哪些群組，沒有重設";
constexpr std::string_view NOT_ALLOWED = "Windows 不讓這個帳號登入：";

}  // namespace

std::optional<std::string> administrator_refusal(std::string_view name, std::string_view password,
                                                 const pl::Accounts& accounts) {
  if (name.empty()) return std::string(NO_NAME);
  const pl::os::SignInAnswer answer = accounts.sign_in(name, password);
  switch (answer.outcome) {
    case SignIn::accepted:
      break;
    case SignIn::refused:
      return std::string(WRONG);
    case SignIn::restricted:
      // Left blank for an account without a password, which Windows lets sign in at its own
      // screen only; the groups tell whether it is worth giving it one.
      if (password.empty()) {
        const std::optional<bool> admin = accounts.in_administrators(name);
        if (admin && !*admin) return std::string(NOT_ADMINISTRATOR);
        return std::string(NO_PASSWORD);
      }
      [[fallthrough]];
    case SignIn::failed:
      return std::string(NOT_ALLOWED) + answer.reason;
  }
  const std::optional<bool> admin = accounts.in_administrators(name);
  if (!admin) return std::string(GROUPS_UNREAD);
  if (!*admin) return std::string(NOT_ADMINISTRATOR);
  return std::nullopt;
}

std::string tries_left_text(int attempt) {
  if (attempt == 0) return {};
  return "還可以再試 " + std::to_string(PASSWORD_TRIES - attempt) + " 次";
}

void clear_forgotten_password() {
  // Read afresh: whatever the guard saved while the prompt was up stays.
  pl::Config cfg = pl::load_settings().cfg;
  cfg.pw.reset();
  pl::save_cfg(cfg);
  pl::write_log(pl::PASSWORD_RESET_NOTICE);
}

}  // namespace pelarin
