// POSIX stand-in for the accounts, account rights and the administrators: a system without
// rights, where root is the one administrator and the running user the one account. Accounts
// are named as owner_of names them.
#include <pwd.h>
#include <unistd.h>

#include <string>

#include "pl_core/os/os.h"

namespace pl::os {

std::string own_account_sid() {
  return "S-1-22-1-" + std::to_string(::getuid());
}

std::vector<LocalAccount> local_accounts() {
  return {{.sid = own_account_sid(),
           .user = account_name(),
           .name = account_name(),
           .admin = ::getuid() == 0}};
}

std::optional<bool> in_administrators(std::string_view sid) {
  return sid == "S-1-22-1-0";
}

// No password of an account is ever checked here: every sign-in is refused.
SignInAnswer sign_in(std::string_view, std::string_view) {
  return {SignIn::refused, {}};
}

std::optional<bool> account_in_administrators(std::string_view name) {
  if (!::getpwnam(std::string(name).c_str())) return std::nullopt;
  return name == "root";
}

bool account_has_right(std::string_view, std::string_view) {
  return false;
}

void remove_account_right(std::string_view, std::string_view) {}

void add_account_right(std::string_view, std::string_view) {}

std::vector<std::string> other_administrators() {
  return {};
}

}  // namespace pl::os
