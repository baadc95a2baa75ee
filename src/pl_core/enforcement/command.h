// The one way to run a system tool: its exit code and its output as UTF-8 text. Callers take
// a CommandRunner, so that tests and the self-check put a simulated system in its place.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace pl {

struct CmdResult {
  int rc;
  std::string text;
  bool operator==(const CmdResult&) const = default;
};
using CommandRunner = std::function<CmdResult(const std::vector<std::string>& args, int timeout)>;

// Seconds a system tool may take before it is ended.
inline constexpr int COMMAND_TIMEOUT = 60;

CmdResult run_cmd(const std::vector<std::string>& args, int timeout = COMMAND_TIMEOUT);

}  // namespace pl
