#include "pl_core/cmdline.h"

#include <gtest/gtest.h>

namespace pl {
namespace {

struct Case {
  std::vector<std::string> args;
  std::string line;
};

TEST(JoinCommandLine, QuotesAndEscapesByTheRunTimeRules) {
  const Case cases[] = {
      {{"netsh", "advfirewall", "show"}, R"(netsh advfirewall show)"},
      {{}, ""},
      {{"a", ""}, R"(a "")"},
      {{"a b", "tab\there"}, "\"a b\" \"tab\there\""},
      {{R"(C:\Program Files\x\)"}, R"("C:\Program Files\x\\")"},
      {{R"(C:\dir\)"}, R"(C:\dir\)"},
      {{R"(a\\b)"}, R"(a\\b)"},
      {{R"(say "hi")"}, R"("say \"hi\"")"},
      {{R"(x"y)"}, R"(x\"y)"},
      {{R"(x\"y)"}, R"(x\\\"y)"},
      {{R"(x\\"y z)"}, R"("x\\\\\"y z")"},
      {{R"(")"}, R"(\")"},
      {{"description=Lumdra-上網時間管理：區網 照通"},
       "\"description=Lumdra-上網時間管理：區網 照通\""},
      {{"--elevated"}, "--elevated"},
  };
  for (const Case& c : cases) EXPECT_EQ(join_command_line(c.args), c.line) << c.line;
}

}  // namespace
}  // namespace pl
