// The self-check mode: core checks, a scripted walk through the guard and the control
// panel against the simulated runner, and the report.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "pl_core/enforcement/command.h"

namespace pelarin {

// What a test may change about a run; the program itself always uses the defaults.
struct SelftestOptions {
  std::function<std::pair<bool, std::vector<std::string>>()> core_checks;  // default: self_check
  std::function<void(int step)> before_step;  // runs before each walk-through step
  std::filesystem::path report_dir;           // default: the program's folder
  // Given the simulated runner, the runner the walk-through uses; default: that one.
  std::function<pl::CommandRunner(pl::CommandRunner simulated)> runner;
};

int selftest(const SelftestOptions& options = {});

}  // namespace pelarin
