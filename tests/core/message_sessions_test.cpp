/*
 * Checks two functions against hand-written session rows: message_targets, which picks the
 * sessions to send a message to or gives a text saying why there are none, and session_users,
 * which names who is signed in or gives nothing at all. Each test walks a table of named cases and
 * compares the whole result, so a failure shows its case. The rows are fixed data, so the outcome
 * does not depend on who is signed in on the computer running the tests.
 */
#include "pl_core/message_sessions.h"

#include <gtest/gtest.h>

namespace pl {
namespace {

using enum SessionState;

struct Case {
  const char* what;
  std::vector<SessionRow> sessions;
  MessageTargets targets;
};

// Session 0 holds the services: listed on every Windows, disconnected, nobody signed in.
const SessionRow SERVICES = {0, disconnected, "", false};

// An unread user, written {}, does not rule a session out: session 5 is active, so it gets the
// message, and so does console session 1 with its state unknown.
TEST(MessageTargets, EveryActiveSessionWithASignedInUserAndNoOther) {
  const Case cases[] = {
      {"the child at the screen", {{1, active, "kid", true}, SERVICES}, {{1}, ""}},
      {"the sign-in screen", {{1, other, "", true}, SERVICES}, {{}, "沒有人登入"}},
      {"a user switched away, another at the screen",
       {{3, active, "kid", true}, {2, disconnected, "parent", false}, SERVICES},
       {{3}, ""}},
      {"the sign-in screen, a user switched away",
       {{1, other, "", true}, {2, disconnected, "kid", false}, SERVICES},
       {{}, "登入的使用者都已中斷連線"}},
      {"at the screen and remote",
       {{1, active, "kid", true}, {2, active, "kid2", false}, SERVICES},
       {{1, 2}, ""}},
      {"remote only, the screen at sign-in",
       {{1, other, "", true}, SERVICES, {4, active, "kid", false}, {65536, other, "", false}},
       {{4}, ""}},
      {"a remote user that cannot be read",
       {{1, other, "", true}, {5, active, {}, false}},
       {{5}, ""}},
      {"the console unreadable, as under Wine", {{1, unknown, {}, true}}, {{1}, ""}},
      {"no console, and the enumeration found nothing", {}, {{}, "看不出有誰登入"}},
      {"no console, and only the services listed", {SERVICES}, {{}, "沒有人登入"}},
  };
  for (const Case& c : cases) EXPECT_EQ(message_targets(c.sessions), c.targets) << c.what;
}

// In users, nullopt means that nobody can say, while an empty list means that nobody is signed in.
// The sign-in screen gives the empty list when listed is true and nullopt when it is false.
struct UsersCase {
  const char* what;
  std::vector<SessionRow> sessions;
  bool listed;
  std::optional<std::vector<os::SessionUser>> users;
};

const std::string KID = "S-1-5-21-1-2-3-1001", PARENT = "S-1-5-21-1-2-3-1002";

// Session 1 is the one at the screen. The display name ends in the last digit of sid, so KID gives
// 名1 and PARENT 名2; sid must not be empty, or substr would throw.
SessionRow signed_in(std::uint32_t id, SessionState state, const std::string& sid,
                     bool locked = false) {
  return {id, state, "user", id == 1, sid, "名" + sid.substr(sid.size() - 1), locked};
}

// The last flag of an expected user is true for an unlocked session that is active or unknown, and
// false once it is locked or disconnected. One user without an identity spoils the whole answer:
// with kid2 unidentified, KID is not reported either.
TEST(SessionUsers, EverybodySignedInInAnyStateAndNeverNobodyUnread) {
  const UsersCase cases[] = {
      {"the child at the screen",
       {signed_in(1, active, KID), SERVICES},
       true,
       {{{1, KID, "名1", true}}}},
      {"locked", {signed_in(1, active, KID, true), SERVICES}, true, {{{1, KID, "名1", false}}}},
      {"the child switched away, the parent at the screen",
       {signed_in(1, active, PARENT), signed_in(2, disconnected, KID), SERVICES},
       true,
       {{{1, PARENT, "名2", true}, {2, KID, "名1", false}}}},
      {"the sign-in screen, nobody signed in", {{1, other, "", true}, SERVICES}, true, {{}}},
      {"the console's state unknown, as under Wine, with nothing listed",
       {signed_in(1, unknown, KID)},
       false,
       {{{1, KID, "名1", true}}}},
      {"the console's user unreadable", {{1, unknown, {}, true}, SERVICES}, true, std::nullopt},
      {"a user named but not identified",
       {signed_in(1, active, KID), {2, disconnected, "kid2", false}, SERVICES},
       true,
       std::nullopt},
      {"nobody at the console, nothing listed", {{1, other, "", true}}, false, std::nullopt},
      {"no session at all", {}, false, std::nullopt},
  };
  for (const UsersCase& c : cases)
    EXPECT_EQ(session_users(c.sessions, c.listed), c.users) << c.what;
}

}  // namespace
}  // namespace pl
