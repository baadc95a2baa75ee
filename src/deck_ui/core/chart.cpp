#include "deck_ui/core/chart.h"

#include <algorithm>
#include <cmath>

namespace deck {

ChartPlaces chart_places(Size size, const std::vector<Bar>& bars, int figure_h, int label_h) {
  ChartPlaces out;
  out.plot = {0, figure_h, size.w, std::max(0, size.h - figure_h - label_h)};
  if (bars.empty() || out.plot.w <= 0) return out;
  double top = CHART_LEAST_TOP;
  for (const Bar& b : bars) top = std::max({top, b.value, b.limit.value_or(0)});
  const int n = int(bars.size());
  const int bottom = out.plot.y + out.plot.h;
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
    BarPlace p{column, {x0 + (column.w - w) / 2, bottom - h, w, h}, std::nullopt};
    if (bars[size_t(i)].limit) p.mark_y = bottom - height_of(*bars[size_t(i)].limit);
    out.bars.push_back(p);
  }
  return out;
}

}  // namespace deck
