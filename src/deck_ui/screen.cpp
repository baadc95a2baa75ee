#include "deck_ui/screen.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "base/utf.h"
#include "deck_ui/core/geometry.h"
#include "deck_ui/handles.h"

namespace deck {

namespace {

// A function of user32 that Windows 10 1607 and later have, which know the density of
// each window's screen; none on older ones.
template <typename Fn>
Fn since_1607(const char* name) {
  return reinterpret_cast<Fn>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), name)));
}

// Pixels per inch of the window's own screen; 0 when Windows cannot say.
UINT window_dpi(HWND hwnd) {
  const auto for_window = since_1607<UINT(WINAPI*)(HWND)>("GetDpiForWindow");
  return for_window && hwnd ? for_window(hwnd) : 0;
}

// The size of the primary screen in pixels.
Size screen_size() {
  return {::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
}

// The whole monitor of the window, or only the part the taskbar leaves free; the primary
// screen when Windows cannot say.
Rect monitor_rect(HWND hwnd, bool work) {
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  if (!::GetMonitorInfoW(::MonitorFromWindow(hwnd, MONITOR_DEFAULTTOPRIMARY), &mi)) {
    const Size screen = screen_size();
    return {0, 0, screen.w, screen.h};
  }
  const RECT& r = work ? mi.rcWork : mi.rcMonitor;
  return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

}  // namespace

std::optional<double> screen_dpi(HWND hwnd) {
  if (const UINT dpi = window_dpi(hwnd)) return dpi;
  WindowDc dc(hwnd);
  if (!dc.get()) return std::nullopt;
  const int dpi = ::GetDeviceCaps(dc.get(), LOGPIXELSY);
  if (dpi <= 0) return std::nullopt;
  return dpi;
}

Size outer_size(HWND hwnd, Size client) {
  RECT rc{0, 0, client.w, client.h};
  const auto style = static_cast<DWORD>(::GetWindowLongPtrW(hwnd, GWL_STYLE));
  const auto ex_style = static_cast<DWORD>(::GetWindowLongPtrW(hwnd, GWL_EXSTYLE));
  const auto for_dpi =
      since_1607<BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT)>("AdjustWindowRectExForDpi");
  const UINT dpi = window_dpi(hwnd);
  if (!for_dpi || !dpi || !for_dpi(&rc, style, FALSE, ex_style, dpi))
    ::AdjustWindowRectEx(&rc, style, FALSE, ex_style);
  return {rc.right - rc.left, rc.bottom - rc.top};
}

Rect screen_area(HWND hwnd) {
  return monitor_rect(hwnd, false);
}

Rect work_area(HWND hwnd) {
  return monitor_rect(hwnd, true);
}

namespace {

struct Search {
  std::wstring title;
  HWND found = nullptr;
};

BOOL CALLBACK visit(HWND hwnd, LPARAM lp) {
  Search& s = *reinterpret_cast<Search*>(lp);
  DWORD pid = 0;
  ::GetWindowThreadProcessId(hwnd, &pid);
  if (pid == ::GetCurrentProcessId() || !::IsWindowVisible(hwnd)) return TRUE;
  wchar_t name[32];
  if (!::GetClassNameW(hwnd, name, int(std::size(name))) ||
      std::wstring_view(name) != L"DeckWindow")
    return TRUE;
  wchar_t title[256];
  const int n = ::GetWindowTextW(hwnd, title, int(std::size(title)));
  if (!std::wstring_view(title, size_t(std::max(n, 0))).starts_with(s.title)) return TRUE;
  s.found = hwnd;
  return FALSE;
}

}  // namespace

bool raise_other_instance(std::string_view title) {
  Search s{base::widen(title)};
  ::EnumWindows(visit, reinterpret_cast<LPARAM>(&s));
  if (!s.found) return false;
  if (::IsIconic(s.found)) ::ShowWindow(s.found, SW_RESTORE);
  // Started by the parent a moment ago, this process may hand the foreground on.
  ::SetForegroundWindow(s.found);
  return true;
}

}  // namespace deck
