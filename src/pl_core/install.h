// Putting the guard into the system as a scheduled task, and taking everything out.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "pl_core/firewall.h"
#include "pl_core/log_sink.h"
#include "pl_core/zone_right.h"

namespace pl {

extern const std::string TASK_NAME, SVC_EXE;

std::filesystem::path svc_exe_path();
std::pair<std::filesystem::path, std::string> _service_command();
std::string _task_xml(std::string_view cmd, std::string_view args);
bool task_exists(const CommandRunner& run = run_cmd);
void stop_service(const CommandRunner& run = run_cmd);
void _lock_dir(const CommandRunner& run = run_cmd);
void install(const LogSink& log, const CommandRunner& run = run_cmd);
void uninstall(const LogSink& log, const CommandRunner& run = run_cmd);

// install() for a given running program file and rights store (install() passes its own
// file and the system's), and uninstall() likewise.
void _install_from(const std::filesystem::path& self, const LogSink& log, const CommandRunner& run,
                   const ZoneRights& rights = system_zone_rights());
void _uninstall(const LogSink& log, const CommandRunner& run, const ZoneRights& rights);

}  // namespace pl
