#include "pl_core/log_sink.h"

namespace pl {

std::string_view tag_name(Tag tag) {
  switch (tag) {
    case Tag::ok:
      return "ok";
    case Tag::err:
      return "err";
    case Tag::warn:
      return "warn";
    case Tag::dim:
      return "dim";
    case Tag::cmd:
      return "cmd";
    case Tag::none:
      break;
  }
  return {};
}

void progress(const LogSink& log, const std::string& msg, Tag tag) {
  log("\u3000" + msg, tag);
}

}  // namespace pl
