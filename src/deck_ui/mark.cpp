#include <windows.h>

#include <algorithm>

#include "deck_ui/controls.h"
#include "deck_ui/draw.h"
#include "deck_ui/gdiplus_h.h"

namespace deck {

namespace {

enum class Shape { check, cross, warning };

std::optional<Shape> shape_of(const std::string& text) {
  if (text == "✔") return Shape::check;
  if (text == "✘") return Shape::cross;
  if (text == "⚠") return Shape::warning;
  return std::nullopt;
}

// Points of a shape in a unit square, drawn into the square at (x, y) with side `side`.
struct Square {
  float x, y, side;
  Gdiplus::PointF at(float u, float v) const { return {x + u * side, y + v * side}; }
};

void draw_check(Gdiplus::Graphics& g, const Square& q, Gdiplus::Pen& pen) {
  const Gdiplus::PointF points[] = {q.at(0.14f, 0.54f), q.at(0.40f, 0.80f), q.at(0.88f, 0.22f)};
  g.DrawLines(&pen, points, 3);
}

void draw_cross(Gdiplus::Graphics& g, const Square& q, Gdiplus::Pen& pen) {
  g.DrawLine(&pen, q.at(0.2f, 0.2f), q.at(0.8f, 0.8f));
  g.DrawLine(&pen, q.at(0.8f, 0.2f), q.at(0.2f, 0.8f));
}

// A filled triangle with the exclamation cut out in the background's colour.
void draw_warning(Gdiplus::Graphics& g, const Square& q, Color fg, Color bg, float stroke) {
  Gdiplus::SolidBrush fill(gdip(fg));
  const Gdiplus::PointF corners[] = {q.at(0.5f, 0.06f), q.at(0.98f, 0.92f), q.at(0.02f, 0.92f)};
  g.FillPolygon(&fill, corners, 3);
  Gdiplus::Pen cut(gdip(bg), stroke * 0.9f);
  cut.SetStartCap(Gdiplus::LineCapRound);
  cut.SetEndCap(Gdiplus::LineCapRound);
  g.DrawLine(&cut, q.at(0.5f, 0.36f), q.at(0.5f, 0.62f));
  Gdiplus::SolidBrush dot(gdip(bg));
  const float r = stroke * 0.55f;
  const Gdiplus::PointF c = q.at(0.5f, 0.78f);
  g.FillEllipse(&dot, c.X - r, c.Y - r, 2 * r, 2 * r);
}

}  // namespace

void Mark::paint(Surface& s) {
  const std::optional<Shape> shape = shape_of(text());
  if (!shape) return Label::paint(s);
  Widget::paint(s);
  const Size size = s.size();
  // The glyph's box: a little smaller than the font's em, centred.
  const float side = std::min<float>(0.85f * font_pixels(style().font), std::min(size.w, size.h));
  const Square q{(size.w - side) / 2, (size.h - side) / 2, side};
  const float stroke = std::max(1.5f, side * 0.16f);
  s.smooth([&](Gdiplus::Graphics& g) {
    if (*shape == Shape::warning) return draw_warning(g, q, fg(), bg(), stroke);
    Gdiplus::Pen pen(gdip(fg()), stroke);
    pen.SetStartCap(Gdiplus::LineCapRound);
    pen.SetEndCap(Gdiplus::LineCapRound);
    pen.SetLineJoin(Gdiplus::LineJoinRound);
    if (*shape == Shape::check)
      draw_check(g, q, pen);
    else
      draw_cross(g, q, pen);
  });
}

}  // namespace deck
