// Accounts by name and by SID, which the sessions' side of the seam needs too (Windows only).
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace pl::os {

// A SID as text ("S-1-5-21-..."). Throws SystemError.
std::string sid_text(PSID sid);
// The SID text of the user account "DOMAIN\name". Throws SystemError, also for a name that
// is not a user's.
std::string user_sid(const std::wstring& account);
// The name of the account of a SID as shown at sign-in: a local account's full name where
// there is one, else the account name. Throws SystemError.
std::string shown_name(std::string_view sid);

}  // namespace pl::os
