// A stand-in system tool for the runner's tests. Its arguments are steps, run in order:
//   out TEXT | err TEXT     write TEXT (UTF-8) to standard output or error
//   bytes HEX               write raw bytes to standard output
//   flood N                 N bytes of 'e' to standard error, then N of 'o' to standard output
//   sleep MS PIDFILE        write the process id to PIDFILE, then sleep
//   args                    write every later argument as "[arg]" on a line, and stop
//   dacl                    write the access list of the standard output's pipe (SDDL)
//   exit CODE               end with CODE
// Anything else (as when planted under a system tool's name) leaves "ran.marker" beside
// the program file and ends with 99.
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>
#include <shellapi.h>

#include <string>

#include "base/utf.h"
#include "base/win32_handles.h"

namespace {

void write(HANDLE h, const std::string& bytes) {
  DWORD done = 0;
  for (std::size_t at = 0; at < bytes.size(); at += done)
    if (!::WriteFile(h, bytes.data() + at, DWORD(bytes.size() - at), &done, nullptr)) return;
}

std::string from_hex(const std::wstring& hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out += char(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// What another program would meet when it opened the pipe that the runner reads.
std::string pipe_dacl(HANDLE pipe) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (::GetSecurityInfo(pipe, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                        nullptr, nullptr, &sd) != ERROR_SUCCESS)
    return "GetSecurityInfo failed";
  base::UniqueLocal sd_owner(sd);
  wchar_t* text = nullptr;
  if (!::ConvertSecurityDescriptorToStringSecurityDescriptorW(
          sd, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr))
    return "ConvertSecurityDescriptorToStringSecurityDescriptorW failed";
  base::UniqueLocal text_owner(text);
  return base::narrow(text);
}

int leave_marker() {
  wchar_t path[MAX_PATH];
  const DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring marker(path, n);
  marker = marker.substr(0, marker.find_last_of(L'\\') + 1) + L"ran.marker";
  base::UniqueFile(
      ::CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  return 99;
}

}  // namespace

int main() {
  int argc = 0;
  base::UniqueLocal args(::CommandLineToArgvW(::GetCommandLineW(), &argc));
  auto** argv = static_cast<wchar_t**>(args.get());
  if (!argv) return 98;
  const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  const HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
  for (int i = 1; i < argc; ++i) {
    const std::wstring step = argv[i];
    const bool has_value = i + 1 < argc;
    if (step == L"out" && has_value) {
      write(out, base::narrow(argv[++i]));
    } else if (step == L"err" && has_value) {
      write(err, base::narrow(argv[++i]));
    } else if (step == L"bytes" && has_value) {
      write(out, from_hex(argv[++i]));
    } else if (step == L"flood" && has_value) {
      const std::size_t n = std::stoul(argv[++i]);
      write(err, std::string(n, 'e'));
      write(out, std::string(n, 'o'));
    } else if (step == L"sleep" && i + 2 < argc) {
      const DWORD ms = std::stoul(argv[++i]);
      base::UniqueFile f(
          ::CreateFileW(argv[++i], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
      write(f.get(), std::to_string(::GetCurrentProcessId()));
      f.reset();
      ::Sleep(ms);
    } else if (step == L"args") {
      while (++i < argc) {
        std::string line(1, '[');
        line += base::narrow(argv[i]);
        line += "]\n";
        write(out, line);
      }
    } else if (step == L"dacl") {
      write(out, pipe_dacl(out));
    } else if (step == L"exit" && has_value) {
      return std::stoi(argv[++i]);
    } else {
      return leave_marker();
    }
  }
  return 0;
}
