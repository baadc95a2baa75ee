// Shared by the POSIX side of the seam: an owning file descriptor.
#pragma once

#include <unistd.h>

#include "base/unique.h"

namespace pl::os {

inline void close_fd(int fd) {
  ::close(fd);
}
// Owns one file descriptor: -1 means none.
using UniqueFd = base::Unique<int, close_fd, -1>;

}  // namespace pl::os
