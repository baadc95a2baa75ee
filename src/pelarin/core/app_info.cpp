#include "pelarin/core/app_info.h"

#include <algorithm>
#include <cstdio>

#include "pl_core/cmdline.h"
#include "pl_core/os/os.h"

namespace pelarin {

bool has_switch(const std::vector<std::string>& args, std::string_view sw) {
  return std::find(args.begin(), args.end(), sw) != args.end();
}

std::string relaunch_params(const std::vector<std::string>& args) {
  std::vector<std::string> kept;
  for (const std::string& a : args)
    if (a != ELEVATE_SENTINEL) kept.push_back(a);
  kept.emplace_back(ELEVATE_SENTINEL);
  return pl::join_command_line(kept);
}

std::string _build_suffix(std::optional<std::time_t> mtime) {
  if (!mtime) return {};
  const std::tm t = pl::os::local_tm(*mtime);
  char date[32];
  std::snprintf(date, sizeof date, "%d-%d-%d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
  return std::string("\u3000更新:") + date;
}

}  // namespace pelarin
