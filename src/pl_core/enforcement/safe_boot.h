// What safe mode with networking must start beside the guard. It starts only the services
// and drivers that SafeBoot\Network lists, by their own name or by their load-order group,
// and the guard's rule holds only while the system's own protection runs.
#pragma once

#include <array>
#include <filesystem>
#include <string_view>

#include "pl_core/enforcement/command.h"
#include "pl_core/enforcement/guard.h"
#include "pl_core/enforcement/seams.h"
#include "pl_core/log_sink.h"

namespace pl {

// The base filtering engine, the protection's service and its driver.
inline constexpr std::array<std::string_view, 3> PROTECTION = {"BFE", "MpsSvc", "mpsdrv"};
inline constexpr std::string_view NETWORK_MODE = "Network";

// Enabling: lists each part of the protection that Network lists neither by name nor by
// group, and records exactly what it added, keeping what earlier records name. Throws.
void list_protection(const ServiceControl& services);
// Complete removal: takes away exactly the recorded entries, never one that was there
// before; with a record that cannot be read it touches none and says so.
void unlist_protection(const LogSink& log, const ServiceControl& services);
// The guard's start in safe mode: whether the protection's service runs, asked twice more
// `apart` seconds apart while it may still be starting; a notice when it does not.
void check_protection_runs(const CommandRunner& run, StopSignal& stop, double apart = 3);

}  // namespace pl
