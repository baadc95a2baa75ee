/*
 * Appends stamped lines to the event log and reads them back, either the last few or both
 * generations in order. A write first moves a file that has grown too large over the old one, then
 * appends to a fresh file. Stamps go by the configured zone, read anew for each line. Failures
 * stay inside: a writer carries on without its line, and a reader gets no lines from a file it
 * cannot read.
 */
#include "pl_core/enforcement/event_log.h"

#include <ctime>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

#include "pl_core/file_io.h"
#include "pl_core/local_time.h"
#include "pl_core/paths.h"
#include "pl_core/policy/config.h"
#include "pl_core/text_codec.h"

namespace pl {

namespace fs = std::filesystem;

namespace {

constexpr std::uintmax_t LOG_ROTATE_SIZE = 262144;

std::string local_stamp() {
  return log_stamp(double(std::time(nullptr)), "%Y-%m-%d %H:%M:%S", log_zone());
}

}  // namespace

os::TimeZone log_zone() noexcept {
  try {
    return zone_of(load_cfg());
  } catch (...) {
    return {};
  }
}

std::string log_stamp(double ts, const char* format, const os::TimeZone& zone) {
  const std::tm t = local_time(ts, zone);
  char buf[32];
  // When the text does not fit the 32 bytes with its terminator, strftime returns 0 and the result
  // is an empty string.
  return std::string(buf, std::strftime(buf, sizeof buf, format, &t));
}

void write_log(std::string_view msg) {
  try {
    const fs::path p = log_path();
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(p, ec);
    // The size is checked before the append, so the file may pass the limit by its last line. A
    // file that does not exist yet sets ec and skips the rotation.
    if (!ec && size > LOG_ROTATE_SIZE) {
      try {
        os::replace_file(p, old_log_path());
      } catch (const os::SystemError&) {
        // Another writer rotated it at the same moment.
      }
    }
    const std::string line = local_stamp() + " " + std::string(msg) + "\r\n";
    std::ofstream out(p, std::ios::binary | std::ios::app);
    out.write(line.data(), std::streamsize(line.size()));
  } catch (...) {
    // The event log must never take its writer down with it.
  }
}

namespace {

// The file's lines, its bytes repaired as UTF-8; none when it cannot be read.
std::vector<std::string> log_lines(const fs::path& p) {
  std::optional<std::string> bytes;
  try {
    bytes = read_file(p);
  } catch (const os::SystemError&) {
  }
  if (!bytes) return {};
  const std::string text = repair_utf8(*bytes);
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find_first_of("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back(text.substr(at));
      break;
    }
    lines.push_back(text.substr(at, end - at));
    // CR LF is one line end, a lone CR or LF another: "a\r\n\r\nb" gives "a", "" and "b".
    at = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  return lines;
}

}  // namespace

std::vector<std::string> read_log(int n) {
  if (n <= 0) return {};
  std::vector<std::string> lines = log_lines(log_path());
  // Drops from the front, so the newest n lines stay, oldest first.
  if (lines.size() > std::size_t(n)) lines.erase(lines.begin(), lines.end() - n);
  return lines;
}

std::vector<std::string> read_whole_log() {
  std::vector<std::string> lines = log_lines(old_log_path());
  std::vector<std::string> newer = log_lines(log_path());
  lines.insert(lines.end(), std::make_move_iterator(newer.begin()),
               std::make_move_iterator(newer.end()));
  return lines;
}

}  // namespace pl
