// Everything outside the program that the guard, installation, the status reading and the
// panel reach, besides the system tools (those go through a CommandRunner). It is one record
// so that there is one way to put in a stand-in: system_seams() builds it for the real
// system, MemorySeams in memory for tests and the simulated runner, and each part takes the
// pieces it needs.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pl_core/data_folder.h"
#include "pl_core/enforcement/command.h"
#include "pl_core/enforcement/firewall.h"
#include "pl_core/enforcement/network_time.h"
#include "pl_core/os/os.h"

namespace pl {

// Shows a message to whoever uses the computer: title, the text for each session's user,
// seconds on the screen.
using ChildMessenger = std::function<os::Delivery(std::string_view title,
                                                  const os::TextFor& text_for, int close_after_s)>;

// The right of one account, given as SID text: test, take, give. Each throws on failure.
struct ZoneRights {
  std::function<bool(std::string_view sid)> held;
  std::function<void(std::string_view sid)> take;
  std::function<void(std::string_view sid)> give;
};

// The service control manager and the safe-boot list. Each throws on failure.
struct ServiceControl {
  std::function<void(const os::ServiceDefinition&)> put;
  std::function<bool(std::string_view name)> stop;    // true: stopped or not there
  std::function<bool(std::string_view name)> remove;  // false: there was none
  std::function<bool(std::string_view name)> exists;
  std::function<void(std::string_view mode, std::string_view name)> put_entry;
  std::function<bool(std::string_view mode, std::string_view name)> remove_entry;
  std::function<bool(std::string_view mode, std::string_view name)> entry_exists;
  std::function<std::optional<std::string>(std::string_view name)> group;  // load-order group
};

// The Task Scheduler's folders, which schtasks leaves behind. Each throws on failure.
struct TaskFolders {
  std::function<bool(std::string_view path)> exists;
  std::function<bool(std::string_view path)> remove_empty;  // false: it holds a task, kept
};

// The computer's accounts: the check of a forgotten password asks about them, the panel
// lists them for the parent, and the guard and the status reading ask who is signed in.
struct Accounts {
  std::function<os::SignInAnswer(std::string_view name, std::string_view password)> sign_in;
  std::function<std::optional<bool>(std::string_view name)> in_administrators;
  std::function<std::vector<os::LocalAccount>()> list{};                     // throws
  std::function<std::optional<std::vector<os::SessionUser>>()> signed_in{};  // nullopt: unread
  std::function<void(std::uint32_t session)> sign_out{};                     // throws
};

// Administrator rights of this process, and the relaunch through the elevation prompt.
struct Elevation {
  std::function<bool()> is_admin;
  std::function<bool(const std::filesystem::path& exe, const std::string& params,
                     const std::filesystem::path& workdir)>
      run_elevated;
};

struct Seams {
  std::function<double()> clock;      // the wall clock; the guard reads it once per tick
  std::function<double()> steady;     // a monotonic clock, for counting use
  std::function<bool()> at_computer;  // somebody uses the computer now, for counting use
  ChildMessenger tell;
  std::function<bool(std::string_view name)> claim;  // the single-instance mark
  std::function<bool()> safe_mode;                   // whether Windows started in safe mode
  // The time by the network, asked now and then while the internet is allowed.
  NetworkTimeQuery network_time;
  double network_time_every = NETWORK_TIME_EVERY;  // the test helper's guard asks sooner
  ZoneRights rights;
  ServiceControl services;
  TaskFolders task_folders;
  FolderControl folder;
  Accounts accounts;
  Elevation elevation;
  // What the status reading learns of the system besides the rule and the task.
  std::function<FirewallState()> firewall;
  std::function<std::vector<std::string>()> other_admins;
  std::function<bool(const std::filesystem::path& dir)> open_to_standard_accounts;
};

// The real system.
Seams system_seams();

// The record that goes with a runner: the system's for run_cmd itself, a fresh simulated
// system in memory for any other, so that a simulated run changes nothing outside the data
// folder.
Seams seams_for(const CommandRunner& run);

}  // namespace pl
