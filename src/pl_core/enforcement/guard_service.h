// The guard as a Windows service, for safe mode: the Task Scheduler does not run there,
// and a child could restart into it a minute before the slot ends. In a normal boot the
// service stops at once, since the task's guard is the guard there.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "pl_core/enforcement/guard.h"
#include "pl_core/enforcement/seams.h"
#include "pl_core/log_sink.h"
#include "pl_core/os/os.h"

namespace pl {

inline constexpr std::string_view SERVICE_NAME = "LumdraPelarin";
inline constexpr std::string_view SERVICE_FLAG = "--service";
// The safe modes that start the service: with networking, and the minimal one.
inline constexpr std::string_view SAFE_BOOT_MODES[] = {"Network", "Minimal"};

// The service as it is registered: the guard's copy with SERVICE_FLAG.
os::ServiceDefinition guard_service_definition();

// Enabling: stops a running service before the program file is replaced.
void stop_guard_service(const LogSink& log, const ServiceControl& services);
// Enabling: registers the service (or brings it up to date) and both safe-boot entries.
void put_guard_service(const LogSink& log, const ServiceControl& services);
// Complete removal: stops and deletes the service and removes both entries; false when a
// step failed, so that some of it may be left.
bool remove_guard_service(const LogSink& log, const ServiceControl& services);
// Whether the service and both safe-boot entries are there.
bool guard_service_in_place(const ServiceControl& services);

// What the service does once the manager runs it: in safe mode, as `seams` tells, the
// guard's loop until `stop` is set; in a normal boot, nothing.
int service_body(StopSignal& stop, const CommandRunner& run, const Seams& seams);

// The SERVICE_FLAG entry: runs this process as the service. Exit code 0.
int serve_guard(const Seams& seams = system_seams());

}  // namespace pl
