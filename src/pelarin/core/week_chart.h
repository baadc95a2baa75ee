// The panel's picture of the week: each of the last seven days' counted use as a bar.
#pragma once

#include <string>
#include <vector>

#include "deck_ui/core/chart.h"
#include "pl_core/policy/config.h"
#include "pl_core/policy/decision.h"

namespace pelarin {

struct WeekChart {
  std::vector<deck::Bar> bars;  // in minutes, oldest first, today last
  std::string empty_text;       // "還沒有紀錄" while there is no use on record at all
  std::string spoken;           // the figures as a screen reader reads them
  bool operator==(const WeekChart&) const = default;
};

// The seven days up to today's local date, each with the limit in force that day: today's
// setting for today with the minutes given on top of it, the guard's record for the days before
// (none where it recorded none).
WeekChart week_chart(const pl::Config& cfg, const pl::Usage& use, double now);

}  // namespace pelarin
