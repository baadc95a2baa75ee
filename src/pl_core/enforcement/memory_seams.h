// A simulated system in memory, for tests and the simulated runner: the self-check changes
// no right, registers no service, shows nobody a message and asks no time server. What it
// only reads of this computer (the data folder's owner, the firewall's health, the other
// administrators, whether the program's folder is open) it reads from the system.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "pl_core/enforcement/seams.h"
#include "pl_core/os/os.h"

namespace pl {

class MemorySeams {
 public:
  // Who holds the right to change the time zone; holders start as Windows comes.
  std::set<std::string> holders{"S-1-5-32-545"};
  // The service control manager and the safe-boot list. Every call is recorded
  // ("put LumdraPelarin", "put_entry Network LumdraPelarin", ...); the one named in
  // `failing` throws.
  std::map<std::string, os::ServiceDefinition> services;
  std::set<std::string> entries;              // "Network LumdraPelarin"
  std::map<std::string, std::string> groups;  // a service's load-order group
  std::vector<std::string> calls;
  std::string failing;
  // The Task Scheduler's folders, each with whether it holds a task; deleting one is
  // recorded in `removed`.
  std::map<std::string, bool> folders;  // "\\Lumdra" -> holds a task
  std::vector<std::string> removed;
  // The computer's accounts, and who is signed in: nobody, unless a test says so; nullopt
  // as sessions that cannot be read. Signing a session out ends it at once and is recorded.
  std::vector<os::LocalAccount> accounts;
  std::optional<std::vector<os::SessionUser>> sessions = std::vector<os::SessionUser>{};
  std::vector<std::uint32_t> signed_out;
  // The messages to the child, which reach nobody's screen: each one's text for every
  // session at its screen, or, with nobody there, one for a user who cannot be read, with
  // no session (delivered then to none, "沒有人登入").
  struct Told {
    std::optional<std::uint32_t> session;
    std::string text;
    bool operator==(const Told&) const = default;
  };
  std::vector<Told> told;
  std::set<std::string> claimed;  // single-instance marks taken
  bool at_computer = true;
  bool safe_mode = false;

  Seams seams();  // works on this object, which must outlive the record
};

// A record over a fresh MemorySeams of its own, which lives as long as the record's copies.
Seams memory_seams();

}  // namespace pl
