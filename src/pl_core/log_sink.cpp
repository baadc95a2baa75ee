#include "pl_core/log_sink.h"

namespace pl {

void progress(const LogSink& log, const std::string& msg, Tag tag) {
  log("\u3000" + msg, tag);
}

}  // namespace pl
