// Putting the guard into the system as a scheduled task, and taking everything out.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "pl_core/data_folder.h"
#include "pl_core/enforcement/command.h"
#include "pl_core/enforcement/guard_service.h"
#include "pl_core/enforcement/task_folders.h"
#include "pl_core/enforcement/zone_right.h"
#include "pl_core/log_sink.h"

namespace pl {

extern const std::string TASK_NAME;

std::pair<std::filesystem::path, std::string> _service_command();
std::string _task_xml(std::string_view cmd, std::string_view args);
bool task_exists(const CommandRunner& run = run_cmd);
void stop_service(const CommandRunner& run = run_cmd);
void _lock_dir(const CommandRunner& run = run_cmd);
void install(const LogSink& log, const CommandRunner& run = run_cmd);
void uninstall(const LogSink& log, const CommandRunner& run = run_cmd);

// What installing works on besides the command runner; tests and the self-check put
// stand-ins here.
struct InstallSeams {
  ZoneRights rights = system_zone_rights();
  ServiceControl services = system_services();
  TaskFolders task_folders = system_task_folders();
  FolderControl folder = system_folder();
};
// install() for a given running program file, held open so that the copy is taken from
// what runs, and seams (install() passes its own file and the system's), and uninstall()
// likewise.
void install_from(const os::HeldFile& self, const LogSink& log, const CommandRunner& run,
                  const InstallSeams& seams = {});
void uninstall_with(const LogSink& log, const CommandRunner& run, const InstallSeams& seams);

}  // namespace pl
