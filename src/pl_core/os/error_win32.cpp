// Error codes of Win32 and their descriptions.
#include "pl_core/os/os.h"
#include "pl_core/os/win32_util.h"

namespace pl::os {

std::string error_description(std::uint32_t code) {
  wchar_t* text = nullptr;
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  UniqueLocal owner(text);
  std::wstring msg(text ? text : L"", text ? n : 0);
  while (!msg.empty() && (msg.back() == L'\r' || msg.back() == L'\n' || msg.back() == L' '))
    msg.pop_back();
  return narrow(msg);
}

Failure failure_kind(std::uint32_t code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return Failure::missing;
    // A reader without delete sharing (a virus scanner, the C run-time) makes a replace
    // answer "access denied" until it lets go.
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
      return Failure::busy;
    default:
      return Failure::other;
  }
}

SystemError last_error(std::string call) {
  return SystemError(std::move(call), ::GetLastError());
}

}  // namespace pl::os
