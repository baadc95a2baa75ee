#include "pl_core/enforcement/command.h"

#include "base/utf.h"

#include "pl_core/os/os.h"
#include "pl_core/text_codec.h"

namespace pl {

namespace {

// Console tools write in the OEM code page, which on a Western system takes every byte;
// the ANSI one is asked only where that refuses, and the last fallback takes any byte.
std::string decode_output(const std::string& bytes) {
  if (valid_utf8(bytes)) return bytes;
  if (auto oem = os::decode_oem(bytes)) return *std::move(oem);
  if (auto ansi = os::decode_ansi(bytes)) return *std::move(ansi);
  return latin1_to_utf8(bytes);
}

}  // namespace

CmdResult run_cmd(const std::vector<std::string>& args, int timeout) {
  if (args.empty()) return {-1, "沒有指定要執行的工具"};
  os::ProcessOutcome p = os::run_process(args, timeout);
  if (p.timed_out)
    return {-1, args.front() + " 超過 " + std::to_string(timeout) + " 秒沒有結束，已強制結束"};
  if (!p.finished) return {-1, "無法執行 " + args.front() + "：" + p.error};
  return {p.exit_code, std::string(base::trim_white_space(decode_output(p.out + p.err)))};
}

}  // namespace pl
