// The control panel's start: the gates, then the main window until it is closed.
#pragma once

#include <string>
#include <vector>

namespace pelarin {

// Returns the exit code.
int run_panel(const std::vector<std::string>& args);

}  // namespace pelarin
