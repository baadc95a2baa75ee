// Simulated sc: "query" of the firewall service, running or stopped as the simulated
// system's state says.
#include "sim_state.h"

namespace {

using sim::Reply;
using sim::State;

Reply query_firewall(const State& state) {
  const bool up = state.firewall_running;
  std::string out = "\r\nSERVICE_NAME: MpsSvc \r\n";
  out += "        TYPE               : 20  WIN32_SHARE_PROCESS  \r\n";
  if (up) {
    out += "        STATE              : 4  RUNNING \r\n";
    out += "                                (STOPPABLE, NOT_PAUSABLE, ACCEPTS_SHUTDOWN)\r\n";
    out += "        WIN32_EXIT_CODE    : 0  (0x0)\r\n";
  } else {
    out += "        STATE              : 1  STOPPED \r\n";
    out += "        WIN32_EXIT_CODE    : 1077  (0x435)\r\n";
  }
  out += "        SERVICE_EXIT_CODE  : 0  (0x0)\r\n";
  out += "        CHECKPOINT         : 0x0\r\n";
  out += "        WAIT_HINT          : 0x0\r\n";
  return {0, out};
}

Reply handle(State& state, const std::vector<std::string>& args) {
  if (args.size() != 2 || !sim::iequals(args[0], "query")) {
    return {1, "DESCRIPTION:\r\n        SC is a command line program used for communicating "
               "with the\r\n        Service Control Manager and services.\r\n"};
  }
  if (!sim::iequals(args[1], "MpsSvc")) {
    return {1060, "[SC] EnumQueryServicesStatus:OpenService FAILED 1060:\r\n\r\n"
                  "The specified service does not exist as an installed service.\r\n\r\n"};
  }
  return query_firewall(state);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::vector<std::string> args = sim::utf8_args(argc, argv);
  return sim::serve("sc", args.empty() ? "" : sim::lower(args[0]), args, handle);
}
