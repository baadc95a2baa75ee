#include "pelarin/core/log_view.h"

#include <optional>
#include <string_view>

#include "pl_core/policy/notices.h"

namespace pelarin {

namespace {

// "2026-12-15 02:31:07 " before every message.
constexpr std::size_t STAMP = 20;
constexpr std::string_view STAMP_FORM = "dddd-dd-dd dd:dd:dd ";

struct Stamped {
  std::string_view stamp;  // without the space after it
  std::string_view message;
};

std::optional<Stamped> stamped(std::string_view line) {
  if (line.size() <= STAMP) return std::nullopt;
  for (std::size_t i = 0; i < STAMP; ++i) {
    const char c = line[i];
    if (STAMP_FORM[i] == 'd' ? c < '0' || c > '9' : c != STAMP_FORM[i]) return std::nullopt;
  }
  return Stamped{line.substr(0, STAMP - 1), line.substr(STAMP)};
}

// "02:31", or "12/15 02:31" where the run's two ends fall on different days.
std::string clock_of(std::string_view stamp, bool with_day) {
  std::string out;
  if (with_day) {
    // Without the leading zero, as the notices give the day.
    const auto number = [&](std::size_t at) {
      return std::to_string((stamp[at] - '0') * 10 + (stamp[at + 1] - '0'));
    };
    out = number(5) + "/" + number(8) + " ";
  }
  return out + std::string(stamp.substr(11, 5));
}

// A line of the log, or a run of lines with the same message: the first and the last, as
// places in the log's lines.
struct Run {
  std::size_t first, last;
  int count = 1;
};

std::string run_text(const std::vector<std::string>& lines, const Run& r) {
  const std::string& line = lines[r.last];
  if (r.count == 1) return line;
  const std::string_view from = stamped(lines[r.first])->stamp, to = stamped(line)->stamp;
  const bool days = from.substr(0, 10) != to.substr(0, 10);
  const std::string a = clock_of(from, days), b = clock_of(to, days);
  return line + "（" + (a == b ? a : a + "–" + b) + "，" + std::to_string(r.count) + " 次）";
}

}  // namespace

std::vector<LogViewLine> log_view(const std::vector<std::string>& lines, LogShown shown) {
  std::vector<Run> runs;
  std::optional<std::string_view> last_message;  // of the last run, when it is stamped
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    const std::optional<Stamped> s = stamped(lines[i]);
    if (shown == LogShown::notices && !(s && s->message.starts_with(pl::NOTICE_MARK))) continue;
    if (s && last_message == s->message) {
      runs.back().last = i;
      ++runs.back().count;
      continue;
    }
    runs.push_back({i, i});
    last_message = s ? std::optional(s->message) : std::nullopt;
  }
  std::vector<LogViewLine> out;
  out.reserve(runs.size());
  for (auto r = runs.rbegin(); r != runs.rend(); ++r) {
    const std::optional<Stamped> s = stamped(lines[r->last]);
    out.push_back({run_text(lines, *r), s && s->message.starts_with(pl::NOTICE_MARK)});
  }
  return out;
}

}  // namespace pelarin
