#include "deck_ui/core/geometry.h"

#include <gtest/gtest.h>

#include "deck_ui/core/scale.h"

namespace deck {
namespace {

// A point of the cubic at parameter t.
PointF at(const Cubic& c, double t) {
  const double u = 1 - t;
  const double a = u * u * u, b = 3 * u * u * t, d = 3 * u * t * t, e = t * t * t;
  return {a * c.p0.x + b * c.c1.x + d * c.c2.x + e * c.p3.x,
          a * c.p0.y + b * c.c1.y + d * c.c2.y + e * c.p3.y};
}

TEST(DeckGeometry, RoundRectPointsInDrawingOrder) {
  const auto p = round_rect_points(1, 1, 139, 37, 9);
  const std::array<PointF, 12> want = {{{10, 1},
                                        {130, 1},
                                        {139, 1},
                                        {139, 10},
                                        {139, 28},
                                        {139, 37},
                                        {130, 37},
                                        {10, 37},
                                        {1, 37},
                                        {1, 28},
                                        {1, 10},
                                        {1, 1}}};
  EXPECT_EQ(p, want);
}

TEST(DeckGeometry, OutlineHasStraightSidesAndOneArcPerCorner) {
  const auto out = round_rect_outline(1, 1, 139, 37, 9);
  ASSERT_EQ(out.size(), 12u);
  int arcs = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const Cubic& c = out[i];
    EXPECT_EQ(c.p0, out[(i + out.size() - 1) % out.size()].p3) << "the outline is closed";
    const bool straight = c.p0.x == c.p3.x || c.p0.y == c.p3.y;
    if (straight) {
      // Control points on the chord: a straight piece.
      EXPECT_TRUE((c.c1.x == c.p0.x && c.c2.x == c.p0.x) || (c.c1.y == c.p0.y && c.c2.y == c.p0.y));
      continue;
    }
    ++arcs;
    // Starts r/2 before a corner, ends r/2 after it; equals the quadratic arc.
    EXPECT_DOUBLE_EQ(std::abs(c.p3.x - c.p0.x), 4.5);
    EXPECT_DOUBLE_EQ(std::abs(c.p3.y - c.p0.y), 4.5);
    const PointF corner = {c.p0.x + 1.5 * (c.c1.x - c.p0.x), c.p0.y + 1.5 * (c.c1.y - c.p0.y)};
    EXPECT_TRUE((corner.x == 1 || corner.x == 139) && (corner.y == 1 || corner.y == 37));
    const PointF half = at(c, 0.5);
    EXPECT_NEAR(half.x, 0.25 * c.p0.x + 0.5 * corner.x + 0.25 * c.p3.x, 1e-9);
    EXPECT_NEAR(half.y, 0.25 * c.p0.y + 0.5 * corner.y + 0.25 * c.p3.y, 1e-9);
  }
  EXPECT_EQ(arcs, 4);
  // The top-right corner: from (134.5, 1) to (139, 5.5) around (139, 1).
  EXPECT_EQ(out[1].p0, (PointF{134.5, 1}));
  EXPECT_EQ(out[1].p3, (PointF{139, 5.5}));
  EXPECT_EQ(out[1].c1, (PointF{134.5 + 3, 1}));
  EXPECT_EQ(out[1].c2, (PointF{139, 5.5 - 3}));
}

TEST(DeckGeometry, CenterWindowArithmetic) {
  scale_from_dpi(96);
  set_zoom(1.0);
  EXPECT_EQ(center_rect(820, 940, 1366, 768), (Rect{273, 10, 820, 688}));
  EXPECT_EQ(center_rect(820, 940, 1920, 1080), (Rect{550, 40, 820, 940}));
  // Halves rounded down.
  EXPECT_EQ(center_rect(101, 101, 1366, 768), (Rect{632, 303, 101, 101}));
  scale_from_dpi(144);
  EXPECT_EQ(center_rect(820, 940, 1920, 1080), (Rect{345, 10, 1230, 1000}));
  scale_from_dpi(96);
}

TEST(DeckGeometry, AFittedWindowStaysInsideTheWorkAreaAndAboveItsLeastSize) {
  const Rect work{0, 0, 1366, 728};  // a 768-pixel screen less a 40-pixel taskbar
  // Room to grow where it stands.
  EXPECT_EQ(fitted_within({100, 10, 820, 600}, 100, 50, work, 820, 600), (Rect{100, 10, 920, 650}));
  // Growing past the right and bottom edges moves the window back inside.
  EXPECT_EQ(fitted_within({500, 100, 820, 600}, 200, 100, work, 820, 600),
            (Rect{346, 28, 1020, 700}));
  // No bigger than the work area, whatever the content asks for.
  EXPECT_EQ(fitted_within({273, 10, 820, 688}, 900, 900, work, 820, 600), (Rect{0, 0, 1366, 728}));
  // A content that needs less shrinks the window back, never below the least size.
  EXPECT_EQ(fitted_within({273, 10, 1020, 700}, -150, -80, work, 820, 600),
            (Rect{273, 10, 870, 620}));
  EXPECT_EQ(fitted_within({273, 10, 1020, 700}, -400, -300, work, 820, 600),
            (Rect{273, 10, 820, 600}));
  // A window the parent made smaller than that keeps its size.
  EXPECT_EQ(fitted_within({273, 10, 700, 500}, -50, -80, work, 820, 600),
            (Rect{273, 10, 700, 500}));
  // A second monitor to the right: its own coordinates.
  EXPECT_EQ(fitted_within({1500, 0, 800, 600}, 0, 600, {1366, 0, 1920, 1040}, 820, 600),
            (Rect{1500, 0, 800, 1040}));
}

TEST(DeckGeometry, ScrollThumbFollowsThePosition) {
  // 1000 pixels of text, 200 showing, a 100-pixel track.
  EXPECT_EQ(thumb_of(100, 0, 999, 200, 0, 10), (Thumb{0, 20}));
  EXPECT_EQ(thumb_of(100, 0, 999, 200, 400, 10), (Thumb{40, 20}));
  EXPECT_EQ(thumb_of(100, 0, 999, 200, 800, 10), (Thumb{80, 20}));
  EXPECT_EQ(thumb_of(100, 0, 999, 200, 5000, 10), (Thumb{80, 20}));  // past the end
  EXPECT_EQ(thumb_of(100, 0, 99999, 200, 0, 10), (Thumb{0, 10}));    // never thinner than 10
  EXPECT_EQ(thumb_of(100, 0, 199, 200, 0, 10), std::nullopt);        // everything shows
  EXPECT_EQ(thumb_of(100, 0, 0, 0, 0, 10), std::nullopt);            // an empty view
  // Dragging the thumb back to a position, both ends included.
  EXPECT_EQ(pos_for_thumb(100, 0, 999, 200, 20, 40), 400);
  EXPECT_EQ(pos_for_thumb(100, 0, 999, 200, 20, 95), 800);
  EXPECT_EQ(pos_for_thumb(100, 0, 999, 200, 20, -5), 0);
  for (int pos = 0; pos <= 800; pos += 100)
    EXPECT_EQ(pos_for_thumb(100, 0, 999, 200, 20, thumb_of(100, 0, 999, 200, pos, 10)->start), pos);
}

}  // namespace
}  // namespace deck
