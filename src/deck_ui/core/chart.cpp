#include "deck_ui/core/chart.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace deck {

ChartPlaces chart_places(Size size, const std::vector<Bar>& bars, ChartRoom room) {
  const int half = mark_half(room);
  const int above = room.line + room.gap + half, below = half + room.gap + room.line;
  ChartPlaces out;
  out.plot = {0, above, size.w, std::max(0, size.h - above - below)};
  const int bottom = out.plot.y + out.plot.h;
  out.label_y = bottom + half + room.gap;
  if (bars.empty() || out.plot.w <= 0) return out;
  double top = CHART_LEAST_TOP;
  for (const Bar& b : bars) top = std::max({top, b.value, b.limit.value_or(0)});
  const int n = int(bars.size());
  const auto height_of = [&](double v) {
    const int h = int(std::lround(std::max(v, 0.0) / top * out.plot.h));
    return v > 0 ? std::max(h, 1) : 0;
  };
  for (int i = 0; i < n; ++i) {
    const int x0 = out.plot.w * i / n, x1 = out.plot.w * (i + 1) / n;
    const Rect column{x0, out.plot.y, x1 - x0, out.plot.h};
    // Bars take three fifths of their column, centred.
    const int w = std::max(1, column.w * 3 / 5);
    const int h = height_of(bars[size_t(i)].value);
    BarPlace p{column, {x0 + (column.w - w) / 2, bottom - h, w, h}, std::nullopt, 0};
    if (bars[size_t(i)].limit) p.mark_y = bottom - height_of(*bars[size_t(i)].limit);
    // Over the bar or over the mark, whichever is higher.
    const int under = std::min(p.bar.y, p.mark_y ? *p.mark_y - half : INT_MAX);
    p.figure_y = under - room.gap - room.line;
    out.bars.push_back(p);
  }
  return out;
}

int across_y(const ChartPlaces& at, ChartRoom room, int x1, int x2) {
  const int half = mark_half(room);
  const int middle = at.plot.y + (at.plot.h - room.line) / 2;
  std::vector<int> marks;
  for (const BarPlace& b : at.bars)
    if (b.mark_y && b.column.x < x2 && x1 < b.column.x + b.column.w) marks.push_back(*b.mark_y);
  const auto clear = [&](int y) {
    if (y < at.plot.y || y + room.line > at.plot.y + at.plot.h) return false;
    return std::ranges::all_of(marks, [&](int m) {
      return y + room.line + room.gap <= m - half || y >= m + half + room.gap;
    });
  };
  // Just above or just below some mark, when not in the middle.
  std::vector<int> places = {middle};
  for (const int m : marks) {
    places.push_back(m - half - room.gap - room.line);
    places.push_back(m + half + room.gap);
  }
  std::optional<int> best;
  for (const int y : places)
    if (clear(y) && (!best || std::abs(y - middle) < std::abs(*best - middle))) best = y;
  return best.value_or(middle);
}

}  // namespace deck
