// Notices for the event log when someone moves the computer's time: a new time zone, or
// a wall clock that jumped against a clock nobody can set.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pl_core/os/os.h"

namespace pl {

struct ClockReading {
  os::ZoneReading zone;
  double wall = 0;             // epoch seconds (UTC: daylight saving never moves it)
  std::int64_t uptime_ms = 0;  // since the system started
  bool operator==(const ClockReading&) const = default;
};

ClockReading read_clock();

// "台北標準時間 (UTC+08:00)": a zone as the event log and the panel name it.
std::string zone_text(const os::ZoneReading& z);

// What changed between two readings, as event-log lines: the zone when its name changed
// (a daylight-saving change keeps the name), and a jump of the wall clock of more than
// two minutes.
std::vector<std::string> clock_notices(const ClockReading& before, const ClockReading& now);

}  // namespace pl
