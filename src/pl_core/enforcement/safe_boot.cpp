/*
 * Keeps the services in PROTECTION startable in safe mode with networking, and remembers in a JSON
 * record which entries it added itself. Listing writes the record before the entries, and
 * unlisting shortens it after each removal, so an interruption between two steps leaves an entry
 * recorded but absent rather than present but unrecorded. The check at the guard's start uses
 * neither the record nor the list: it queries the service and logs.
 */
#include "pl_core/enforcement/safe_boot.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "pl_core/enforcement/event_log.h"
#include "pl_core/enforcement/firewall.h"
#include "pl_core/file_io.h"
#include "pl_core/paths.h"

namespace pl {

namespace {

bool is_protection(std::string_view name) {
  return std::find(PROTECTION.begin(), PROTECTION.end(), name) != PROTECTION.end();
}

// The recorded entries; empty when none were ever added, nullopt when the record is there
// but cannot be understood.
std::optional<std::set<std::string>> read_added() {
  std::optional<std::string> text;
  try {
    text = read_file(safe_boot_record_path());
  } catch (const os::SystemError&) {
    return std::nullopt;
  }
  if (!text) return std::set<std::string>{};
  // With false as the third argument broken JSON does not throw but gives a discarded value, which
  // is no object and so ends as nullopt below.
  const nlohmann::json j = nlohmann::json::parse(*text, nullptr, false);
  if (!j.is_object() || !j.contains("added") || !j["added"].is_array()) return std::nullopt;
  std::set<std::string> added;
  // Names outside PROTECTION are dropped, so a changed record cannot make the removal touch some
  // other service's entry.
  for (const nlohmann::json& name : j["added"])
    if (name.is_string() && is_protection(name.get<std::string>()))
      added.insert(name.get<std::string>());
  return added;
}

void write_added(const std::set<std::string>& added) {
  const nlohmann::json j = {{"added", std::vector<std::string>(added.begin(), added.end())}};
  replace_file_atomically(safe_boot_record_path(), j.dump());
}

bool listed(const ServiceControl& services, std::string_view name) {
  if (services.entry_exists(NETWORK_MODE, name)) return true;
  const std::optional<std::string> group = services.group(name);
  return group && services.entry_exists(NETWORK_MODE, *group);
}

}  // namespace

void list_protection(const ServiceControl& services) {
  std::vector<std::string_view> missing;
  for (std::string_view name : PROTECTION)
    if (!listed(services, name)) missing.push_back(name);
  if (missing.empty()) return;
  // A record that cannot be read names nothing we could still vouch for.
  std::set<std::string> added = read_added().value_or(std::set<std::string>{});
  for (std::string_view name : missing) added.insert(std::string(name));
  // Written first, so that nothing added goes unrecorded.
  write_added(added);
  for (std::string_view name : missing) services.put_entry(NETWORK_MODE, name);
}

void unlist_protection(const LogSink& log, const ServiceControl& services) {
  const std::optional<std::set<std::string>> added = read_added();
  if (!added) {
    progress(log, "⚠ 看不懂安全模式要啟動哪些系統防護的紀錄：那些設定都沒有動", Tag::warn);
    return;
  }
  // The loop walks the set that was read while this copy shrinks. If removing the second of two
  // names throws, the record still holds that one.
  std::set<std::string> left = *added;
  for (const std::string& name : *added) {
    services.remove_entry(NETWORK_MODE, name);
    left.erase(name);
    write_added(left);
  }
}

void check_protection_runs(const CommandRunner& run, StopSignal& stop, double apart) {
  constexpr int ASKS = 3;
  for (int ask = 1; ask <= ASKS; ++ask) {
    if (service_running(run({"sc", "query", "MpsSvc"}, 15))) return;
    // By default the asks start about 3 seconds apart, with no wait after the third. A wait that
    // returns true ends the check without a notice.
    if (ask < ASKS && stop.wait(apart)) return;
  }
  write_log("⚠ 安全模式開機，可是系統防護沒有在執行：這次開機擋不住上網");
}

}  // namespace pl
