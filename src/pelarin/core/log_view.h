// The event log as a window of its own shows it: the newest first, and a message repeated
// line after line (a guard failing at every tick) as one line.
#pragma once

#include <string>
#include <vector>

namespace pelarin {

// Which of the log's lines a window shows.
enum class LogShown { all, notices };

struct LogViewLine {
  std::string text;
  bool notice = false;  // a notice ("⚠ " after the stamp), which the window marks
  bool operator==(const LogViewLine&) const = default;
};

// The log's lines, oldest first as its files hold them, as the window shows them: newest
// first; a run of consecutive lines with the same message as one line with the last one's
// stamp, ending with the run's first and last time and its count
// ("2026-12-15 02:33:07 出錯：…（02:31–02:33，14 次）"). A line without a time stamp stands
// as it is, never folded and never a notice; empty lines are left out.
std::vector<LogViewLine> log_view(const std::vector<std::string>& lines, LogShown shown);

}  // namespace pelarin
