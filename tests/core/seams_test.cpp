#include "pl_core/enforcement/seams.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pl_core/enforcement/fake_run.h"
#include "pl_core/enforcement/guard.h"
#include "pl_core/enforcement/memory_seams.h"

namespace pl {
namespace {

bool reaches_the_system(const Seams& seams) {
  using Claim = bool (*)(std::string_view);
  const Claim* claim = seams.claim.target<Claim>();
  return claim && *claim == &os::claim_single_instance;
}

// Only run_cmd itself is the real system: any other runner, one that passes every command
// on to run_cmd too, gets a simulated one, so that a simulated install takes no real right.
TEST(SeamsFor, OnlyTheSystemRunnerGetsTheRealSystem) {
  FakeRun fake;
  const CommandRunner passing_on = [](const std::vector<std::string>& args, int timeout) {
    return run_cmd(args, timeout);
  };
  EXPECT_TRUE(reaches_the_system(seams_for(run_cmd)));
  EXPECT_FALSE(reaches_the_system(seams_for(std::ref(fake))));
  EXPECT_FALSE(reaches_the_system(seams_for(passing_on)));
}

// A record made in memory keeps its simulated system as long as any copy of it lives; the
// copies share it, and another record has one of its own.
TEST(MemorySeams, CopiesShareOneSimulatedSystem) {
  const std::string users = "S-1-5-32-545";
  Seams copy;
  {
    const Seams one = memory_seams();
    copy = one;
    one.rights.take(users);
  }
  const Seams other = memory_seams();
  EXPECT_FALSE(copy.rights.held(users));
  EXPECT_TRUE(other.rights.held(users));
  EXPECT_TRUE(copy.claim(MUTEX_NAME));
  EXPECT_FALSE(copy.claim(MUTEX_NAME));
  EXPECT_TRUE(other.claim(MUTEX_NAME));
}

// Nobody is shown a message and no time server is asked; what was said is kept.
TEST(MemorySeams, TellsNobodyAndAsksNoTimeServer) {
  MemorySeams memory;
  const Seams seams = memory.seams();
  const os::TextFor text = [](std::string_view) { return "再 1 分鐘（21:00）就要斷網了。"; };
  EXPECT_FALSE(seams.tell("Lumdra", text, 60).delivered);
  EXPECT_EQ(memory.told,
            (std::vector<MemorySeams::Told>{{std::nullopt, "再 1 分鐘（21:00）就要斷網了。"}}));
  EXPECT_EQ(seams.network_time(), std::nullopt);
  EXPECT_FALSE(seams.safe_mode());
}

// A test's sessions: each screen gets the text for its own user, and a session signed out
// is gone from the next reading.
TEST(MemorySeams, TellsEachSessionAtItsScreenItsOwnText) {
  MemorySeams memory;
  memory.sessions = {{1, "S-1-5-21-1-2-3-1001", "小明", true},
                     {2, "S-1-5-21-1-2-3-1002", "媽媽", true},
                     {3, "S-1-5-21-1-2-3-1003", "小華", false}};
  const Seams seams = memory.seams();
  const os::TextFor text = [](std::string_view sid) {
    return sid == "S-1-5-21-1-2-3-1001" ? "再 5 分鐘就要斷網了。" : "再 5 分鐘小明的時間到。";
  };
  EXPECT_TRUE(seams.tell("Lumdra", text, 60).delivered);
  EXPECT_EQ(memory.told, (std::vector<MemorySeams::Told>{{1, "再 5 分鐘就要斷網了。"},
                                                         {2, "再 5 分鐘小明的時間到。"}}));
  seams.accounts.sign_out(3);
  EXPECT_EQ(memory.signed_out, std::vector<std::uint32_t>{3});
  EXPECT_EQ(seams.accounts.signed_in()->size(), 2u);
}

}  // namespace
}  // namespace pl
