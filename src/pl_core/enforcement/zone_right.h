// The right to change the time zone. Every standard account holds it on Windows, and a
// child who moves the zone moves the guard's clock; enabling takes it from them and
// complete removal gives back exactly what was taken.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

#include "pl_core/enforcement/seams.h"
#include "pl_core/log_sink.h"

namespace pl {

inline constexpr std::string_view ZONE_RIGHT = "SeTimeZonePrivilege";
// Users, Authenticated Users, Everyone: the groups a child's account belongs to.
// Administrators, LOCAL SERVICE and SYSTEM keep the right.
inline constexpr std::array<std::string_view, 3> STANDARD_ACCOUNTS = {"S-1-5-32-545", "S-1-5-11",
                                                                      "S-1-1-0"};

// Enabling: records who holds the right (keeping every earlier record), then takes it.
void take_zone_right(const LogSink& log, const ZoneRights& rights);
// Complete removal: gives the right back to exactly the recorded accounts.
void restore_zone_right(const LogSink& log, const ZoneRights& rights);
// The guard's check once enabled: takes the right again from any standard account that
// holds it; true when it had to. Errors are the caller's to weigh.
bool retake_zone_right(const ZoneRights& rights);
// Whether some standard account can change the time zone now.
bool zone_right_open(const ZoneRights& rights);

}  // namespace pl
