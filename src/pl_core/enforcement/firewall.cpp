/*
 * Makes the outbound block rule agree with the decision, by netsh commands sent through the
 * runner, and reports whether the firewall itself is on. The apply functions meet in
 * apply_decision, which compares the wanted state with the rule's presence and adds, deletes or
 * does nothing. Presence comes from the caller or from a query. The firewall's own state is read
 * separately, from the service query and the registry.
 */
#include "pl_core/enforcement/firewall.h"

#include <initializer_list>
#include <optional>
#include <string_view>

#include "pl_core/os/os.h"
#include "pl_core/text_codec.h"

namespace pl {

// Show, set and delete find the rule by this name alone, so a rule added under another name would
// be out of their reach.
const std::string RULE_NAME = "LumdraPelarin-Block-Out";

const std::vector<std::string> NET_V4 = {
    "1.0.0.0-9.255.255.255",      "11.0.0.0-126.255.255.255",   "128.0.0.0-169.253.255.255",
    "169.255.0.0-172.15.255.255", "172.32.0.0-192.167.255.255", "192.169.0.0-223.255.255.255",
};

// Left out here are :: and ::1, the unique local fc00::/7, the link-local fe80::/10 and multicast
// from ff00:: up.
const std::vector<std::string> NET_V6 = {
    "::2-fbff:ffff:ffff:ffff:ffff:ffff:ffff:ffff",
    "fe00::-fe7f:ffff:ffff:ffff:ffff:ffff:ffff:ffff",
    "fec0::-feff:ffff:ffff:ffff:ffff:ffff:ffff:ffff",
};

namespace {

constexpr std::string_view RULE_DESCRIPTION =
    "Lumdra-上網時間管理：不在可上網時段時封鎖連到網際網路（區網照通）";

std::vector<std::string> rule_command(std::string verb) {
  return {"netsh", "advfirewall", "firewall", std::move(verb), "rule", "name=" + RULE_NAME};
}

constexpr std::string_view POLICY_PLACE = "SOFTWARE\\Policies\\Microsoft\\WindowsFirewall\\";
constexpr std::string_view LOCAL_PLACE =
    "SYSTEM\\CurrentControlSet\\Services\\SharedAccess\\Parameters\\FirewallPolicy\\";

// A profile's switch in one place; nullopt when it cannot be read there.
std::optional<bool> switch_at(std::string_view place, std::string_view key_name) {
  const auto value =
      os::read_hklm_dword(std::string(place) + std::string(key_name), "EnableFirewall");
  if (!value) return std::nullopt;
  return *value != 0;
}

// Group policy comes before the local setting. The private profile's policy has two keys:
// StandardProfile of the older templates and PrivateProfile, which group policy writes
// today; either one switched off turns the profile off.
bool profile_on(std::string_view local_key, std::initializer_list<std::string_view> policy_keys) {
  std::optional<bool> policy;
  for (std::string_view key : policy_keys) {
    // A key that cannot be read has no say. With PrivateProfile at 1 and StandardProfile at 0 the
    // result is off, in either order.
    if (const auto on = switch_at(POLICY_PLACE, key)) policy = policy.value_or(true) && *on;
  }
  // The local switch counts only when no policy key could be read, and a profile with no readable
  // switch at all is taken as on.
  return policy ? *policy : switch_at(LOCAL_PLACE, local_key).value_or(true);
}

}  // namespace

std::vector<std::string> block_ranges(const Config& cfg) {
  // An empty list of test ranges counts as none, so the full ranges apply.
  if (cfg.test_ranges && !cfg.test_ranges->empty()) return *cfg.test_ranges;
  std::vector<std::string> ranges = NET_V4;
  ranges.insert(ranges.end(), NET_V6.begin(), NET_V6.end());
  return ranges;
}

bool rule_exists(const CommandRunner& run) {
  return rule_presence(run).present.value_or(false);
}

Presence rule_presence(const CommandRunner& run) {
  CmdResult r = run(rule_command("show"), 60);
  // run_cmd gives -1 when the tool did not start or timed out, which says nothing about the rule;
  // other nonzero codes are read as absent.
  if (r.rc == -1) return {std::nullopt, std::move(r.text)};
  return {r.rc == 0, std::move(r.text)};
}

std::pair<bool, std::string> rule_add(const Config& cfg, const CommandRunner& run) {
  // Adding under a name in use would make a second rule, so the old one goes first. The result is
  // ignored because there may be nothing to delete.
  run(rule_command("delete"), 60);
  std::vector<std::string> add = rule_command("add");
  add.insert(add.end(), {"dir=out", "action=block", "enable=yes", "profile=any",
                         "remoteip=" + join(block_ranges(cfg), ","),
                         "description=" + std::string(RULE_DESCRIPTION)});
  CmdResult r = run(add, 60);
  return {r.rc == 0, std::move(r.text)};
}

std::pair<bool, std::string> rule_del(const CommandRunner& run) {
  CmdResult r = run(rule_command("delete"), 60);
  // A delete that finds no rule fails as well, so after a failure the query decides whether the
  // rule is gone.
  const bool ok = r.rc == 0 || !rule_exists(run);
  return {ok, std::move(r.text)};
}

bool rule_enable(const CommandRunner& run) {
  std::vector<std::string> set = rule_command("set");
  // In netsh, what stands before "new" selects the rule and what follows is the change.
  set.insert(set.end(), {"new", "enable=yes", "action=block"});
  return run(set, 60).rc == 0;
}

bool service_running(const CmdResult& query) {
  if (query.rc != 0) return false;
  // The state line reads "<label> : 4  RUNNING" in every display language.
  const std::string& t = query.text;
  const auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  for (std::size_t colon = t.find(':'); colon != std::string::npos;
       colon = t.find(':', colon + 1)) {
    std::size_t i = colon + 1;
    while (i < t.size() && space(t[i])) ++i;
    // The space after the 4 is required, so ": 4  RUNNING" matches while a value such as 40 does
    // not; other colons in the text are passed over.
    if (i + 1 < t.size() && t[i] == '4' && space(t[i + 1])) return true;
  }
  return false;
}

FirewallState firewall_state() {
  FirewallState state;
  state.service_running = service_running(run_cmd({"sc", "query", "MpsSvc"}, 15));
  state.profiles = {{"網域", profile_on("DomainProfile", {"DomainProfile"})},
                    {"私人", profile_on("StandardProfile", {"PrivateProfile", "StandardProfile"})},
                    {"公用", profile_on("PublicProfile", {"PublicProfile"})}};
  return state;
}

std::pair<bool, bool> apply_now(const Config& cfg, const CommandRunner& run,
                                std::optional<bool> have) {
  return apply_decision(decide(cfg).block, cfg, run, have);
}

std::pair<bool, bool> apply_now_locked(const Config& cfg, const CommandRunner& run,
                                       const RuleUse& use, const Sessions& who) {
  const os::MachineLock lock(RULE_LOCK, std::chrono::seconds(COMMAND_TIMEOUT));
  // No presence is handed on, so the rule is queried after the wait for the lock, when the guard
  // may just have changed it.
  return apply_decision(decide(cfg, now_ts(), use, who).decision.block, cfg, run, std::nullopt);
}

std::pair<bool, bool> apply_decision(bool block, const Config& cfg, const CommandRunner& run,
                                     std::optional<bool> have) {
  // A caller's belief saves the query. If it wrongly says absent, rule_add still leaves one rule,
  // because it deletes first.
  const bool present = have ? *have : rule_exists(run);
  if (block && !present) {
    auto [ok, text] = rule_add(cfg, run);
    if (!ok) throw Error("加入斷網規則失敗：" + text);
    return {true, true};
  }
  if (!block && present) {
    auto [ok, text] = rule_del(run);
    if (!ok) throw Error("移除斷網規則失敗：" + text);
    return {false, true};
  }
  return {block, false};
}

}  // namespace pl
