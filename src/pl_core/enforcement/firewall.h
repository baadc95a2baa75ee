// The outbound block rule, through the command runner, and what the firewall reports.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pl_core/enforcement/command.h"
#include "pl_core/policy/config.h"
#include "pl_core/policy/decision.h"

namespace pl {

extern const std::string RULE_NAME;
// Held by the panel and the guard while either makes the rule agree (query, delete, add):
// two at once would leave two rules.
inline constexpr std::string_view RULE_LOCK = "Global\\LumdraPelarinRule";
extern const std::vector<std::string> NET_V4, NET_V6;

std::vector<std::string> block_ranges(const Config& cfg);
bool rule_exists(const CommandRunner& run = run_cmd);
// rule_exists's query, with a third answer: nothing known when the query could not run at
// all (not started, or timed out), with the runner's text.
struct Presence {
  std::optional<bool> present;
  std::string text;
  bool operator==(const Presence&) const = default;
};
Presence rule_presence(const CommandRunner& run = run_cmd);
std::pair<bool, std::string> rule_add(const Config& cfg, const CommandRunner& run = run_cmd);
std::pair<bool, std::string> rule_del(const CommandRunner& run = run_cmd);
bool rule_enable(const CommandRunner& run = run_cmd);

struct FirewallState {
  bool service_running;
  std::vector<std::pair<std::string, bool>> profiles;  // 網域, 私人, 公用
};
FirewallState firewall_state();
// Whether the service query's result shows the firewall service running (state 4).
bool service_running(const CmdResult& query);

// (block, changed)
std::pair<bool, bool> apply_now(const Config& cfg, const CommandRunner& run = run_cmd,
                                std::optional<bool> have = std::nullopt);
// apply_now for the panel: under the rule lock, waited for as long as a command may take,
// then without it; decided for who is signed in, each by the use of their rules (as the
// guard last wrote it).
std::pair<bool, bool> apply_now_locked(const Config& cfg, const CommandRunner& run,
                                       const RuleUse& use, const Sessions& who);
// apply_now with the decision already taken: the guard decides once per tick, by its clock.
std::pair<bool, bool> apply_decision(bool block, const Config& cfg, const CommandRunner& run,
                                     std::optional<bool> have);

}  // namespace pl
