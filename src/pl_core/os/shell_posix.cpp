// POSIX stand-in: root counts as administrator; there is no elevation prompt.
#include <unistd.h>

#include <fstream>

#include "pl_core/os/os.h"

namespace pl::os {

bool is_admin() {
  return ::geteuid() == 0;
}

bool run_elevated(const std::filesystem::path&, const std::string&, const std::filesystem::path&) {
  return false;
}

std::vector<std::string> process_args() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::vector<std::string> out;
  for (std::string arg; std::getline(in, arg, '\0');) out.push_back(arg);
  if (!out.empty()) out.erase(out.begin());
  return out;
}

}  // namespace pl::os
