// POSIX stand-in for ownership and access lists: the owner is the user id, in the form
// that Unix users take in Windows' own SID space (S-1-22-1-uid); a private folder is 0700.
#include <sys/stat.h>

#include <cerrno>

#include "pl_core/os/os.h"

namespace pl::os {

void reset_dir_owner(const std::filesystem::path&) {}

bool create_private_dir(const std::filesystem::path& dir) {
  if (::mkdir(dir.c_str(), 0700) == 0) return true;
  if (errno == EEXIST) return false;
  throw last_error("mkdir");
}

std::optional<std::string> owner_of(const std::filesystem::path& p) {
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) return std::nullopt;
  return "S-1-22-1-" + std::to_string(st.st_uid);
}

bool open_to_standard_accounts(const std::filesystem::path& dir) {
  struct stat st {};
  return ::stat(dir.c_str(), &st) == 0 && (st.st_mode & S_IWOTH);
}

std::filesystem::path machine_program_data() {
  return {};
}

}  // namespace pl::os
