// A message box on the screen of the session at the computer, shown from the guard's
// session 0 through the terminal services.
#include <windows.h>

#include <wtsapi32.h>

#include "pl_core/os/os.h"
#include "pl_core/os/win32_util.h"

namespace pl::os {

namespace {

constexpr DWORD NO_CONSOLE_SESSION = 0xFFFFFFFF;

}  // namespace

Delivery message_console_user(std::string_view title, std::string_view text, int close_after_s) {
  const DWORD session = ::WTSGetActiveConsoleSessionId();
  if (session == NO_CONSOLE_SESSION) return {false, "沒有人登入"};
  std::wstring wide_title = widen(title), wide_text = widen(text);
  DWORD response = 0;
  // bWait FALSE: the call returns at once, so a box nobody answers never holds up a tick.
  if (::WTSSendMessageW(WTS_CURRENT_SERVER_HANDLE, session, wide_title.data(),
                        DWORD(wide_title.size() * sizeof(wchar_t)), wide_text.data(),
                        DWORD(wide_text.size() * sizeof(wchar_t)),
                        MB_OK | MB_ICONINFORMATION | MB_TOPMOST | MB_SETFOREGROUND,
                        DWORD(close_after_s), &response, FALSE))
    return {true, {}};
  const DWORD code = ::GetLastError();
  // Wine refuses without an error code; its text would read "completed successfully".
  if (code == ERROR_SUCCESS) return {false, "系統沒有說明原因 (WTSSendMessageW, 0)"};
  return {false, SystemError("WTSSendMessageW", code).what()};
}

}  // namespace pl::os
