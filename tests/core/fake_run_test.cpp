#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "pl_core/pl_core.h"
#include "support/temp_program_data.h"

namespace pl {
namespace {

using Args = std::vector<std::string>;

// What the self-check and the tests rely on: the simulated system answers the real
// queries by what the real commands did before, and keeps every command in order.
TEST(FakeRun, TheQueriesSeeWhatTheCommandsDid) {
  test::TempProgramData data;
  const std::filesystem::path self = data.root() / "LumdraPelarin.exe";
  test::write_bytes(self, "program file");
  FakeRun fake;
  MemorySeams memory;
  std::vector<Args> sent;
  const CommandRunner run = [&](const Args& args, int timeout) {
    sent.push_back(args);
    return fake(args, timeout);
  };
  const LogSink quiet = [](const std::string&, Tag) {};

  EXPECT_FALSE(rule_exists(run));
  EXPECT_FALSE(rule_enable(run));
  EXPECT_TRUE(rule_add(default_cfg(), run).first);
  EXPECT_TRUE(rule_exists(run));
  EXPECT_TRUE(rule_enable(run));
  EXPECT_TRUE(rule_del(run).first);
  EXPECT_FALSE(rule_exists(run));

  EXPECT_FALSE(task_exists(run));
  install_from(os::HeldFile(self), quiet, run, memory.seams());
  EXPECT_TRUE(task_exists(run));
  EXPECT_TRUE(rule_add(default_cfg(), run).first);
  uninstall_with(quiet, run, memory.seams());
  EXPECT_FALSE(task_exists(run));
  EXPECT_FALSE(rule_exists(run));

  EXPECT_EQ(fake.calls, sent);
}

}  // namespace
}  // namespace pl
