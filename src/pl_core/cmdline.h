// Argument lists to one Windows command line, by the Microsoft C run-time rules.
#pragma once

#include <string>
#include <vector>

namespace pl {

// One space between arguments; an argument that is empty or holds a space or a tab is
// quoted; a quote becomes \" with the backslashes before it doubled; inside quotes the
// trailing backslashes are doubled; other backslashes stay as they are.
std::string join_command_line(const std::vector<std::string>& args);

}  // namespace pl
