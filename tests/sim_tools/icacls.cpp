// Simulated icacls: answers as the real tool does for a path that exists or not; the
// calls log keeps the arguments, and no access right is changed.
#include "sim_state.h"

namespace {

using sim::Reply;

Reply handle(sim::State&, const std::vector<std::string>& args) {
  if (args.size() < 2) return {87, "Invalid parameter \"\"\r\n"};
  const DWORD attrs = ::GetFileAttributesW(sim::widen(args[0]).c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) {
    return {2, args[0] + ": The system cannot find the file specified.\r\n"
                         "Successfully processed 0 files; Failed processing 1 files\r\n"};
  }
  return {0, "processed file: " + args[0] +
                 "\r\nSuccessfully processed 1 files; Failed processing 0 files\r\n"};
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  return sim::serve("icacls", "", sim::utf8_args(argc, argv), handle);
}
