// Putting the guard into the system as a scheduled task, and taking everything out.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "pl_core/data_folder.h"
#include "pl_core/enforcement/command.h"
#include "pl_core/enforcement/guard_service.h"
#include "pl_core/enforcement/seams.h"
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

// install() for a given running program file, held open so that the copy is taken from
// what runs, and the rest of the system (install() passes its own file and its runner's
// record), and uninstall() likewise.
void install_from(const os::HeldFile& self, const LogSink& log, const CommandRunner& run,
                  const Seams& seams);
void uninstall_with(const LogSink& log, const CommandRunner& run, const Seams& seams);

}  // namespace pl
