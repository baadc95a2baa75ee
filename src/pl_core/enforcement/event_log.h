// The event log, log.txt in the data folder: one stamped line for each thing the guard
// and the panel's actions did, rotated to log.txt.1 as it grows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "pl_core/os/os.h"

namespace pl {

// Appends a line stamped with the local time; never throws.
void write_log(std::string_view msg);
std::vector<std::string> read_log(int n = 40);
// Both generations, the rotated log.txt.1 first: every line the event log still holds.
std::vector<std::string> read_whole_log();

// The log's stamps go by the zone that the configuration beside it records, as every other
// local time does; by the system's when there is none or it cannot be read.
os::TimeZone log_zone() noexcept;
// A time in that zone by a strftime format.
std::string log_stamp(double ts, const char* format, const os::TimeZone& zone);

}  // namespace pl
