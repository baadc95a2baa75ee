#include "pl_core/enforcement/guard_service.h"
#include "pl_core/enforcement/event_log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>

#include "pl_core/enforcement/fake_run.h"
#include "pl_core/enforcement/memory_seams.h"
#include "support/temp_program_data.h"

namespace pl {
namespace {

// In a normal boot the task's guard is the guard: the service only says it has stopped.
TEST(GuardService, InANormalBootItEndsAtOnceWithoutAGuard) {
  test::TempProgramData data;
  save_cfg(default_cfg());
  FakeRun fake;
  StopSignal stop;
  EXPECT_EQ(service_body(stop, std::ref(fake), memory_seams()), 0);
  EXPECT_TRUE(fake.calls.empty());
  EXPECT_TRUE(read_log().empty());
}

TEST(GuardService, InSafeModeItGuardsUntilTheStopControl) {
  test::TempProgramData data;
  Config cfg = default_cfg();
  cfg.enabled = true;
  cfg.override = Override{"block", 0};
  save_cfg(cfg);
  FakeRun fake;
  StopSignal stop;
  // The simulated system keeps the mark of a running guard in memory: an earlier test's
  // guard in this process holds none.
  MemorySeams system;
  system.safe_mode = true;
  auto serving = std::async(std::launch::async,
                            [&] { return service_body(stop, std::ref(fake), system.seams()); });
  for (int i = 0; i < 500 && !heartbeat().first; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(heartbeat().first);
  EXPECT_TRUE(fake.rule);
  stop.set();
  // The loop waits on the signal between ticks, so the stop ends it at once, not a tick later.
  ASSERT_EQ(serving.wait_for(std::chrono::seconds(TICK)), std::future_status::ready);
  EXPECT_EQ(serving.get(), 0);
  // Safe mode may be a way around the rule: the parent is told, once.
  const std::vector<std::string> log = read_log();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0].substr(20), "⚠ 安全模式開機（背景守護照常斷網）");
  EXPECT_EQ(log[1].substr(20), "背景守護啟動");
}

}  // namespace
}  // namespace pl
