// A forgotten management password is no dead end: an administrator of this computer clears
// it, proving who they are with the account's name and Windows password.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "pl_core/enforcement/seams.h"

namespace pelarin {

inline constexpr int PASSWORD_TRIES = 3;
inline constexpr std::string_view FORGOT_BUTTON = "忘記密碼…";
inline constexpr std::string_view FORGOT_TITLE = "忘記密碼";
inline constexpr std::string_view FORGOT_PROMPT =
    "請輸入這台電腦的一個 Windows 系統管理員帳號和它的 Windows 密碼（不是 PIN）。"
    "確認是系統管理員後，管理密碼就會清掉，之後可以在控制台再設一個。";
inline constexpr std::string_view FORGOT_DONE =
    "管理密碼已經清掉了。\n\n控制台打開後，可以按「設定管理密碼」再設一個新的。";

// Why the account may not clear the password, in the parent's words; nullopt for an
// administrator whose name and password Windows accepted.
std::optional<std::string> administrator_refusal(std::string_view name, std::string_view password,
                                                 const pl::Accounts& accounts);

// The line under the password prompt before an attempt (0 the first) of PASSWORD_TRIES:
// "還可以再試 2 次"; empty before the first.
std::string tries_left_text(int attempt);

// Saves the settings as they are now without the management password, and logs the notice
// of it. Throws pl::Error when they cannot be read or saved.
void clear_forgotten_password();

}  // namespace pelarin
