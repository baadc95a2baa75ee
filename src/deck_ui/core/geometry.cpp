/*
 * Computes outlines, window rectangles and scroll thumbs from plain numbers, keeping no state;
 * center_rect alone depends on the current scale, through px. An outline comes from passing the
 * twelve points of a rectangle through the closed spline. thumb_of and pos_for_thumb convert
 * between position and thumb in opposite directions, so their scaling must stay matched.
 */
#include "deck_ui/core/geometry.h"

#include <algorithm>

#include "deck_ui/core/scale.h"

namespace deck {

namespace {

PointF mid(PointF a, PointF b) {
  return {(a.x + b.x) / 2, (a.y + b.y) / 2};
}

// A point two thirds of the way from a to b.
PointF two_thirds(PointF a, PointF b) {
  return {a.x + 2.0 / 3.0 * (b.x - a.x), a.y + 2.0 / 3.0 * (b.y - a.y)};
}

// Division rounding towards minus infinity.
int floor_div(int a, int b) {
  const int q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

std::array<PointF, 12> round_rect_points(double x1, double y1, double x2, double y2, double r) {
  return {{{x1 + r, y1},
           {x2 - r, y1},
           {x2, y1},
           {x2, y1 + r},
           {x2, y2 - r},
           {x2, y2},
           {x2 - r, y2},
           {x1 + r, y2},
           {x1, y2},
           {x1, y2 - r},
           {x1, y1 + r},
           {x1, y1}}};
}

std::vector<Cubic> smooth_closed(const std::vector<PointF>& points) {
  std::vector<Cubic> out;
  const std::size_t n = points.size();
  if (n < 3) return out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const PointF a = points[i];
    const PointF q = points[(i + 1) % n];
    const PointF c = points[(i + 2) % n];
    // Each arc ends at the midpoint where the next one starts, so the outline closes without gaps.
    // At a corner with r = 10 the bend runs between the points 5 before and 5 after it.
    const PointF p0 = mid(a, q);
    const PointF p2 = mid(q, c);
    out.push_back({p0, two_thirds(p0, q), two_thirds(p2, q), p2});
  }
  return out;
}

std::vector<Cubic> round_rect_outline(double x1, double y1, double x2, double y2, double r) {
  const auto pts = round_rect_points(x1, y1, x2, y2, r);
  return smooth_closed({pts.begin(), pts.end()});
}

Rect center_rect(int w, int h, int screen_w, int screen_h) {
  // The 40 and 80 are screen pixels and do not scale, unlike w and h.
  const int width = std::min(px(w), screen_w - 40);
  const int height = std::min(px(h), screen_h - 80);
  const int x = floor_div(screen_w - width, 2);
  const int y = std::max(0, floor_div(screen_h - height, 2) - 30);
  return {x, y, width, height};
}

Rect fitted_within(Rect window, int more_w, int more_h, Rect work, int least_w, int least_h) {
  const auto side = [](int now, int more, int most, int floor) {
    // A window already larger than the work area keeps its size: with most = 1000, 900 + 200 gives
    // 1000, but 1100 stays 1100.
    if (more >= 0) return std::min(now + more, std::max(now, most));
    return std::max(now + more, std::min(now, floor));
  };
  const int w = side(window.w, more_w, work.w, least_w);
  const int h = side(window.h, more_h, work.h, least_h);
  // The outer max wins when the window is wider than the area, pinning its left edge to the
  // area's.
  const int x = std::max(work.x, std::min(window.x, work.x + work.w - w));
  const int y = std::max(work.y, std::min(window.y, work.y + work.h - h));
  return {x, y, w, h};
}

std::optional<Thumb> thumb_of(int track, int lo, int hi, int page, int pos, int min_length) {
  const long long range = static_cast<long long>(hi) - lo + 1;
  if (page <= 0 || page >= range || track <= 0) return std::nullopt;
  // The lower bound is capped at track so that clamp never gets crossed bounds.
  const int length =
      std::clamp(static_cast<int>(track * page / range), std::min(min_length, track), track);
  const long long travel = range - page;
  const long long at = std::clamp(static_cast<long long>(pos) - lo, 0LL, travel);
  // Track 200, document 0 to 99, page 20 and pos 40 give length 40 and start 160 * 40 / 80 = 80.
  return Thumb{static_cast<int>((track - length) * at / travel), length};
}

int pos_for_thumb(int track, int lo, int hi, int page, int length, int start) {
  const long long travel = static_cast<long long>(hi) - lo + 1 - page;
  if (travel <= 0 || track <= length) return lo;
  const long long s = std::clamp(start, 0, track - length);
  // Adding half the divisor rounds to the nearest position; start 80 in the same example gives 40
  // again.
  return lo + static_cast<int>((s * travel + (track - length) / 2) / (track - length));
}

}  // namespace deck
