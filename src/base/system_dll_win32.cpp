#include "base/system_dll.h"

#include <delayimp.h>

#include <string>

#include "base/utf.h"

namespace base {

namespace {

// A guard running as SYSTEM has no desktop anyone sees: a message box there would only
// keep it from ending.
bool on_visible_desktop() {
  USEROBJECTFLAGS flags{};
  return ::GetUserObjectInformationW(::GetProcessWindowStation(), UOI_FLAGS, &flags, sizeof flags,
                                     nullptr) &&
         (flags.dwFlags & WSF_VISIBLE) != 0;
}

// Titled like the loader's own message, with the program file's name.
std::wstring program_name() {
  wchar_t path[MAX_PATH] = L"";
  ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  const std::wstring full = path;
  return full.substr(full.find_last_of(L'\\') + 1);
}

// The exit code is the system's error code, which the scheduler records as the last result.
[[noreturn]] void cannot_go_on(const std::string& message, DWORD code) {
  const std::wstring text = widen(message);
  if (on_visible_desktop()) {
    ::MessageBoxW(nullptr, text.c_str(), program_name().c_str(), MB_ICONERROR | MB_OK);
  }
  ::ExitProcess(code);
}

FARPROC WINAPI before_load(unsigned note, PDelayLoadInfo info) {
  if (note != dliNotePreLoadLibrary) return nullptr;
  return reinterpret_cast<FARPROC>(system_dll(info->szDll));
}

// Only a missing function comes here: a DLL that did not load has ended the program.
FARPROC WINAPI on_failure(unsigned note, PDelayLoadInfo info) {
  if (note != dliFailGetProc) return nullptr;
  std::string message = "系統資料夾的 ";
  message += info->szDll;
  message += " 裡沒有 ";
  if (info->dlp.fImportByName) {
    message += info->dlp.szProcName;
  } else {
    message += '#';
    message += std::to_string(info->dlp.dwOrdinal);
  }
  message += "（錯誤 " + std::to_string(ERROR_PROC_NOT_FOUND) +
             "）：這個程式需要更新過的 Windows 10 或 11，無法繼續執行。";
  cannot_go_on(message, ERROR_PROC_NOT_FOUND);
}

}  // namespace

HMODULE system_dll(const char* name) {
  HMODULE dll = ::LoadLibraryExA(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!dll) {
    const DWORD code = ::GetLastError();
    cannot_go_on("無法從系統資料夾載入 " + std::string(name) + "（錯誤 " + std::to_string(code) +
                     "）：程式無法繼續執行。",
                 code);
  }
  return dll;
}

}  // namespace base

// The delay-load helper of the run-time asks these first (their names are its interface).
// Initialised statically, they hold from the process's first instruction, before any static
// initialiser could call into a delay-loaded DLL.
decltype(__pfnDliNotifyHook2) __pfnDliNotifyHook2 = base::before_load;
decltype(__pfnDliFailureHook2) __pfnDliFailureHook2 = base::on_failure;
