// Pure geometry of the kit: the rounded rectangle's outline and window centring.
#pragma once

#include <array>
#include <optional>
#include <vector>

namespace deck {

struct PointF {
  double x = 0, y = 0;
  bool operator==(const PointF&) const = default;
};

// One cubic Bézier piece of an outline.
struct Cubic {
  PointF p0, c1, c2, p3;
};

// The twelve points of a rounded rectangle, in drawing order: on each side the two points
// r in from the corners, then the corner itself.
std::array<PointF, 12> round_rect_points(double x1, double y1, double x2, double y2, double r);

// The closed quadratic spline through a polygon's points: for every three cyclically
// consecutive points one arc from the middle of the first segment to the middle of the
// second, the middle point as control point; each arc written as the equal cubic.
std::vector<Cubic> smooth_closed(const std::vector<PointF>& points);

// The outline of round_rect: straight sides and one arc per corner.
std::vector<Cubic> round_rect_outline(double x1, double y1, double x2, double y2, double r);

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Rect&) const = default;
};

// Where center_window puts a window of w × h design units on a screen of the given
// pixel size: capped to the screen less 40 and 80, centred, 30 above the middle.
Rect center_rect(int w, int h, int screen_w, int screen_h);

// A window of rect resized by `more` pixels, moved just enough to lie inside the work area:
// growing as far as the work area allows, shrinking (a negative `more`) no further than
// least_w × least_h (a window already smaller keeps its size).
Rect fitted_within(Rect window, int more_w, int more_h, Rect work, int least_w, int least_h);

// A scroll bar's thumb along a track of `track` pixels, for a document [lo, hi] of which
// `page` units show from `pos` (the numbers of a window's scroll information).
struct Thumb {
  int start = 0, length = 0;
  bool operator==(const Thumb&) const = default;
};
// nullopt when the whole document shows.
std::optional<Thumb> thumb_of(int track, int lo, int hi, int page, int pos, int min_length);
// The scroll position that puts a thumb of that length at `start`.
int pos_for_thumb(int track, int lo, int hi, int page, int length, int start);

}  // namespace deck
