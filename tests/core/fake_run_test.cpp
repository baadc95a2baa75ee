#include <gtest/gtest.h>

#include "pl_core/self_check.h"

namespace pl {
namespace {

using Args = std::vector<std::string>;

TEST(FakeRun, AnswersByTheFirstMatchingRowAndRecordsEveryCall) {
  struct Step {
    Args args;
    CmdResult result;
    bool rule, task;  // afterwards
  };
  const std::string name = "name=LumdraPelarin-Block-Out";
  const Step steps[] = {
      {{"netsh", "advfirewall", "firewall", "show", "rule", name},
       {1, "No rules match"},
       false,
       false},
      {{"netsh", "advfirewall", "firewall", "delete", "rule", name},
       {1, "No rules match"},
       false,
       false},
      {{"netsh", "advfirewall", "firewall", "set", "rule", name, "new", "enable=yes"},
       {1, ""},
       false,
       false},
      {{"netsh", "advfirewall", "firewall", "add", "rule", name, "dir=out"},
       {0, "Ok."},
       true,
       false},
      {{"netsh", "advfirewall", "firewall", "show", "rule", name}, {0, ""}, true, false},
      {{"netsh", "advfirewall", "firewall", "set", "rule", name}, {0, ""}, true, false},
      {{"netsh", "advfirewall", "show", "allprofiles"}, {0, ""}, true, false},
      {{"netsh", "advfirewall", "firewall", "delete", "rule", name}, {0, ""}, false, false},
      {{"schtasks", "/Query", "/TN", "\\Lumdra\\Pelarin"}, {1, ""}, false, false},
      {{"schtasks", "/Create", "/TN", "\\Lumdra\\Pelarin", "/XML", "t.xml", "/F"},
       {0, ""},
       false,
       true},
      {{"schtasks", "/Run", "/TN", "\\Lumdra\\Pelarin"}, {0, ""}, false, true},
      {{"schtasks", "/Query", "/TN", "\\Lumdra\\Pelarin"}, {0, ""}, false, true},
      {{"schtasks", "/Delete", "/TN", "\\Lumdra\\Pelarin", "/F"}, {0, ""}, false, false},
      {{"schtasks", "/Delete", "/TN", "\\Lumdra\\Pelarin", "/F"}, {1, ""}, false, false},
      {{"taskkill", "/F", "/IM", "LumdraPelarin.exe"}, {0, ""}, false, false},
      {{"icacls", "C:\\ProgramData\\LumdraPelarin", "/reset"}, {0, ""}, false, false},
      {{"sc", "query", "MpsSvc"}, {0, ""}, false, false},
  };
  FakeRun fake;
  std::vector<Args> sent;
  for (const Step& s : steps) {
    EXPECT_EQ(fake(s.args), s.result) << testing::PrintToString(s.args);
    EXPECT_EQ(fake.rule, s.rule) << testing::PrintToString(s.args);
    EXPECT_EQ(fake.task, s.task) << testing::PrintToString(s.args);
    sent.push_back(s.args);
  }
  EXPECT_EQ(fake.calls, sent);
}

TEST(FakeRun, MatchesTextsAcrossArgumentsAndIgnoresTheTimeOut) {
  FakeRun fake;
  // " add rule" is found in the joined text, not in one argument.
  EXPECT_EQ(fake({"netsh", "x add", "rule"}, 1), (CmdResult{0, "Ok."}));
  EXPECT_TRUE(fake.rule);
  // "/query" differs in letter case from "/Query": the last row answers.
  EXPECT_EQ(fake({"schtasks", "/query"}), (CmdResult{0, ""}));
  EXPECT_EQ(fake.calls.size(), 2u);
}

}  // namespace
}  // namespace pl
