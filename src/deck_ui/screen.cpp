#include "deck_ui/screen.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "base/utf.h"
#include "deck_ui/core/geometry.h"
#include "deck_ui/handles.h"
#include "deck_ui/widgets.h"

namespace deck {

namespace {

// Pixels per inch of the window's screen; nullopt when Windows cannot say.
std::optional<double> screen_dpi(HWND hwnd) {
  // Windows 10 1607 and later know the density of each window's screen.
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  const auto for_window = reinterpret_cast<GetDpiForWindowFn>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (for_window && hwnd) {
    if (const UINT dpi = for_window(hwnd)) return dpi;
  }
  WindowDc dc(hwnd);
  if (!dc.get()) return std::nullopt;
  const int dpi = ::GetDeviceCaps(dc.get(), LOGPIXELSY);
  if (dpi <= 0) return std::nullopt;
  return dpi;
}

// The size of the primary screen in pixels.
Size screen_size() {
  return {::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
}

}  // namespace

void init_scaling(HWND root) {
  scale_from_dpi(screen_dpi(root));
}

Rect work_area(HWND hwnd) {
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  if (!::GetMonitorInfoW(::MonitorFromWindow(hwnd, MONITOR_DEFAULTTOPRIMARY), &mi)) {
    const Size screen = screen_size();
    return {0, 0, screen.w, screen.h};
  }
  const RECT& r = mi.rcWork;
  return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

void center_window(Window& win, int w, int h) {
  const Rect work = work_area(win.hwnd());
  const Rect r = center_rect(w, h, work.w, work.h);
  win.place(work.x + r.x, work.y + r.y, r.w, r.h);
}

void fit_to_content(Window& win, Size least) {
  HWND hwnd = win.hwnd();
  if (!hwnd || ::IsZoomed(hwnd)) return;
  RECT outer{}, client{};
  ::GetWindowRect(hwnd, &outer);
  ::GetClientRect(hwnd, &client);
  const Size want = win.measure();
  const Rect r = fitted_within(
      {outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top},
      want.w - client.right, want.h - client.bottom, work_area(hwnd), least.w, least.h);
  ::SetWindowPos(hwnd, nullptr, r.x, r.y, r.w, r.h, SWP_NOZORDER | SWP_NOACTIVATE);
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
