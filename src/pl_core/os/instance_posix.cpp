// POSIX stand-in for the machine-wide mark of a running guard: an exclusive lock on a
// file in the temporary folder, held until the process ends.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

#include "pl_core/os/os.h"

namespace pl::os {

bool claim_single_instance(std::string_view name) {
  // "Global\Name" becomes the file "Name.lock".
  const std::size_t slash = name.rfind('\\');
  const std::string base(slash == std::string_view::npos ? name : name.substr(slash + 1));
  std::error_code ec;
  const std::filesystem::path lock = std::filesystem::temp_directory_path(ec) / (base + ".lock");
  const int fd = ::open(lock.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  // A file that someone else made and keeps from us marks no guard: run all the same.
  if (fd < 0) return true;
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;  // fd stays open: the lock lasts
  ::close(fd);
  return false;
}

}  // namespace pl::os
