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

}  // namespace
}  // namespace pl
