#include "deck_ui/gdiplus_h.h"

#include <algorithm>

#include "deck_ui/draw.h"
#include "deck_ui/looks.h"
#include "deck_ui/widgets.h"

namespace deck {

// ----- Btn -----

Btn::Btn(Container& parent, std::string text, std::function<void()> command, BtnStyle style)
    : Widget(&parent, style.bg),
      _text(std::move(text)),
      _cmd(std::move(command)),
      _kind(std::move(style.kind)),
      _cw(px(style.width)),
      _ch(px(style.height)),
      _r(px(style.radius)),
      _font_size(style.font_size) {
  // The press stays with the button: no notice of it goes to the parent.
  create(L"DeckButton", 0, WS_EX_NOPARENTNOTIFY, nullptr, widen(_text));
  _draw();
}

void Btn::_draw() {
  ++draws_;
  redraw();
}

void Btn::set_text(std::string text, std::optional<int> width) {
  _text = std::move(text);
  if (hwnd()) ::SetWindowTextW(hwnd(), widen(_text).c_str());
  if (width) {
    _cw = px(*width);
    request_layout();
  }
  _draw();
}

void Btn::set_glow(std::optional<Color> color) {
  if (color == _glow) return;
  _glow = color;
  _draw();
}

void Btn::set_enabled(bool v) {
  _enabled = v;
  // The pointer changes at once when it is over the button.
  POINT p{};
  if (hwnd() && ::GetCursorPos(&p) && ::WindowFromPoint(p) == hwnd()) ::SetCursor(cursor());
  _draw();
}

HCURSOR Btn::cursor() const {
  return ::LoadCursorW(nullptr, _enabled ? IDC_HAND : IDC_ARROW);
}

void Btn::pointer(bool inside) {
  if (!_enabled || _hover == inside) return;
  _hover = inside;
  _draw();
}

LRESULT Btn::on_message(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_LBUTTONDOWN:
      if (_enabled && _cmd) {
        // A copy: the command may destroy this button (a rebuild of the window).
        const auto cmd = _cmd;
        cmd();
      }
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
  const BtnColors c = btn_colors(_kind, _enabled, _hover);
  // The ring lies inside the outline, apart from the text, so both shapes go in one pass.
  s.smooth([&](Gdiplus::Graphics& g) {
    round_rect(g, 1, 1, _cw - 1, _ch - 1, _r, {c.fill, c.outline.value_or(c.fill), 1});
    if (_glow) {
      round_rect(g, 2, 2, _cw - 2, _ch - 2, _r,
                 {std::nullopt, *_glow, static_cast<float>(std::max(2, px(2)))});
    }
  });
  Selected font(dc, font_handle(f(_font_size, true)));
  ::SetTextColor(dc, colorref(c.text));
  ::SetBkMode(dc, TRANSPARENT);
  const std::wstring w = widen(_text);
  RECT rc{0, 0, _cw, _ch};
  ::DrawTextW(dc, w.c_str(), static_cast<int>(w.size()), &rc,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
}

// ----- Dot -----

Dot::Dot(Container& parent, std::optional<Color> bg) : Widget(&parent, bg), _d(px(12)), _p(px(2)) {
  create(L"DeckDot", 0);
  set("unknown");
}

void Dot::set(std::string state) {
  _state = std::move(state);
  redraw();
}

void Dot::paint(Surface& s) {
  Widget::paint(s);
  const Color c = dot_color(_state);
  s.smooth([&](Gdiplus::Graphics& g) {
    Gdiplus::SolidBrush fill(Gdiplus::Color(255, c.r, c.g, c.b));
    g.FillEllipse(&fill, _p, _p, _d - 2 * _p, _d - 2 * _p);
  });
}

}  // namespace deck
