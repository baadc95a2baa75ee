#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pelarin/core/app_info.h"
#include "pl_core/os/os.h"

namespace pelarin {
namespace {

TEST(AppInfo, SwitchesAreWholeArgumentsInExactCase) {
  const std::vector<std::string> args = {"x", "--Enforce", "--selftest=1", "--selftest"};
  EXPECT_FALSE(has_switch(args, ENFORCE_FLAG));
  EXPECT_TRUE(has_switch(args, SELFTEST_FLAG));
}

TEST(AppInfo, RelaunchParamsKeepOneElevatedAtTheEnd) {
  EXPECT_EQ(relaunch_params({}), "--elevated");
  EXPECT_EQ(relaunch_params({"--elevated", "a b", "--elevated", "--no-elevate"}),
            "\"a b\" --no-elevate --elevated");
  EXPECT_EQ(relaunch_params({"say \"hi\"", "C:\\dir with space\\", ""}),
            "\"say \\\"hi\\\"\" \"C:\\dir with space\\\\\" \"\" --elevated");
}

TEST(AppInfo, BuildSuffixFromTheLocalDateWithoutLeadingZeros) {
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 10;
  t.tm_mday = 6;
  t.tm_hour = 12;
  t.tm_isdst = -1;
  EXPECT_EQ(_build_suffix(pl::os::make_local(t)), "\u3000更新:2026-11-6");
  EXPECT_EQ(_build_suffix(std::nullopt), "");
}

}  // namespace
}  // namespace pelarin
