#include "deck_ui/contrast.h"

#include <optional>

namespace deck {

namespace {

std::optional<bool>& drawn_high_contrast() {
  static std::optional<bool> on;
  return on;
}

}  // namespace

bool high_contrast() {
  auto& on = drawn_high_contrast();
  if (!on) on = system_high_contrast();
  return *on;
}

void set_high_contrast(bool on) {
  drawn_high_contrast() = on;
}

bool system_high_contrast() {
  HIGHCONTRASTW hc{};
  hc.cbSize = sizeof hc;
  return ::SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof hc, &hc, 0) &&
         (hc.dwFlags & HCF_HIGHCONTRASTON);
}

int system_colour(Color c) {
  // Surfaces, then what is drawn on them; ON_GOLD is BG, text on the highlight.
  if (c == BG || c == LOG_BG) return COLOR_WINDOW;
  if (c == CARD || c == CARD_HI || c == TROUGH) return COLOR_BTNFACE;
  if (c == LINE) return COLOR_BTNTEXT;
  if (c == GOLD) return COLOR_HIGHLIGHT;
  if (c == GOLD_HI) return COLOR_HOTLIGHT;
  if (c == GOLD_DIM || c == TEXT_FAINT) return COLOR_GRAYTEXT;
  if (c == TEXT || c == TEXT_DIM || c == GREEN || c == GREEN_HI || c == RED || c == WARN ||
      c == ERR)
    return COLOR_WINDOWTEXT;
  return -1;
}

Color shown(Color c) {
  if (!high_contrast()) return c;
  const int index = system_colour(c);
  if (index < 0) return c;
  const COLORREF sys = ::GetSysColor(index);
  return {GetRValue(sys), GetGValue(sys), GetBValue(sys)};
}

void repaint_in_new_colours(HWND root) {
  ::EnumChildWindows(
      root,
      [](HWND child, LPARAM) {
        ::SendMessageW(child, WM_SYSCOLORCHANGE, 0, 0);
        return TRUE;
      },
      0);
  ::RedrawWindow(root, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void follow_system_colours(HWND root) {
  set_high_contrast(system_high_contrast());
  repaint_in_new_colours(root);
}

}  // namespace deck
