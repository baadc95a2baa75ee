// What the panel last learnt about the system, and the status rows drawn from it.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "deck_ui/core/palette.h"
#include "pl_core/config.h"
#include "pl_core/firewall.h"
#include "pl_core/guard.h"
#include "pl_core/install.h"
#include "pl_core/notices.h"
#include "pl_core/usage.h"

namespace pelarin {

struct StatusSnapshot {
  bool rule = false;    // the blocking rule exists
  bool task = false;    // the scheduled task exists
  bool svc_ok = false;  // the guard's heartbeat is fresh
  std::optional<pl::Heartbeat> hb;
  bool fw_svc = false;                                // the firewall service runs
  std::vector<std::pair<std::string, bool>> fw_prof;  // each profile switched on
  bool zone_open = false;                             // a standard account may change the time zone
  std::vector<std::string> other_admins;              // administrators besides the parent's account
  // The service and the safe-boot entries are there; nullopt when that could not be read.
  std::optional<bool> safe_mode_guard = true;
  pl::Usage usage{};  // as the guard last wrote it down; empty when there is no record
  std::vector<pl::Notice> notices{};  // of the last days, the last written first
  bool program_folder_open = false;   // standard accounts may change the program's folder
  bool operator==(const StatusSnapshot&) const = default;
};
// Empty until the first refresh arrives.
using Status = std::optional<StatusSnapshot>;

// Where a reading of the system's state comes from. The panel reads the system's; tests
// put answers of their own in.
struct StatusSources {
  std::function<bool()> rule, task;
  std::function<std::pair<bool, std::optional<pl::Heartbeat>>()> heartbeat;
  std::function<pl::FirewallState()> firewall;
  std::function<bool()> zone_open, safe_mode_guard;
  std::function<std::vector<std::string>()> other_admins;
  std::function<pl::Usage()> usage;
  std::function<std::vector<pl::Notice>()> notices;
  std::function<bool()> program_folder_open;
};
// The system's sources: the rule and the task through `run`, the right and the service
// through `seams`; the firewall's health always from the system itself. The event log's
// stamps are read as local times of `zone`.
StatusSources system_sources(const pl::CommandRunner& run, const pl::InstallSeams& seams,
                             const pl::os::TimeZone& zone);
// One reading. A failing query of the rule or the task reaches the caller; the other
// findings stay quiet when they cannot be made, and the safe-mode service is then unknown.
StatusSnapshot read_status(const StatusSources& from);

struct StatusRow {
  std::string symbol;
  deck::Color colour;
  std::string title, detail;
  bool operator==(const StatusRow&) const = default;
};

// How long a guard just started may take to write its first heartbeat.
inline constexpr double GUARD_START_S = 30;

// guard_started: when the panel last started the guard (enabling or repairing), 0 for
// never; until that guard's first heartbeat, or GUARD_START_S, the guard counts as starting.
bool _guard_starting(const pl::Config& cfg, const Status& st, double now, double guard_started);
// What the main button does: enable management, repair a guard that is gone or stopped,
// or pause. Its text and its action both follow from this.
enum class ToggleAction { enable, repair, pause };
ToggleAction toggle_action(const pl::Config& cfg, const Status& st, double now,
                           double guard_started);
std::string _toggle_text(const pl::Config& cfg, const Status& st, double now = pl::now_ts(),
                         double guard_started = 0);
std::vector<StatusRow> _status_rows(const pl::Config& cfg, const Status& st,
                                    double now = pl::now_ts(), double guard_started = 0);

// Same size and the same modification time in whole seconds; false when either file
// cannot be examined.
bool _same_file(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace pelarin
