#include "deck_ui/placement.h"

#include "deck_ui/core/geometry.h"
#include "deck_ui/screen.h"

namespace deck {

void center_window(Window& win, int w, int h) {
  const ScaleScope scaled(win.screen());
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

}  // namespace deck
