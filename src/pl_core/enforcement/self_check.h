// The core half of the self-check.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace pl {

std::pair<bool, std::vector<std::string>> self_check();

}  // namespace pl
