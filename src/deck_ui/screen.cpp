#include "deck_ui/geometry.h"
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

}  // namespace

void init_scaling(HWND root) {
  scale_from_dpi(screen_dpi(root));
}

Size screen_size() {
  return {::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
}

void center_window(Window& win, int w, int h) {
  const Size screen = screen_size();
  const Rect r = center_rect(w, h, screen.w, screen.h);
  win.place(r.x, r.y, r.w, r.h);
}

}  // namespace deck
