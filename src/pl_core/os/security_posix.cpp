// POSIX stand-in: ownership and access lists are Windows matters.
#include "pl_core/os/os.h"

namespace pl::os {

void reset_dir_owner(const std::filesystem::path&) {}

}  // namespace pl::os
