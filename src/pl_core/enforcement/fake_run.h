// The simulated runner that the self-check and the tests use.
#pragma once

#include <string>
#include <vector>

#include "pl_core/enforcement/command.h"

namespace pl {

// Records every command and simulates only whether the rule and the task exist.
// Pass it as std::ref(fake) where a CommandRunner is taken.
class FakeRun {
 public:
  std::vector<std::vector<std::string>> calls;
  bool rule = false, task = false;
  CmdResult operator()(const std::vector<std::string>& args, int timeout = 60);
};

}  // namespace pl
