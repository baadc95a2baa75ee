// POSIX stand-in for messages to the signed-in users: there is nobody to reach.
#include "pl_core/os/os.h"

namespace pl::os {

Delivery message_signed_in_users(std::string_view, const TextFor&, int) {
  return {false, "沒有人登入"};
}

bool someone_at_computer() {
  return true;
}

}  // namespace pl::os
