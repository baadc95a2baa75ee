// What the parent should look at: the event log's notices, the lines in which the guard
// says that somebody changed what it keeps. A notice is a message that begins with "⚠ ".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pl_core/os/os.h"

namespace pl {

inline constexpr std::string_view NOTICE_MARK = "⚠ ";
inline constexpr int NOTICE_DAYS = 7;
// Written by the control panel's start when an administrator cleared a forgotten password.
inline constexpr std::string_view PASSWORD_RESET_NOTICE = "⚠ 管理密碼被重設（忘記密碼）";
static_assert(PASSWORD_RESET_NOTICE.starts_with(NOTICE_MARK));

struct Notice {
  double at;         // epoch seconds of the line's local time stamp
  std::string text;  // the message without its mark
  bool operator==(const Notice&) const = default;
};

// The notices among the log's lines (in the order the log holds them) stamped from the
// same local time NOTICE_DAYS days before now on, the last written first. Lines that are
// not stamped messages are passed over. Stamps are local times of the zone.
std::vector<Notice> recent_notices(const std::vector<std::string>& lines, double now,
                                   const os::TimeZone& zone = {});

// "12/15 20:41 系統時區被改了：…": a notice as the panel lists it.
std::string notice_text(const Notice& n, const os::TimeZone& zone = {});

// What the event log tells of the guard: when it last wrote a line, and its latest error.
struct GuardLines {
  std::optional<double> last;   // the stamp of its latest line
  std::optional<Notice> error;  // its latest "出錯：" line, the message after that word
  bool operator==(const GuardLines&) const = default;
};
inline constexpr std::string_view GUARD_ERROR_MARK = "出錯：";

// The guard's lines among the log's: every stamped line but the panel's own and the
// installation's. Stamps are local times of the zone.
GuardLines guard_lines(const std::vector<std::string>& lines, const os::TimeZone& zone = {});

}  // namespace pl
