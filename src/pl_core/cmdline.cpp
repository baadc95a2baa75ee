#include "pl_core/cmdline.h"

namespace pl {

namespace {

bool needs_quotes(const std::string& arg) {
  return arg.empty() || arg.find_first_of(" \t") != std::string::npos;
}

void append_argument(std::string& line, const std::string& arg) {
  const bool quoted = needs_quotes(arg);
  if (quoted) line += '"';
  std::size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count only in front of a quote: there they are doubled, and one
    // more escapes the quote itself.
    line.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    line += c;
    backslashes = 0;
  }
  // The closing quote would otherwise be escaped by the argument's own backslashes.
  line.append(quoted ? 2 * backslashes : backslashes, '\\');
  if (quoted) line += '"';
}

}  // namespace

std::string join_command_line(const std::vector<std::string>& args) {
  std::string line;
  for (const std::string& arg : args) {
    if (&arg != &args.front()) line += ' ';
    append_argument(line, arg);
  }
  return line;
}

}  // namespace pl
