/*
 * Reads and replaces whole files, with each read, write and rename going through retry_busy.
 * Failures stay os::SystemError up to write_guard_file, which turns them into the Error shown to
 * the parent.
 */
#include "pl_core/file_io.h"

#include <thread>

#include "pl_core/error.h"
#include "pl_core/os/os.h"
#include "pl_core/utf8.h"

namespace pl {

namespace fs = std::filesystem;

void retry_busy(const std::function<void()>& attempt, Patience patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience.within;
  for (;;) {
    try {
      attempt();
      return;
    } catch (const os::SystemError& e) {
      // The deadline is looked at only after a failure, so even a patience of zero makes one
      // attempt.
      if (e.kind() != os::Failure::busy || std::chrono::steady_clock::now() >= deadline) throw;
    }
    std::this_thread::sleep_for(patience.pause);
  }
}

std::optional<std::string> read_file(const fs::path& p, Patience patience) {
  std::string bytes;
  try {
    retry_busy([&] { bytes = os::read_whole_file(p); }, patience);
  } catch (const os::SystemError& e) {
    if (e.kind() == os::Failure::missing) return std::nullopt;
    throw;
  }
  return bytes;
}

void replace_file_atomically(const fs::path& p, std::string_view bytes, Patience patience) {
  fs::path tmp = p;
  tmp += ".tmp";
  try {
    // Writing and renaming each get the full patience, so with the defaults a busy file can hold
    // the caller for about 4 seconds.
    retry_busy([&] { os::write_whole_file(tmp, bytes); }, patience);
    retry_busy([&] { os::replace_file(tmp, p); }, patience);
  } catch (const os::SystemError&) {
    // Removing with an error code cannot throw, so the caller gets the original error.
    std::error_code ignored;
    fs::remove(tmp, ignored);
    throw;
  }
}

void write_guard_file(const fs::path& target, std::string_view bytes) {
  try {
    replace_file_atomically(target, bytes);
  } catch (const os::SystemError& e) {
    throw Error("無法寫入 " + path_text(target) + "：" + e.what());
  }
}

}  // namespace pl
