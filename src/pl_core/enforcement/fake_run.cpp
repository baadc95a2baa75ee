#include <algorithm>
#include <string_view>
#include <utility>

#include "pl_core/enforcement/self_check.h"
#include "pl_core/error.h"
#include "pl_core/text_codec.h"

namespace pl {

namespace {

bool has_arg(const std::vector<std::string>& args, std::string_view arg) {
  return std::find(args.begin(), args.end(), arg) != args.end();
}

}  // namespace

CmdResult FakeRun::operator()(const std::vector<std::string>& args, int /*timeout*/) {
  calls.push_back(args);
  const std::string joined = join(args, " ");
  const auto contains = [&](std::string_view part) {
    return joined.find(part) != std::string::npos;
  };
  const std::string_view tool = args.empty() ? "" : std::string_view(args.front());

  if (tool == "netsh") {
    if (contains(" show rule")) return rule ? CmdResult{0, ""} : CmdResult{1, "No rules match"};
    if (contains(" add rule")) {
      rule = true;
      return {0, "Ok."};
    }
    if (contains(" delete rule")) {
      const bool had = std::exchange(rule, false);
      return had ? CmdResult{0, ""} : CmdResult{1, "No rules match"};
    }
    if (contains(" set rule")) return {rule ? 0 : 1, ""};
  }
  // The simulated system's own protection runs.
  if (tool == "sc") return {0, "SERVICE_NAME: MpsSvc\n        STATE              : 4  RUNNING\n"};
  if (tool == "schtasks") {
    if (has_arg(args, "/Create")) {
      task = true;
      return {0, ""};
    }
    if (has_arg(args, "/Delete")) return {std::exchange(task, false) ? 0 : 1, ""};
    if (has_arg(args, "/Query")) return {task ? 0 : 1, ""};
  }
  return {0, ""};
}

ZoneRights FakeZoneRights::rights() {
  return {
      .held = [this](std::string_view sid) { return holders.count(std::string(sid)) > 0; },
      .take = [this](std::string_view sid) { holders.erase(std::string(sid)); },
      .give = [this](std::string_view sid) { holders.insert(std::string(sid)); },
  };
}

ServiceControl FakeServices::control() {
  const auto call = [this](std::string what) {
    calls.push_back(what);
    if (what == failing) throw Error("拒絕存取。");
  };
  const auto entry = [](std::string_view mode, std::string_view name) {
    return std::string(mode) + " " + std::string(name);
  };
  return {
      .put =
          [this, call](const os::ServiceDefinition& service) {
            call("put " + service.name);
            services[service.name] = service;
          },
      .stop =
          [call](std::string_view name) {
            call("stop " + std::string(name));
            return true;
          },
      .remove =
          [this, call](std::string_view name) {
            call("remove " + std::string(name));
            return services.erase(std::string(name)) > 0;
          },
      .exists = [this](std::string_view name) { return services.count(std::string(name)) > 0; },
      .put_entry =
          [this, call, entry](std::string_view mode, std::string_view name) {
            call("put_entry " + entry(mode, name));
            entries.insert(entry(mode, name));
          },
      .remove_entry =
          [this, call, entry](std::string_view mode, std::string_view name) {
            call("remove_entry " + entry(mode, name));
            return entries.erase(entry(mode, name)) > 0;
          },
      .entry_exists = [this, entry](
                          std::string_view mode,
                          std::string_view name) { return entries.count(entry(mode, name)) > 0; },
      .group = [this](std::string_view name) -> std::optional<std::string> {
        const auto it = groups.find(std::string(name));
        if (it == groups.end()) return std::nullopt;
        return it->second;
      },
  };
}

TaskFolders FakeTaskFolders::control() {
  return {
      .exists = [this](std::string_view path) { return folders.count(std::string(path)) > 0; },
      .remove_empty =
          [this](std::string_view path) {
            const auto it = folders.find(std::string(path));
            if (it == folders.end()) return true;
            if (it->second) return false;
            removed.push_back(it->first);
            folders.erase(it);
            return true;
          },
  };
}

}  // namespace pl
