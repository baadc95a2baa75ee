// Sessions as the terminal services report them, who is signed in to them, and message
// boxes on their screens, shown from the guard's session 0.
#include <windows.h>

#include <wtsapi32.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "pl_core/message_sessions.h"
#include "pl_core/os/accounts_win32.h"
#include "pl_core/os/os.h"
#include "pl_core/os/win32_util.h"

namespace pl::os {

namespace {

constexpr DWORD NO_CONSOLE_SESSION = 0xFFFFFFFF;

// The extended session record of wtsapi32.h (Windows 7 and later), which MinGW's header
// lacks: only level 1 exists.
constexpr auto SESSION_INFO_EX = static_cast<WTS_INFO_CLASS>(25);  // WTSSessionInfoEx
constexpr LONG SESSION_UNLOCKED = 1;                               // WTS_SESSIONSTATE_UNLOCK
struct SessionInfoEx1 {
  ULONG session_id;
  WTS_CONNECTSTATE_CLASS state;
  LONG flags;
  WCHAR win_station[32 + 1];
  WCHAR user[20 + 1];
  WCHAR domain[17 + 1];
  LARGE_INTEGER logon, connect, disconnect, last_input, current;
  DWORD in_bytes, out_bytes, in_frames, out_frames, in_compressed, out_compressed;
};
struct SessionInfoEx {
  DWORD level;
  SessionInfoEx1 level1;
};

// A session's state, user and lock by one query; nullopt when the query fails (Wine
// answers no session's).
std::optional<SessionInfoEx1> session_info(DWORD session) {
  SessionInfoEx* info = nullptr;
  DWORD bytes = 0;
  if (!::WTSQuerySessionInformationW(WTS_CURRENT_SERVER_HANDLE, session, SESSION_INFO_EX,
                                     reinterpret_cast<LPWSTR*>(&info), &bytes))
    return std::nullopt;
  const std::unique_ptr<SessionInfoEx, decltype(&::WTSFreeMemory)> owned(info, ::WTSFreeMemory);
  if (bytes < sizeof(SessionInfoEx) || info->level != 1) return std::nullopt;
  return info->level1;
}

// Whether the session is active and unlocked; nullopt when that cannot be read.
std::optional<bool> session_in_use(DWORD session) {
  const std::optional<SessionInfoEx1> l = session_info(session);
  if (!l) return std::nullopt;
  return l->state == WTSActive && l->user[0] != L'\0' && l->flags == SESSION_UNLOCKED;
}

SessionState state_of(WTS_CONNECTSTATE_CLASS state) {
  if (state == WTSActive) return SessionState::active;
  if (state == WTSDisconnected) return SessionState::disconnected;
  return SessionState::other;
}

// One text about a session; nullopt when it cannot be read.
std::optional<std::wstring> session_text(DWORD session, WTS_INFO_CLASS what) {
  LPWSTR text = nullptr;
  DWORD bytes = 0;
  if (!::WTSQuerySessionInformationW(WTS_CURRENT_SERVER_HANDLE, session, what, &text, &bytes))
    return std::nullopt;
  const std::unique_ptr<WCHAR, decltype(&::WTSFreeMemory)> owned(text, ::WTSFreeMemory);
  return std::wstring(text);
}

// The session's user by its token, which only SYSTEM may ask for; nullopt when refused.
std::optional<std::string> token_user(DWORD session) {
  HANDLE raw = nullptr;
  if (!::WTSQueryUserToken(session, &raw)) return std::nullopt;
  const UniqueHandle token(raw);
  alignas(TOKEN_USER) BYTE buf[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
  DWORD size = 0;
  if (!::GetTokenInformation(token.get(), TokenUser, buf, sizeof buf, &size)) return std::nullopt;
  return sid_text(reinterpret_cast<TOKEN_USER*>(buf)->User.Sid);
}

// Who is signed in to the session: by the token as SYSTEM, otherwise (the panel) by the
// user and domain it names. Left unidentified when neither tells.
void identify(SessionRow& row, const std::optional<std::wstring>& user) {
  try {
    row.sid = token_user(row.id);
    if (!row.sid && user)
      if (const std::optional<std::wstring> domain = session_text(row.id, WTSDomainName))
        row.sid = user_sid(*domain + L"\\" + *user);
    if (row.sid) row.name = shown_name(*row.sid);
  } catch (const SystemError&) {
    row.sid.reset();
  }
}

// The state the enumeration gave, if any, unless the query says more.
SessionRow session_row(DWORD id, bool console, SessionState listed) {
  SessionRow row{.id = id, .state = listed, .user = std::nullopt, .console = console};
  if (const std::optional<SessionInfoEx1> l = session_info(id)) {
    row.state = state_of(l->state);
    row.locked = l->flags != SESSION_UNLOCKED;
  }
  // Asked by itself: Wine answers the user but no session's extended record.
  const std::optional<std::wstring> user = session_text(id, WTSUserName);
  if (user) row.user = narrow(*user);
  if (!user || !user->empty()) identify(row, user);
  return row;
}

// The sessions as read, and how many the enumeration listed (nullopt: it failed).
struct SessionTable {
  std::vector<SessionRow> rows;
  std::optional<DWORD> listed;
};

// The console session by query, since an enumeration may find none (Wine's does not), and
// every other session by enumeration.
SessionTable session_table() {
  SessionTable table;
  const DWORD console = ::WTSGetActiveConsoleSessionId();
  if (console != NO_CONSOLE_SESSION)
    table.rows.push_back(session_row(console, true, SessionState::unknown));
  WTS_SESSION_INFOW* sessions = nullptr;
  DWORD count = 0;
  if (!::WTSEnumerateSessionsW(WTS_CURRENT_SERVER_HANDLE, 0, 1, &sessions, &count)) return table;
  const std::unique_ptr<WTS_SESSION_INFOW, decltype(&::WTSFreeMemory)> owned(sessions,
                                                                             ::WTSFreeMemory);
  table.listed = count;
  for (DWORD i = 0; i < count; ++i) {
    if (sessions[i].SessionId != console)
      table.rows.push_back(session_row(sessions[i].SessionId, false, state_of(sessions[i].State)));
  }
  return table;
}

Delivery send_message(DWORD session, std::wstring& title, std::wstring& text, int close_after_s) {
  DWORD response = 0;
  // bWait FALSE: the call returns at once, so a box nobody answers never holds up a tick.
  if (::WTSSendMessageW(WTS_CURRENT_SERVER_HANDLE, session, title.data(),
                        DWORD(title.size() * sizeof(wchar_t)), text.data(),
                        DWORD(text.size() * sizeof(wchar_t)),
                        MB_OK | MB_ICONINFORMATION | MB_TOPMOST | MB_SETFOREGROUND,
                        DWORD(close_after_s), &response, FALSE))
    return {true, {}};
  const DWORD code = ::GetLastError();
  // Wine refuses without an error code; its text would read "completed successfully".
  if (code == ERROR_SUCCESS) return {false, "系統沒有說明原因 (WTSSendMessageW, 0)"};
  return {false, SystemError("WTSSendMessageW", code).what()};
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

Delivery message_signed_in_users(std::string_view title, const TextFor& text_for,
                                 int close_after_s) {
  const std::vector<SessionRow> rows = session_table().rows;
  const MessageTargets targets = message_targets(rows);
  if (targets.sessions.empty()) return {false, targets.none};
  std::wstring wide_title = widen(title);
  // Delivered when one screen shows it; otherwise the first refusal says why.
  bool delivered = false;
  std::string failure;
  for (const std::uint32_t session : targets.sessions) {
    const auto row = std::ranges::find(rows, session, &SessionRow::id);
    std::wstring text = widen(text_for(row->sid.value_or("")));
    Delivery sent = send_message(session, wide_title, text, close_after_s);
    delivered = delivered || sent.delivered;
    if (!sent.delivered && failure.empty()) failure = std::move(sent.failure);
  }
  if (delivered) return {true, {}};
  return {false, failure};
}

std::optional<std::vector<SessionUser>> signed_in_users() {
  const SessionTable table = session_table();
  if (!table.listed) return std::nullopt;
  return session_users(table.rows, *table.listed > 0);
}

void sign_out(std::uint32_t session) {
  if (!::WTSLogoffSession(WTS_CURRENT_SERVER_HANDLE, session, FALSE))
    throw last_error("WTSLogoffSession");
}

}  // namespace pl::os
