// Which sessions a message for the child goes to: every one with a screen and somebody
// signed in; and who is signed in, by account. The seam reads the sessions and sends; the
// choices are here, without Windows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pl_core/os/os.h"

namespace pl {

enum class SessionState {
  active,        // connected to a screen, local or remote
  disconnected,  // signed in, but with no screen to show anything on
  other,         // the sign-in screen, a listener, or on its way up or down
  unknown,       // the console's, when the system would not say
};

// One session as the system reports it.
struct SessionRow {
  std::uint32_t id = 0;
  SessionState state = SessionState::unknown;
  std::optional<std::string> user;                // empty: nobody signed in; nullopt: not readable
  bool console = false;                           // the session at the computer's own screen
  std::optional<std::string> sid = std::nullopt;  // the user's; nullopt: nobody, or unknown
  std::string name = {};                          // the user's as shown at sign-in
  bool locked = false;
  bool operator==(const SessionRow&) const = default;
};

struct MessageTargets {
  std::vector<std::uint32_t> sessions;  // each one gets the message
  std::string none;                     // when there are none: why, for the event log
  bool operator==(const MessageTargets&) const = default;
};

// Every active session with a signed-in user; the console's too when its state or its
// user cannot be read, since not knowing must not keep a warning from the child.
// "沒有人登入" only when every session is known to have nobody signed in.
MessageTargets message_targets(const std::vector<SessionRow>& sessions);

// Everybody signed in, from the sessions as read, `listed` saying whether the enumeration
// listed any. nullopt when a session has a user who cannot be identified, and when nobody
// would be read from an enumeration that listed nothing: not knowing is never nobody. A
// console whose state the system would not say counts as at its screen, as the use does.
std::optional<std::vector<os::SessionUser>> session_users(const std::vector<SessionRow>& sessions,
                                                          bool listed);

}  // namespace pl
