// The program's name as people see it: the title of the panel's start dialogs and of the
// guard's messages to the child.
#pragma once

#include <string_view>

namespace pl {

inline constexpr std::string_view APP_NAME = "Lumdra-上網時間管理";

}  // namespace pl
