// POSIX stand-in for account rights and the administrators: a system without either.
#include "pl_core/os/os.h"

namespace pl::os {

bool account_has_right(std::string_view, std::string_view) {
  return false;
}

void remove_account_right(std::string_view, std::string_view) {}

void add_account_right(std::string_view, std::string_view) {}

std::vector<std::string> other_administrators() {
  return {};
}

}  // namespace pl::os
