// What the simulated Windows tools share: the simulated system's state in one JSON file,
// the log of every call, injected failures, and the small Win32 helpers they all need.
//
// The state file is named by the environment variable PL_SIM_STATE (default
// C:\sim\state.json); the calls log "calls.jsonl" sits beside it. A folder named like the
// state file plus ".lock" serialises every read-modify-write, also the test harness's.
#pragma once

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/utf.h"
#include "base/win32_handles.h"

namespace sim {

struct Rule {
  std::string name, dir = "in", action, profile = "any", remoteip = "any", description;
  bool enabled = true;
};

struct Task {
  std::string author, command, arguments;
  std::uint32_t pid = 0;  // process of the last run, 0 when never run
  int runs = 0;           // processes that /Run really started
};

// An injected failure: the tool prints `text` and exits with `rc`, changing nothing.
struct Fault {
  int rc = 1;
  std::string text;
};

struct State {
  bool firewall_running = true;
  std::vector<Rule> rules;              // the firewall allows several rules of one name
  std::map<std::string, Task> tasks;    // by full task path, as first registered
  std::set<std::string> task_folders;   // by full folder path
  std::map<std::string, Fault> faults;  // "netsh add", "schtasks run", or just "netsh"
};

// What a tool prints on its standard output and the exit code it ends with.
struct Reply {
  int rc = 0;
  std::string out;
};

using Handler = std::function<Reply(State& state, const std::vector<std::string>& args)>;

// One invocation of a simulated tool: under the lock, loads the state, answers with the
// fault injected for "<tool> <verb>" (or for "<tool>") or else with `handle`, saves the
// state when the handler ran, appends the call to the calls log; then prints the reply.
// Returns the exit code.
int serve(std::string_view tool, std::string_view verb, const std::vector<std::string>& args,
          const Handler& handle);

// The state file: PL_SIM_STATE, or C:\sim\state.json.
std::filesystem::path state_path();

std::vector<std::string> utf8_args(int argc, wchar_t** argv);
using base::narrow;
using base::widen;
std::string lower(std::string_view s);
bool iequals(std::string_view a, std::string_view b);

using Handle = base::UniqueHandle;
using File = base::UniqueFile;

}  // namespace sim
