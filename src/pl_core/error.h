// The one error of a step that cannot be completed.
#pragma once

#include <stdexcept>

namespace pl {

// A step that cannot be completed; what() is the full sentence shown to the parent.
struct Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace pl
