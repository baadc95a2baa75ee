// The self-check's failure paths and its clean-up; the passing run is the program's own
// --selftest, which the test command runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "pelarin/selftest.h"
#include "pl_core/config.h"
#include "pl_core/os/os.h"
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

  pl::os::set_env("ProgramData", std::nullopt);
  selftest(options);
  EXPECT_EQ(pl::os::get_env("ProgramData"), std::nullopt);
  pl::os::set_env("ProgramData", before);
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

}  // namespace
}  // namespace pelarin
