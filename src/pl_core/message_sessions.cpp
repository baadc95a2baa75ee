/*
 * Sorts one reading of the sessions into two answers: who gets a message, or why nobody does, and
 * which accounts are signed in. Both go through the rows once, in order, and share the tests
 * below.
 */
#include "pl_core/message_sessions.h"

#include <algorithm>

namespace pl {

namespace {

// A user that could not be read (nullopt) counts as signed in; only one read as empty does not.
bool signed_in(const SessionRow& s) {
  return !s.user || !s.user->empty();
}

bool has_screen(const SessionRow& s) {
  return s.state == SessionState::active || (s.console && s.state == SessionState::unknown);
}

// Stricter than has_screen for an active session, which must be unlocked; the lock is not looked
// at for an unknown console.
bool at_screen(const SessionRow& s) {
  return (s.state == SessionState::active && !s.locked) ||
         (s.console && s.state == SessionState::unknown);
}

}  // namespace

MessageTargets message_targets(const std::vector<SessionRow>& sessions) {
  MessageTargets targets;
  for (const SessionRow& s : sessions) {
    if (signed_in(s) && has_screen(s)) targets.sessions.push_back(s.id);
  }
  if (!targets.sessions.empty()) return targets;
  // An empty list proves nothing: the system may have answered none.
  if (sessions.empty())
    targets.none = "看不出有誰登入";
  else if (std::ranges::none_of(sessions, signed_in))
    targets.none = "沒有人登入";
  else
    targets.none = "登入的使用者都已中斷連線";
  return targets;
}

std::optional<std::vector<os::SessionUser>> session_users(const std::vector<SessionRow>& sessions,
                                                          bool listed) {
  std::vector<os::SessionUser> users;
  for (const SessionRow& s : sessions) {
    if (!s.sid) {
      if (signed_in(s)) return std::nullopt;  // somebody, but who cannot be told
      continue;
    }
    users.push_back({.session = s.id, .sid = *s.sid, .name = s.name, .at_screen = at_screen(s)});
  }
  // One listed row with an empty user and no sid gives an empty list; with listed false it gives
  // nullopt.
  if (users.empty() && !listed) return std::nullopt;
  return users;
}

}  // namespace pl
