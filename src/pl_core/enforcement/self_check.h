// The core half of the self-check, and the simulated runner that tests use too.
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "pl_core/enforcement/command.h"
#include "pl_core/enforcement/service_control.h"
#include "pl_core/enforcement/task_folders.h"
#include "pl_core/enforcement/zone_right.h"

namespace pl {

std::pair<bool, std::vector<std::string>> self_check();

// Records every command and simulates only whether the rule and the task exist.
// Pass it as std::ref(fake) where a CommandRunner is taken.
class FakeRun {
 public:
  std::vector<std::vector<std::string>> calls;
  bool rule = false, task = false;
  CmdResult operator()(const std::vector<std::string>& args, int timeout = 60);
};

// Keeps the right to change the time zone in memory as the local security policy would,
// so that a self-check never changes the real one. Holders start as Windows comes.
class FakeZoneRights {
 public:
  std::set<std::string> holders{"S-1-5-32-545"};
  ZoneRights rights();  // works on this object, which must outlive it
};

// The service control manager and the safe-boot list in memory, so that a self-check
// never registers a real service. Every call is recorded ("put LumdraPelarin",
// "put_entry Network LumdraPelarin", ...); the one named in `failing` throws.
class FakeServices {
 public:
  std::map<std::string, os::ServiceDefinition> services;
  std::set<std::string> entries;              // "Network LumdraPelarin"
  std::map<std::string, std::string> groups;  // a service's load-order group
  std::vector<std::string> calls;
  std::string failing;
  ServiceControl control();  // works on this object, which must outlive it
};

// The Task Scheduler's folders in memory, each with whether it holds a task; deleting one
// is recorded in `removed`.
class FakeTaskFolders {
 public:
  std::map<std::string, bool> folders;  // "\\Lumdra" -> holds a task
  std::vector<std::string> removed;
  TaskFolders control();  // works on this object, which must outlive it
};

}  // namespace pl
