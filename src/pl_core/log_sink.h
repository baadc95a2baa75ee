// Progress lines of long operations, each with the tag that colours it in the output box.
#pragma once

#include <functional>
#include <string>

namespace pl {

enum class Tag { none, ok, err, warn, dim, cmd };
using LogSink = std::function<void(const std::string& msg, Tag tag)>;

// A progress line of a long operation: indented by an ideographic space, so that it sits
// under the caller's heading line.
void progress(const LogSink& log, const std::string& msg, Tag tag);

}  // namespace pl
