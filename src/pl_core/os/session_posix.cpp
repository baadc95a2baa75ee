// POSIX stand-in for messages to the session at the computer: there is none to reach.
#include "pl_core/os/os.h"

namespace pl::os {

Delivery message_console_user(std::string_view, std::string_view, int) {
  return {false, "沒有人登入"};
}

bool someone_at_computer() {
  return true;
}

}  // namespace pl::os
