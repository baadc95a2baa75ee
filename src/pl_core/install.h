// Putting the guard into the system as a scheduled task, and taking everything out.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "pl_core/firewall.h"

namespace pl {

enum class Tag { none, ok, err, warn, dim, cmd };
using LogSink = std::function<void(const std::string& msg, Tag tag)>;
std::string_view tag_name(Tag tag);  // "ok", "err", "warn", "dim", "cmd"; "" for none

extern const std::string TASK_NAME, SVC_EXE;

std::filesystem::path svc_exe_path();
std::pair<std::filesystem::path, std::string> _service_command();
std::string _task_xml(std::string_view cmd, std::string_view args);
bool task_exists(const CommandRunner& run = run_cmd);
void stop_service(const CommandRunner& run = run_cmd);
void _lock_dir(const CommandRunner& run = run_cmd);
void install(const LogSink& log, const CommandRunner& run = run_cmd);
// install() for a given running program file (install() passes its own).
void _install_from(const std::filesystem::path& self, const LogSink& log, const CommandRunner& run);
void uninstall(const LogSink& log, const CommandRunner& run = run_cmd);

}  // namespace pl
