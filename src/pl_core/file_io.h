// Whole-file reads and atomic replacement of the files that the guard and the control
// panel share. Either process, or a virus scanner, may hold a file open for a moment;
// these ride that out instead of failing.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace pl {

// How long to keep trying while a file is busy. A reader lets go for moments only, so
// the pause is short: a longer one can step over every gap.
struct Patience {
  std::chrono::milliseconds within{2000};
  std::chrono::milliseconds pause{3};
};

// Runs `attempt`; while it throws an os::SystemError of kind busy, pauses and runs it
// again until `patience.within` has passed. Any other error, and the last busy one,
// reach the caller.
void retry_busy(const std::function<void()>& attempt, Patience patience = {});

// The file's bytes; nullopt when there is no such file. Throws os::SystemError when the
// file is there but cannot be read.
std::optional<std::string> read_file(const std::filesystem::path& p, Patience patience = {});

// Writes the bytes to a sibling named with ".tmp" added, then puts it in place of `p` in
// one rename, so that a reader sees the old or the new file, never a part. Throws
// os::SystemError; the sibling is removed again on failure.
void replace_file_atomically(const std::filesystem::path& p, std::string_view bytes,
                             Patience patience = {});

// Replaces one of the guard's own files in the data folder at once; throws Error
// "無法寫入 <path>：<why>".
void write_guard_file(const std::filesystem::path& target, std::string_view bytes);

}  // namespace pl
