// POSIX stand-in: there is no registry, so every value counts as unreadable.
#include "pl_core/os/os.h"

namespace pl::os {

std::optional<std::uint32_t> read_hklm_dword(std::string_view, std::string_view) {
  return std::nullopt;
}

std::optional<std::string> read_hklm_text(std::string_view, std::string_view) {
  return std::nullopt;
}

}  // namespace pl::os
