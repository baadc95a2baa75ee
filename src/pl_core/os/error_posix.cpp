// POSIX stand-in for error codes and their descriptions.
#include <cerrno>
#include <system_error>

#include "pl_core/os/os.h"

namespace pl::os {

std::string error_description(std::uint32_t code) {
  return std::error_code(int(code), std::generic_category()).message();
}

Failure failure_kind(std::uint32_t code) {
  switch (int(code)) {
    case ENOENT:
    case ENOTDIR:
      return Failure::missing;
    case EBUSY:
    case ETXTBSY:
      return Failure::busy;
    default:
      return Failure::other;
  }
}

SystemError last_error(std::string call) {
  return SystemError(std::move(call), std::uint32_t(errno));
}

}  // namespace pl::os
