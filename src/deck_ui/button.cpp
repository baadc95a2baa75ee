#include "deck_ui/gdiplus_h.h"
#include "deck_ui/messages.h"

#include <oleacc.h>

#include <algorithm>

#include "deck_ui/controls.h"
#include "deck_ui/core/looks.h"
#include "deck_ui/draw.h"

namespace deck {

// ----- Btn -----

Btn::Btn(Container& parent, std::string text, std::function<void()> command, BtnStyle style)
    : Widget(&parent, style.bg),
      text_(std::move(text)),
      command_(std::move(command)),
      kind_(style.kind),
      width_(px(style.width)),
      height_(px(style.height)),
      radius_(px(style.radius)),
      font_size_(style.font_size) {
  // The press stays with the button: no notice of it goes to the parent.
  create(L"DeckButton", WS_TABSTOP, WS_EX_NOPARENTNOTIFY, nullptr, base::widen(text_));
  draw();
}

void Btn::draw() {
  ++draws_;
  redraw();
}

void Btn::set_text(std::string text, std::optional<int> width) {
  text_ = std::move(text);
  if (hwnd()) ::SetWindowTextW(hwnd(), base::widen(text_).c_str());
  if (width) {
    width_ = px(*width);
    request_layout();
  }
  draw();
}

void Btn::set_glow(std::optional<Color> color) {
  if (color == glow_) return;
  glow_ = color;
  draw();
}

void Btn::set_pressed(bool v) {
  if (v == pressed_) return;
  pressed_ = v;
  draw();
}

bool Btn::enabled() const {
  return hwnd() && ::IsWindowEnabled(hwnd());
}

bool Btn::focused() const {
  return hwnd() && ::GetFocus() == hwnd();
}

void Btn::set_enabled(bool v) {
  if (!hwnd() || v == enabled()) return;
  // A disabled window loses the focus: the window holds it meanwhile, where Tab still
  // works, and gives it back when the button is enabled again.
  if (!v && focused()) ::SetFocus(::GetAncestor(hwnd(), GA_ROOT));
  ::EnableWindow(hwnd(), v);
  if (Window* w = window(); v && w) w->give_focus_back(hwnd());
  // The pointer changes at once when it is over the button: a disabled window gets no
  // pointer messages, so the place is checked here. WM_ENABLE redraws it.
  POINT p{};
  RECT rc{};
  if (::GetCursorPos(&p) && ::GetWindowRect(hwnd(), &rc) && ::PtInRect(&rc, p))
    ::SetCursor(cursor());
}

HCURSOR Btn::cursor() const {
  return ::LoadCursorW(nullptr, enabled() ? IDC_HAND : IDC_ARROW);
}

void Btn::pointer(bool inside) {
  if (!enabled() || hover_ == inside) return;
  hover_ = inside;
  draw();
}

void Btn::press() {
  if (!enabled() || !command_) return;
  // A copy: the command may destroy this button (a rebuild of the window).
  const auto cmd = command_;
  cmd();
}

std::optional<AccessInfo> Btn::access() const {
  return AccessInfo{.role = ROLE_SYSTEM_PUSHBUTTON,
                    .name = base::widen(text_),
                    .state = pressed_ ? STATE_SYSTEM_PRESSED : 0,
                    .action = L"按下"};
}

LRESULT Btn::on_message(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_LBUTTONDOWN:
      // The focus follows the click, so no entry keeps it with its text selected.
      if (enabled()) ::SetFocus(hwnd());
      press();
      return 0;
    case WM_GETDLGCODE: {
      // Space and Enter press the button; without this the dialog manager would turn
      // Enter into the window's default command.
      const auto* m = reinterpret_cast<const MSG*>(lp);
      const bool ours =
          m && m->message == WM_KEYDOWN && (m->wParam == VK_SPACE || m->wParam == VK_RETURN);
      return DLGC_BUTTON | (ours ? DLGC_WANTMESSAGE : 0);
    }
    case WM_KEYDOWN:
      // A held key repeats; the button acts once, as on one click.
      if ((wp == VK_SPACE || wp == VK_RETURN) && !(lp & (1 << 30))) {
        press();
        return 0;
      }
      break;
    case DEFAULT_ACTION:
      press();
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE:
      draw();
      return 0;
    case WM_MOUSEMOVE:
      if (!tracking_) {
        TRACKMOUSEEVENT tme{sizeof tme, TME_LEAVE, hwnd(), 0};
        tracking_ = ::TrackMouseEvent(&tme) != FALSE;
        pointer(true);
      }
      return 0;
    case WM_MOUSELEAVE:
      tracking_ = false;
      pointer(false);
      return 0;
  }
  return Widget::on_message(msg, wp, lp);
}

void Btn::paint(Surface& s) {
  Widget::paint(s);
  HDC dc = s.dc();
  const bool on = enabled();
  const ButtonKind kind = pressed_ ? ButtonKind::primary : kind_;
  const BtnColors c = btn_colors(kind, on, hover_);
  const float thick = static_cast<float>(std::max(2, px(2)));
  // Everything the shapes depend on, in the colours as shown (high contrast included).
  const auto shown_or_none = [](std::optional<Color> c) { return c ? colorref(*c) : ~0u; };
  const std::optional<Color> ring =
      focused() ? std::optional(focus_ring(kind)) : std::optional<Color>();
  const Surface::Look look{
      colorref(bg()),         colorref(c.fill),       colorref(c.outline.value_or(c.fill)),
      shown_or_none(glow_),   shown_or_none(ring),    std::uint32_t(width_),
      std::uint32_t(height_), std::uint32_t(radius_), std::uint32_t(thick)};
  // The rings lie inside the outline, apart from the text, so all shapes go in one pass;
  // the focus ring sits inside the glow, so both show at once.
  s.smooth(look, [&](Gdiplus::Graphics& g) {
    round_rect(g, 1, 1, width_ - 1, height_ - 1, radius_, {c.fill, c.outline.value_or(c.fill), 1});
    if (glow_) round_rect(g, 2, 2, width_ - 2, height_ - 2, radius_, {std::nullopt, *glow_, thick});
    if (ring) {
      const double in = 2 + thick + 1;
      round_rect(g, in, in, width_ - in, height_ - in, std::max(1.0, radius_ - in + 2),
                 {std::nullopt, *ring, thick});
    }
  });
  Selected font(dc, font_handle(ui_font(font_size_, true)));
  ::SetTextColor(dc, colorref(c.text));
  ::SetBkMode(dc, TRANSPARENT);
  const std::wstring w = base::widen(text_);
  RECT rc{0, 0, width_, height_};
  ::DrawTextW(dc, w.c_str(), static_cast<int>(w.size()), &rc,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
}

// ----- Dot -----

Dot::Dot(Container& parent, std::optional<Color> bg)
    : Widget(&parent, bg), diameter_(px(12)), margin_(px(2)) {
  create(L"DeckDot", 0);
  set(DotState::unknown);
}

void Dot::set(DotState state) {
  state_ = state;
  redraw();
}

void Dot::paint(Surface& s) {
  Widget::paint(s);
  s.smooth([&](Gdiplus::Graphics& g) {
    Gdiplus::SolidBrush fill(gdip(dot_color(state_)));
    g.FillEllipse(&fill, margin_, margin_, diameter_ - 2 * margin_, diameter_ - 2 * margin_);
  });
}

}  // namespace deck
