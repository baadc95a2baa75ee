// The self-check's failure paths and its clean-up; the passing run is the program's own
// --selftest, which the test command runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "deck_ui/dialogs.h"
#include "pelarin/selftest.h"
#include "pl_core/os/os.h"
#include "pl_core/policy/config.h"
#include "pl_core/program_data.h"
#include "support/temp_program_data.h"

namespace pelarin {
namespace {

namespace fs = std::filesystem;

struct SelftestRun : ::testing::Test {
  pl::test::TempProgramData dir;  // holds the report; its ProgramData is what must come back
  SelftestOptions options;
  void SetUp() override {
    options.report_dir = dir.root();
    // Fail the walk-through at its first step: fast, and every path after it still runs.
    options.before_step = [](int step) {
      if (step == 1) throw pl::Error("made to fail");
    };
  }
  std::string report() const { return pl::test::read_bytes(dir.root() / "selftest_result.txt"); }
};

TEST_F(SelftestRun, FailingCoreCheckAndStepGiveOneFailureLineEach) {
  options.core_checks = [] {
    return std::pair<bool, std::vector<std::string>>(false, {"  ✔ a", "  🚨 b"});
  };
  EXPECT_EQ(selftest(options), 1);
  const std::string r = report();
  EXPECT_EQ(
      r.rfind(
          "=== 上網時間管理 自我檢查 ===\n  ✔ a\n  🚨 b\n  🚨 測試失敗：pl::Error: made to fail\n",
          0),
      0u)
      << r;
  EXPECT_NE(r.find("\n" + std::string(48, '=') + "\n總結：🚨 有問題\n"), std::string::npos);
  EXPECT_EQ(r.back(), '\n');
}

TEST_F(SelftestRun, ProgramDataComesBackAsItWas) {
  const auto before = pl::os::get_env("ProgramData");
  selftest(options);
  EXPECT_EQ(pl::os::get_env("ProgramData"), before);

  const pl::ProgramDataRedirect unset(std::nullopt);
  selftest(options);
  EXPECT_EQ(pl::os::get_env("ProgramData"), std::nullopt);
}

TEST_F(SelftestRun, UnwritableFolderMeansNoReportAndTheSameExitCode) {
  options.report_dir = dir.root() / "missing" / "folder";
  EXPECT_EQ(selftest(options), 1);
  EXPECT_FALSE(fs::exists(options.report_dir / "selftest_result.txt"));
}

TEST_F(SelftestRun, TemporaryFolderIsGone) {
  const auto before = pl::os::get_env("ProgramData");
  std::string seen;
  options.before_step = [&](int) {
    seen = *pl::os::get_env("ProgramData");
    throw pl::Error("stop");
  };
  selftest(options);
  EXPECT_EQ(fs::path(seen).filename().string().rfind("pelarin_", 0), 0u);
  EXPECT_FALSE(fs::exists(seen));
  EXPECT_EQ(pl::os::get_env("ProgramData"), before);
}

TEST_F(SelftestRun, AStepThatFailsDuringAJobWaitsForItAndLeavesNothingBehind) {
  using namespace std::chrono_literals;
  std::atomic<int> step{0};
  std::atomic<bool> slow_command_returned{false};
  std::string temp;
  options.before_step = [&](int n) {
    step = n;
    if (n == 1) temp = *pl::os::get_env("ProgramData");
  };
  // Block now's rule command, inside the job, takes longer than the step waits for a job;
  // after it the job still writes the event log.
  options.runner = [&](pl::CommandRunner simulated) -> pl::CommandRunner {
    return [&, simulated](const std::vector<std::string>& args, int timeout) {
      if (step == 11 && std::find(args.begin(), args.end(), "add") != args.end()) {
        std::this_thread::sleep_for(8s);
        slow_command_returned = true;
      }
      return simulated(args, timeout);
    };
  };
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(selftest(options), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 60s);
  EXPECT_TRUE(slow_command_returned) << "the job outlived the self-check";
  const std::string r = report();
  EXPECT_NE(r.find("\n  🚨 測試失敗：pl::Error: 動作沒有跑完\n    在第 11 步\n"), std::string::npos)
      << r;
  EXPECT_NE(r.find("總結：🚨 有問題\n"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir.root() / "LumdraPelarin")) << "written into the ProgramData restored";
  EXPECT_FALSE(temp.empty());
  EXPECT_FALSE(fs::exists(temp));
}

TEST_F(SelftestRun, EveryDialogFailsTheStepInsteadOfWaitingForAPerson) {
  // The dialogs in force before: a walk-through that used them would not fail as expected.
  const deck::Dialogs saved = deck::dialogs();
  int outside = 0;
  auto& d = deck::dialogs();
  d.ask_yes_no = [&](HWND, const std::string&, const std::string&, deck::Ask) {
    ++outside;
    return true;
  };
  d.ask_yes_no_cancel = [&](HWND, const std::string&, const std::string&) {
    ++outside;
    return std::optional<bool>(true);
  };
  d.ask_integer = [&](HWND, const std::string&, const std::string&, int, int, int,
                      const deck::NumberForms&) {
    ++outside;
    return std::optional<int>(1);
  };
  d.ask_text = [&](HWND, const std::string&, const std::string&, const deck::Check&) {
    ++outside;
    return std::optional<std::string>("x");
  };
  d.ask_account = [&](HWND, const std::string&, const std::string&, const deck::AccountCheck&) {
    ++outside;
    return true;
  };
  d.show_warning = d.show_info =
      d.show_error = [&](HWND, const std::string&, const std::string&) { ++outside; };
  const std::vector<std::function<void(deck::Dialogs&)>> calls = {
      [](deck::Dialogs& x) { x.ask_yes_no(nullptr, "意外", "m", deck::Ask::question); },
      [](deck::Dialogs& x) { x.ask_yes_no_cancel(nullptr, "意外", "m"); },
      [](deck::Dialogs& x) { x.ask_integer(nullptr, "意外", "m", 0, 0, 1, {}); },
      [](deck::Dialogs& x) { x.ask_text(nullptr, "意外", "m", {}); },
      [](deck::Dialogs& x) { x.ask_account(nullptr, "意外", "m", {}); },
      [](deck::Dialogs& x) { x.show_warning(nullptr, "意外", "m"); },
      [](deck::Dialogs& x) { x.show_info(nullptr, "意外", "m"); },
      [](deck::Dialogs& x) { x.show_error(nullptr, "意外", "m"); },
  };
  for (size_t i = 0; i < calls.size(); ++i) {
    options.before_step = [&](int) { calls[i](deck::dialogs()); };
    EXPECT_EQ(selftest(options), 1) << i;
    EXPECT_NE(report().find("  🚨 測試失敗：要求不成立: 不該跳出的對話框：「意外」\n"),
              std::string::npos)
        << i << report();
  }
  EXPECT_EQ(outside, 0);
  // The whole set is back: each one in force now is the one from before.
  for (const auto& call : calls) call(deck::dialogs());
  EXPECT_EQ(outside, static_cast<int>(calls.size()));
  deck::dialogs() = saved;
}

}  // namespace
}  // namespace pelarin
