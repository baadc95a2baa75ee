// POSIX stand-in for the machine-wide named mutexes: exclusive locks on files in the
// temporary folder.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "pl_core/os/os.h"
#include "pl_core/os/posix_fd.h"

namespace pl::os {

namespace {

// "Global\Name" becomes the file "Name.lock"; -1 when it cannot be opened.
int open_lock_file(std::string_view name) {
  const std::size_t slash = name.rfind('\\');
  const std::string base(slash == std::string_view::npos ? name : name.substr(slash + 1));
  std::error_code ec;
  const std::filesystem::path lock = std::filesystem::temp_directory_path(ec) / (base + ".lock");
  return ::open(lock.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
}

}  // namespace

bool claim_single_instance(std::string_view name) {
  const int fd = open_lock_file(name);
  // A file that someone else made and keeps from us marks no guard: run all the same.
  if (fd < 0) return true;
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;  // fd stays open: the lock lasts
  ::close(fd);
  return false;
}

}  // namespace pl::os

namespace pl::os {

struct MachineLock::Held {
  UniqueFd fd;
};

MachineLock::MachineLock(std::string_view name, std::chrono::milliseconds wait) {
  UniqueFd fd(open_lock_file(name));
  if (!fd) return;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      state_ = State::busy;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  held_ = std::make_unique<Held>(Held{std::move(fd)});
  state_ = State::held;
}

// Closing the file lets the lock go.
MachineLock::~MachineLock() = default;

MachineLock::MachineLock(MachineLock&&) noexcept = default;

}  // namespace pl::os
