// What a job's last line says, judged by the lines its steps wrote: a success line only
// after success.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "pl_core/log_sink.h"

namespace pelarin {

// The steps of a job that failed, as their lines read without the mark: a step that
// fails writes a progress line marked ✘ or ⚠.
class StepFailures {
 public:
  // Passes every line on to `log` and notes the failed steps' lines.
  pl::LogSink watch(pl::LogSink log);
  const std::vector<std::string>& lines() const { return *failed_; }

 private:
  std::shared_ptr<std::vector<std::string>> failed_ = std::make_shared<std::vector<std::string>>();
};

// Complete removal's last line: empty when every step succeeded, otherwise "⚠ 沒有完全移除："
// with what is left and what to do.
std::string removal_shortfall(const std::vector<std::string>& failed);
// Enabling's line after its verdict: empty when every side step succeeded, otherwise what
// is missing and how to try again.
std::string enabling_shortfall(const std::vector<std::string>& failed);

}  // namespace pelarin
