#include <windows.h>

#include <oleacc.h>

#include <algorithm>
#include <utility>

#include "deck_ui/controls.h"
#include "deck_ui/draw.h"
#include "deck_ui/gdiplus_h.h"

namespace deck {

namespace {

// Room for the font's lines and the limit mark's thickness.
ChartRoom room_of(const Font& font) {
  return {.line = metrics(font).line, .gap = px(2), .mark = std::max(2, px(2))};
}

}  // namespace

BarChart::BarChart(Container& parent, ChartStyle style)
    : Widget(&parent, std::nullopt), style_(style) {
  create(L"DeckChart", 0);
}

void BarChart::set_bars(std::vector<Bar> bars, std::string empty_text, std::string spoken) {
  std::wstring wide = base::widen(spoken);
  if (bars == bars_ && empty_text == empty_text_ && wide == spoken_) return;
  bars_ = std::move(bars);
  empty_text_ = std::move(empty_text);
  spoken_ = std::move(wide);
  if (hwnd()) ::SetWindowTextW(hwnd(), spoken_.c_str());
  redraw();
}

Size BarChart::measure() {
  return {px(style_.width), px(style_.height)};
}

ChartPlaces BarChart::places() const {
  RECT rc{};
  if (hwnd()) ::GetClientRect(hwnd(), &rc);
  return chart_places({rc.right, rc.bottom}, bars_, room_of(style_.font));
}

std::optional<AccessInfo> BarChart::access() const {
  return AccessInfo{
      .role = ROLE_SYSTEM_CHART, .name = spoken_, .state = STATE_SYSTEM_READONLY, .action = {}};
}

void BarChart::paint(Surface& s) {
  Widget::paint(s);
  const ChartPlaces at = places();
  const ChartRoom room = room_of(style_.font);
  // The base line the bars stand on.
  const RECT base{at.plot.x, at.plot.y + at.plot.h, at.plot.x + at.plot.w,
                  at.plot.y + at.plot.h + std::max(1, px(1))};
  ::FillRect(s.dc(), &base, brush(LINE));
  s.smooth([&](Gdiplus::Graphics& g) {
    for (size_t i = 0; i < at.bars.size(); ++i) {
      const Rect& b = at.bars[i].bar;
      if (b.h > 0) {
        const double r = std::min({double(px(4)), b.w / 2.0, double(b.h)});
        const BarColors look = bar_colors(i + 1 == at.bars.size(), over_limit(bars_[i]));
        round_rect(g, b.x, b.y, b.x + b.w, b.y + b.h, r,
                   {.fill = look.fill, .outline = std::nullopt});
      }
      if (const auto y = at.bars[i].mark_y) {
        const Rect& c = at.bars[i].column;
        Gdiplus::Pen pen(gdip(LIMIT_MARK), float(room.mark));
        pen.SetDashStyle(Gdiplus::DashStyleDash);
        g.DrawLine(&pen, float(c.x + px(3)), float(*y), float(c.x + c.w - px(3)), float(*y));
      }
    }
  });
  for (size_t i = 0; i < at.bars.size(); ++i) {
    const Bar& bar = bars_[i];
    const Rect& c = at.bars[i].column;
    const bool last = i + 1 == at.bars.size();
    const auto centred = [&](const std::string& text, int y, Color fg) {
      const std::wstring w = base::widen(text);
      draw_text(s.dc(), style_.font, w, c.x + (c.w - text_width(style_.font, w)) / 2, y, fg);
    };
    centred(bar.figure, at.bars[i].figure_y, bar_colors(last, over_limit(bar)).figure);
    centred(bar.label, at.label_y, last ? TEXT : TEXT_DIM);
  }
  if (!empty_text_.empty()) {
    const std::wstring w = base::widen(empty_text_);
    const int width = text_width(style_.font, w), x = (s.size().w - width) / 2;
    draw_text(s.dc(), style_.font, w, x, across_y(at, room, x, x + width), TEXT_FAINT);
  }
}

}  // namespace deck
