// The access decision with the local time supplied by the caller, so that the status
// sentence's minute-by-minute scan can convert times cheaply.
#pragma once

#include "pl_core/config.h"
#include "pl_core/local_time.h"

namespace pl {

inline bool in_day(const Config& cfg, WallMinute wall) {
  if (wall.day < 0 || wall.day >= 7) return false;
  for (const Slot& s : cfg.week[std::size_t(wall.day)])
    if (s[0] <= wall.minute && wall.minute < s[1]) return true;
  return false;
}

// wall() gives the local time of now; it is called only when the schedule decides.
template <typename WallFn>
Decision decide_with(const Config& cfg, double now, WallFn&& wall) {
  if (!cfg.enabled) return {false, Reason::off};
  if (cfg.override) {
    const Override& o = *cfg.override;
    if (o.mode == "block" && (o.until == 0 || o.until > now)) return {true, Reason::manual_block};
    if (o.mode == "allow" && o.until > now) return {false, Reason::temp_allow};
  }
  if (in_day(cfg, wall())) return {false, Reason::schedule_allow};
  return {true, Reason::schedule_block};
}

}  // namespace pl
