// Administrator test, elevated relaunch, the process's own arguments and the machine's
// program-data folder.
#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>

#include "pl_core/os/os.h"
#include "pl_core/os/win32_util.h"

namespace pl::os {

bool is_admin() {
  // IsUserAnAdmin lives in shell32; reach it at run time so a missing export is "no".
  HMODULE shell = ::GetModuleHandleW(L"shell32.dll");
  if (!shell) shell = ::LoadLibraryExW(L"shell32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!shell) return false;
  using Fn = BOOL(WINAPI*)();
  auto fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(shell, "IsUserAnAdmin")));
  return fn && fn() != 0;
}

bool run_elevated(const std::filesystem::path& exe, const std::string& params,
                  const std::filesystem::path& workdir) {
  const std::wstring wparams = widen(params);
  const auto rc = reinterpret_cast<INT_PTR>(::ShellExecuteW(
      nullptr, L"runas", exe.c_str(), wparams.c_str(), workdir.c_str(), SW_SHOWNORMAL));
  return rc > 32;
}

std::vector<std::string> process_args() {
  int argc = 0;
  UniqueLocal mem;
  LPWSTR* argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  mem.reset(reinterpret_cast<HLOCAL>(argv));
  std::vector<std::string> out;
  for (int i = 1; argv && i < argc; ++i) out.push_back(narrow(argv[i]));
  return out;
}

std::filesystem::path machine_program_data() {
  PWSTR path = nullptr;
  const HRESULT hr = ::SHGetKnownFolderPath(FOLDERID_ProgramData, 0, nullptr, &path);
  const std::filesystem::path out = SUCCEEDED(hr) && path ? path : L"";
  ::CoTaskMemFree(path);
  return out;
}

}  // namespace pl::os
