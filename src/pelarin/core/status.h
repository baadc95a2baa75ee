// What the panel last learnt about the system, and the status rows drawn from it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "deck_ui/core/palette.h"
#include "pelarin/core/week_chart.h"
#include "pl_core/enforcement/firewall.h"
#include "pl_core/enforcement/guard.h"
#include "pl_core/enforcement/install.h"
#include "pl_core/enforcement/seams.h"
#include "pl_core/policy/config.h"
#include "pl_core/policy/notices.h"
#include "pl_core/policy/sentence.h"
#include "pl_core/policy/usage.h"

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
  pl::RuleUse usage{};  // as the guard last wrote it down; empty when there is no record
  std::vector<pl::Notice> notices{};  // of the last days, the last written first
  bool program_folder_open = false;   // standard accounts may change the program's folder
  pl::GuardLines guard_log{};         // the guard's latest lines in the event log
  // The computer's accounts that people sign in with; nullopt when they cannot be listed.
  std::optional<std::vector<pl::os::LocalAccount>> accounts{};
  // Everybody signed in, by session; nullopt when the sessions could not be read.
  std::optional<std::vector<pl::os::SessionUser>> signed_in = std::vector<pl::os::SessionUser>{};
  bool operator==(const StatusSnapshot&) const = default;
};
// Empty until the first refresh arrives.
using Status = std::optional<StatusSnapshot>;

// One reading of the system's state: the rule and the task through `run`, everything else
// of the system through `seams`, the guard's records from the data folder, the event log's
// stamps read as local times of `zone`. A failing query of the rule or the task reaches the
// caller; the other findings stay quiet when they cannot be made, and the safe-mode service
// is then unknown.
StatusSnapshot read_status(const pl::CommandRunner& run, const pl::Seams& seams,
                           const pl::os::TimeZone& zone);

struct StatusRow {
  std::string symbol;
  deck::Color colour;
  std::string title, detail;
  bool busy = false;  // waiting for a reading: the busy light in place of the symbol
  bool operator==(const StatusRow&) const = default;
};

// The rows that a job may change, which wait for a reading taken after it: until then they
// show "檢查中…" instead of what the system was before the change.
struct Waiting {
  bool guard = false, environment = false, network = false, notices = false;
  bool operator==(const Waiting&) const = default;
};

// What a job does to the system: applies the settings, installs the guard, or removes it.
enum class JobKind { apply, install, remove };
// The rows that wait after a job of the kind that enforces `after`: the network row only
// when the rule as last read is not what `after` decides at now.
Waiting job_waits(JobKind kind, const pl::Config& after, const Status& st, double now);

// How long a guard just started may take to write its first heartbeat.
inline constexpr double GUARD_START_S = 30;

// guard_started: when the panel last started the guard (enabling or repairing), 0 for
// never; until that guard's first heartbeat, or GUARD_START_S, the guard counts as starting.
bool guard_starting(const pl::Config& cfg, const Status& st, double now, double guard_started);
// What the main button does: enable management, repair a guard that is gone or stopped,
// or pause. Its text and its action both follow from this.
enum class ToggleAction { enable, repair, pause };
ToggleAction toggle_action(const pl::Config& cfg, const Status& st, double now,
                           double guard_started);
std::string _toggle_text(const pl::Config& cfg, const Status& st, double now = pl::now_ts(),
                         double guard_started = 0);
// chosen: the account whose rules "今天上網" and the chart tell of, by SID; none: the
// general week's.
std::vector<StatusRow> _status_rows(const pl::Config& cfg, const Status& st,
                                    double now = pl::now_ts(), double guard_started = 0,
                                    const Waiting& waiting = {},
                                    const std::optional<std::string>& chosen = std::nullopt);

// Why the internet is open while the decision blocks; none while the block is in force or
// the guard is only catching up.
enum class OpenCause { none, protection_stopped, refused, guard_failing, guard_not_running };
OpenCause open_cause(const pl::Config& cfg, const Status& st, double now, double guard_started);

// The line under the verdict: what the verdict's sentence leaves out.
struct VerdictNote {
  std::string text;
  bool warning = false;  // in the warning style: the internet is open against the decision
  bool operator==(const VerdictNote&) const = default;
};

// An account left signed in behind another's screen (switched away from) whose rules keep
// the internet shut for the one at the screen: the parent is offered to sign it out.
struct SignOutOffer {
  std::uint32_t session = 0;
  std::string name;  // as shown at sign-in
  std::string text;  // the line that tells of it
  bool operator==(const SignOutOffer&) const = default;
};
std::optional<SignOutOffer> sign_out_offer(const pl::Config& cfg, const Status& st, double now);

// The status display at one moment, made from everything it depends on; the window only
// draws it.
struct PanelView {
  std::vector<StatusRow> rows;
  pl::Verdict verdict;
  std::optional<VerdictNote> note;
  std::string toggle;
  WeekChart chart;  // until the first reading, its empty text says "讀取中…"
  std::optional<SignOutOffer> sign_out{};
  // Beside the overrides, which hold for the whole computer: empty without accounts in use.
  std::string overrides_scope{};
  bool operator==(const PanelView&) const = default;
};
PanelView panel_view(const pl::Config& cfg, const Status& st, double now, double guard_started,
                     const Waiting& waiting,
                     const std::optional<std::string>& chosen = std::nullopt);

// Same size and the same modification time in whole seconds; false when either file
// cannot be examined.
bool _same_file(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace pelarin
