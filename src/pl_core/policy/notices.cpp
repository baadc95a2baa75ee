/*
 * Reads the event log's lines back into notices and signs of the guard. Both readers walk from the
 * last line written towards the first, drop lines for which stamp_time finds no stamp, and match
 * the rest against fixed marks. notice_text goes the other way and words a notice for the panel.
 */
#include "pl_core/policy/notices.h"

#include <cstdio>
#include <ctime>
#include <optional>

#include "pl_core/local_time.h"

namespace pl {

namespace {

// "2026-12-15 20:41:07 " before every message.
constexpr std::size_t STAMP = 20;

std::optional<double> stamp_time(std::string_view line, const os::TimeZone& zone) {
  if (line.size() < STAMP || line[STAMP - 1] != ' ') return std::nullopt;
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  char sep[6] = {};
  // All 6 numbers and 5 separators must be read, which makes 11; the separators are then compared
  // as one string. The copy gives sscanf the terminating null that a view lacks.
  if (std::sscanf(std::string(line.substr(0, STAMP - 1)).c_str(), "%4d%c%2d%c%2d%c%2d%c%2d%c%2d",
                  &y, &sep[0], &mo, &sep[1], &d, &sep[2], &h, &sep[3], &mi, &sep[4], &s) != 11 ||
      std::string_view(sep, 5) != "-- ::" || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 ||
      mi > 59 || s > 60)
    return std::nullopt;
  return local_epoch(y, mo, d, h, mi, s, zone);
}

}  // namespace

std::vector<Notice> recent_notices(const std::vector<std::string>& lines, double now,
                                   const os::TimeZone& zone) {
  const std::tm t = local_time(now, zone);
  // The day may fall to zero or below, as on the 3rd, where 3 - 7 is -4; local_epoch has to carry
  // that into the month before. Counting calendar days keeps the local hour across a clock change.
  const double since = local_epoch(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday - NOTICE_DAYS,
                                   t.tm_hour, t.tm_min, t.tm_sec, zone);
  std::vector<Notice> found;
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    const std::string_view line = *it;
    const std::optional<double> at = stamp_time(line, zone);
    if (!at || !line.substr(STAMP).starts_with(NOTICE_MARK)) continue;
    // A stamp after now stays: the clock may have been set back since.
    if (*at >= since) found.push_back({*at, std::string(line.substr(STAMP + NOTICE_MARK.size()))});
  }
  return found;
}

GuardLines guard_lines(const std::vector<std::string>& lines, const os::TimeZone& zone) {
  GuardLines found;
  for (auto it = lines.rbegin(); it != lines.rend() && !found.error; ++it) {
    const std::string_view line = *it;
    const std::optional<double> at = stamp_time(line, zone);
    const std::string_view msg = at ? line.substr(STAMP) : std::string_view();
    // The panel's lines, the installation's and a reset at the panel's start say nothing
    // of whether the guard runs.
    if (!at || msg.starts_with("（設定畫面）") || msg == "啟用／更新背景守護" ||
        msg == PASSWORD_RESET_NOTICE)
      continue;
    // The line of the latest error passes here too, so an error comes with a last time.
    if (!found.last) found.last = *at;
    if (msg.starts_with(GUARD_ERROR_MARK))
      found.error = Notice{*at, std::string(msg.substr(GUARD_ERROR_MARK.size()))};
  }
  return found;
}

std::string notice_text(const Notice& n, const os::TimeZone& zone) {
  const std::tm t = local_time(n.at, zone);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d/%d %02d:%02d ", t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min);
  return buf + n.text;
}

}  // namespace pl
