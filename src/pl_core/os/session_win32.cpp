// A message box on the screen of the session at the computer, shown from the guard's
// session 0 through the terminal services.
#include <windows.h>

#include <wtsapi32.h>

#include <memory>
#include <optional>

#include "pl_core/os/os.h"
#include "pl_core/os/win32_util.h"

namespace pl::os {

namespace {

constexpr DWORD NO_CONSOLE_SESSION = 0xFFFFFFFF;

// The extended session record of wtsapi32.h (Windows 7 and later), which MinGW's header
// lacks: only level 1 exists.
constexpr auto SESSION_INFO_EX = static_cast<WTS_INFO_CLASS>(25);  // WTSSessionInfoEx
constexpr LONG SESSION_UNLOCKED = 1;                               // WTS_SESSIONSTATE_UNLOCK
struct SessionInfoEx {
  DWORD level;
  struct {
    ULONG session_id;
    WTS_CONNECTSTATE_CLASS state;
    LONG flags;
    WCHAR win_station[32 + 1];
    WCHAR user[20 + 1];
    WCHAR domain[17 + 1];
    LARGE_INTEGER logon, connect, disconnect, last_input, current;
    DWORD in_bytes, out_bytes, in_frames, out_frames, in_compressed, out_compressed;
  } level1;
};

// Whether the session is active and unlocked, by one query of its state; nullopt when the
// query fails (Wine answers no session's state).
std::optional<bool> session_in_use(DWORD session) {
  SessionInfoEx* info = nullptr;
  DWORD bytes = 0;
  if (!::WTSQuerySessionInformationW(WTS_CURRENT_SERVER_HANDLE, session, SESSION_INFO_EX,
                                     reinterpret_cast<LPWSTR*>(&info), &bytes))
    return std::nullopt;
  const std::unique_ptr<SessionInfoEx, decltype(&::WTSFreeMemory)> owned(info, ::WTSFreeMemory);
  if (bytes < sizeof(SessionInfoEx) || info->level != 1) return std::nullopt;
  const auto& l = info->level1;
  return l.state == WTSActive && l.user[0] != L'\0' && l.flags == SESSION_UNLOCKED;
}

}  // namespace

bool someone_at_computer() {
  const DWORD console = ::WTSGetActiveConsoleSessionId();
  if (console != NO_CONSOLE_SESSION && session_in_use(console).value_or(true)) return true;
  // Remote sessions: an enumeration that finds none proves nothing, so only a session it
  // finds and reads as idle or locked counts as nobody there.
  WTS_SESSION_INFOW* sessions = nullptr;
  DWORD count = 0;
  if (!::WTSEnumerateSessionsW(WTS_CURRENT_SERVER_HANDLE, 0, 1, &sessions, &count)) return true;
  const std::unique_ptr<WTS_SESSION_INFOW, decltype(&::WTSFreeMemory)> owned(sessions,
                                                                             ::WTSFreeMemory);
  for (DWORD i = 0; i < count; ++i) {
    const DWORD id = sessions[i].SessionId;
    if (id == console || id == 0 || sessions[i].State != WTSActive) continue;
    if (session_in_use(id).value_or(true)) return true;
  }
  return console == NO_CONSOLE_SESSION && count == 0;
}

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
