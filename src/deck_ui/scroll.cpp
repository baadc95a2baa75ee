#include <windows.h>

#include <windowsx.h>

#include <algorithm>

#include "deck_ui/contrast.h"
#include "deck_ui/controls.h"
#include "deck_ui/draw.h"

namespace deck {

namespace {

int bar_width() {
  return px(12);
}

// Pixels the content moves for one notch of the wheel, as many lines as Windows is set for.
int wheel_step(int delta, int page) {
  UINT lines = 3;
  ::SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
  if (lines == WHEEL_PAGESCROLL) return -delta * page / WHEEL_DELTA;
  return -delta * static_cast<int>(lines) * px(16) / WHEEL_DELTA;
}

}  // namespace

// ----- ScrollBar -----

ScrollBar::ScrollBar(Container& parent, Axis axis, Source source)
    : Widget(&parent, TROUGH), axis_(axis), source_(std::move(source)) {
  create(axis == Axis::vertical ? L"DeckVScrollBar" : L"DeckHScrollBar", 0);
}

Size ScrollBar::measure() {
  return axis_ == Axis::vertical ? Size{bar_width(), 2 * bar_width()}
                                 : Size{2 * bar_width(), bar_width()};
}

LRESULT ScrollBar::on_message(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_LBUTTONDOWN:
      press(along(lp));
      return 0;
    case WM_MOUSEMOVE:
      if (dragging_) drag(along(lp));
      hot(true);
      return 0;
    case WM_LBUTTONUP:
      if (dragging_) ::ReleaseCapture();
      return 0;
    case WM_CAPTURECHANGED:
      dragging_ = false;
      redraw();
      return 0;
    case WM_MOUSELEAVE:
      tracking_ = false;
      hot(false);
      return 0;
    case WM_MOUSEWHEEL:
      if (source_.wheel_target) return ::SendMessageW(source_.wheel_target, msg, wp, lp);
      break;
  }
  return Widget::on_message(msg, wp, lp);
}

void ScrollBar::paint(Surface& s) {
  Widget::paint(s);
  const Size size = s.size();
  const bool vertical = axis_ == Axis::vertical;
  const auto t = thumb(vertical ? size.h : size.w);
  if (!t) return;
  const int across = vertical ? size.w : size.h;
  const int inset = std::min(px(2), across / 4);
  const RECT rc = vertical ? RECT{inset, t->start, size.w - inset, t->start + t->length}
                           : RECT{t->start, inset, t->start + t->length, size.h - inset};
  // The thumb is the lighter part, the one that moves; it lights up under the pointer. In
  // high contrast the card and the trough are one system colour: the thumb takes the line's.
  ::FillRect(s.dc(), &rc,
             brush(high_contrast()     ? LINE
                   : dragging_ || hot_ ? TEXT_DIM
                                       : SCROLL_THUMB));
}

int ScrollBar::along(LPARAM lp) const {
  return axis_ == Axis::vertical ? GET_Y_LPARAM(lp) : GET_X_LPARAM(lp);
}

int ScrollBar::track() const {
  RECT rc{};
  ::GetClientRect(hwnd(), &rc);
  return axis_ == Axis::vertical ? rc.bottom : rc.right;
}

std::optional<Thumb> ScrollBar::thumb(int track) const {
  const ScrollRange r = source_.range();
  return thumb_of(track, r.lo, r.hi, r.page, r.pos, px(24));
}

void ScrollBar::press(int at) {
  const auto t = thumb(track());
  if (!t) return;
  if (at >= t->start && at < t->start + t->length) {
    dragging_ = true;
    grab_ = at - t->start;
    ::SetCapture(hwnd());
    redraw();
  } else {
    const ScrollRange r = source_.range();
    source_.scroll_to(at < t->start ? r.pos - r.page : r.pos + r.page);
  }
}

void ScrollBar::drag(int at) {
  const auto t = thumb(track());
  if (!t) return;
  const ScrollRange r = source_.range();
  source_.scroll_to(pos_for_thumb(track(), r.lo, r.hi, r.page, t->length, at - grab_));
}

void ScrollBar::hot(bool on) {
  if (on && !tracking_) {
    TRACKMOUSEEVENT tme{sizeof tme, TME_LEAVE, hwnd(), 0};
    tracking_ = ::TrackMouseEvent(&tme) != FALSE;
  }
  if (hot_ == on) return;
  hot_ = on;
  redraw();
}

// ----- ScrollView -----

ScrollView::ScrollView(Container& parent) : Container(&parent, std::nullopt) {
  create(L"DeckScrollView", WS_CLIPCHILDREN, WS_EX_CONTROLPARENT);
  content_ = &add<Frame>();
  const auto source = [this](Axis axis) {
    return ScrollBar::Source{.range = [this, axis] { return range(axis); },
                             .scroll_to = [this, axis](int pos) { scroll_to(axis, pos); }};
  };
  vbar_ = &add<ScrollBar>(Axis::vertical, source(Axis::vertical));
  hbar_ = &add<ScrollBar>(Axis::horizontal, source(Axis::horizontal));
}

// The request keeps room for the vertical bar, so that a window grown to it does not need
// the horizontal one as well.
Size ScrollView::measure() {
  natural_ = content_->measure();
  return {natural_.w + bar_width(), natural_.h};
}

void ScrollView::arrange(const Rect& r) {
  Widget::arrange(r);
  plan_ = scroll_plan(natural_, {r.w, r.h}, bar_width());
  const Size vp = plan_.viewport;
  vbar_->arrange(plan_.vertical ? Rect{vp.w, 0, bar_width(), vp.h} : Rect{});
  hbar_->arrange(plan_.horizontal ? Rect{0, vp.h, vp.w, bar_width()} : Rect{});
  place_content();
}

ScrollRange ScrollView::range(Axis axis) const {
  const bool v = axis == Axis::vertical;
  return {.lo = 0,
          .hi = (v ? plan_.content.h : plan_.content.w) - 1,
          .page = v ? plan_.viewport.h : plan_.viewport.w,
          .pos = v ? y_ : x_};
}

void ScrollView::scroll_to(Axis axis, int offset) {
  (axis == Axis::vertical ? y_ : x_) = offset;
  place_content();
}

void ScrollView::place_content() {
  x_ = std::clamp(x_, 0, plan_.content.w - plan_.viewport.w);
  y_ = std::clamp(y_, 0, plan_.content.h - plan_.viewport.h);
  if (plan_.viewport.w > 0 && plan_.viewport.h > 0)
    content_->arrange({-x_, -y_, plan_.content.w, plan_.content.h});
  vbar_->redraw();
  hbar_->redraw();
}

void ScrollView::reveal(HWND inside) {
  RECT rc{};
  if (!content_->hwnd() || !::GetWindowRect(inside, &rc)) return;
  ::MapWindowPoints(nullptr, content_->hwnd(), reinterpret_cast<POINT*>(&rc), 2);
  const int x = offset_showing(x_, plan_.viewport.w, plan_.content.w, rc.left, rc.right);
  const int y = offset_showing(y_, plan_.viewport.h, plan_.content.h, rc.top, rc.bottom);
  if (x == x_ && y == y_) return;  // in view already: nothing moves
  x_ = x;
  y_ = y;
  place_content();
}

LRESULT ScrollView::on_message(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_MOUSEWHEEL: {
      // With nothing to scroll up and down, the wheel scrolls sideways.
      const bool sideways = !plan_.vertical || (GET_KEYSTATE_WPARAM(wp) & MK_SHIFT);
      const Axis axis = sideways ? Axis::horizontal : Axis::vertical;
      scroll_to(axis, offset(axis) + wheel_step(GET_WHEEL_DELTA_WPARAM(wp), range(axis).page));
      return 0;
    }
    case WM_MOUSEHWHEEL:
      scroll_to(Axis::horizontal, x_ - wheel_step(GET_WHEEL_DELTA_WPARAM(wp), plan_.viewport.w));
      return 0;
  }
  return Container::on_message(msg, wp, lp);
}

void reveal_in_view(HWND w) {
  for (HWND h = ::GetParent(w); h; h = ::GetParent(h))
    if (auto* view = dynamic_cast<ScrollView*>(Widget::from(h))) view->reveal(w);
}

}  // namespace deck
