// POSIX stand-in for the sessions: the running user, signed in at the computer's screen,
// whom no message reaches and nothing signs out.
#include "pl_core/os/os.h"

namespace pl::os {

Delivery message_signed_in_users(std::string_view, const TextFor&, int) {
  return {false, "沒有人登入"};
}

std::optional<std::vector<SessionUser>> signed_in_users() {
  return std::vector<SessionUser>{
      {.session = 1, .sid = own_account_sid(), .name = account_name(), .at_screen = true}};
}

void sign_out(std::uint32_t) {}

bool someone_at_computer() {
  return true;
}

}  // namespace pl::os
