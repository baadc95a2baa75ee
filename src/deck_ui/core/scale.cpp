/*
 * Holds the process-wide scale and derives pixel sizes and font sizes from it. scale_from_dpi sets
 * the screen factor, the zoom functions change the user's part, and each of them recomputes the
 * product that px reads.
 */
#include "deck_ui/core/scale.h"

#include <algorithm>
#include <cmath>

namespace deck {

namespace {

// The process-wide scale state; only the functions of this file write it.
struct ScaleState {
  double base = 1.0;
  double zoom = 1.0;
  double scale = 1.0;
  double points = 96.0 / 72.0;
};

ScaleState& state() {
  static ScaleState s;
  return s;
}

// Clamped to the zoom range and held to two decimals.
double clean_zoom(double z) {
  z = std::clamp(z, ZOOM_MIN, ZOOM_MAX);
  // Rounding keeps repeated steps of 0.1 from piling up floating-point error.
  return round_half_even(z * 100.0) / 100.0;
}

int zoomed_points(double size) {
  return std::max(7, round_half_even(size * state().zoom));
}

}  // namespace

double base_scale() {
  return state().base;
}
double user_zoom() {
  return state().zoom;
}
double scale() {
  return state().scale;
}
double point_scaling() {
  return state().points;
}

int round_half_even(double v) {
  const double below = std::floor(v);
  const double frac = v - below;
  // 2.5 gives 2 and 3.5 gives 4.
  if (frac != 0.5) return static_cast<int>(frac < 0.5 ? below : below + 1);
  return static_cast<int>(std::fmod(below, 2.0) == 0 ? below : below + 1);
}

double scale_from_dpi(std::optional<double> dpi) {
  ScaleState& s = state();
  // 144 dpi gives 1.5 and, at zoom 1, 2 pixels per point; below 96 the factor stays 1.
  s.base = dpi && std::isfinite(*dpi) ? std::clamp(*dpi / 96.0, 1.0, 2.0) : 1.0;
  s.scale = s.base * s.zoom;
  s.points = s.scale * 96.0 / 72.0;
  return s.points;
}

bool bump_zoom(double delta) {
  ScaleState& s = state();
  const double z = clean_zoom(s.zoom + delta);
  // At the maximum a further step is clamped back and reports no change.
  if (std::abs(z - s.zoom) < 0.001) return false;
  s.zoom = z;
  // The point scaling stays as it is; fonts take up the new zoom through zoomed_points.
  s.scale = s.base * z;
  return true;
}

void set_zoom(double value) {
  ScaleState& s = state();
  s.zoom = clean_zoom(value == 0 ? 1.0 : value);
  s.scale = s.base * s.zoom;
}

int px(double n) {
  return round_half_even(n * state().scale);
}

Font ui_font(double size, bool bold) {
  return {UI_FAMILY, zoomed_points(size), bold};
}

Font mono_font(double size) {
  return {MONO_FAMILY, zoomed_points(size), false};
}

int font_pixels(const Font& font) {
  return round_half_even(font.size * state().points);
}

}  // namespace deck
