/*
 * Stands in for the system tools by matching the words of a command and answering with an exit
 * code and text. Each call is recorded first, then adding or deleting flips the flag that later
 * queries report. A command it does not recognise succeeds with empty text.
 */
#include <algorithm>
#include <string_view>
#include <utility>

#include "pl_core/enforcement/fake_run.h"
#include "pl_core/text_codec.h"

namespace pl {

namespace {

bool has_arg(const std::vector<std::string>& args, std::string_view arg) {
  return std::find(args.begin(), args.end(), arg) != args.end();
}

}  // namespace

CmdResult FakeRun::operator()(const std::vector<std::string>& args, int /*timeout*/) {
  calls.push_back(args);
  const std::string joined = join(args, " ");
  const auto contains = [&](std::string_view part) {
    return joined.find(part) != std::string::npos;
  };
  const std::string_view tool = args.empty() ? "" : std::string_view(args.front());

  if (tool == "netsh") {
    if (contains(" show rule")) return rule ? CmdResult{0, ""} : CmdResult{1, "No rules match"};
    if (contains(" add rule")) {
      rule = true;
      return {0, "Ok."};
    }
    if (contains(" delete rule")) {
      // The flag is cleared and its old value decides the answer, so a second delete in a row
      // fails, as does one with no rule to delete.
      const bool had = std::exchange(rule, false);
      return had ? CmdResult{0, ""} : CmdResult{1, "No rules match"};
    }
    if (contains(" set rule")) return {rule ? 0 : 1, ""};
  }
  // The simulated system's own protection runs.
  if (tool == "sc") return {0, "SERVICE_NAME: MpsSvc\n        STATE              : 4  RUNNING\n"};
  if (tool == "schtasks") {
    if (has_arg(args, "/Create")) {
      task = true;
      return {0, ""};
    }
    if (has_arg(args, "/Delete")) return {std::exchange(task, false) ? 0 : 1, ""};
    if (has_arg(args, "/Query")) return {task ? 0 : 1, ""};
  }
  return {0, ""};
}

}  // namespace pl
