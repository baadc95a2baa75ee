/*
 * Keeps one process-wide zoom beside a screen factor per window, and derives pixel and font sizes
 * from them. Conversions read the factor through current_screen, so their results depend on the
 * active ScaleScope or, without one, on the listing order.
 */
#include "deck_ui/core/scale.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace deck {

namespace {

// Only the functions of this file write the zoom and the screens.
struct ScaleState {
  double zoom = 1.0;
  ScreenScale own;                   // with no window listed
  std::vector<ScreenScale*> listed;  // the live windows' screens, oldest first
  ScreenScale* scoped = nullptr;     // the innermost ScaleScope's
};

ScaleState& state() {
  static ScaleState s;
  return s;
}

// Clamped to the zoom range and held to two decimals.
double clean_zoom(double z) {
  z = std::clamp(z, ZOOM_MIN, ZOOM_MAX);
  return round_half_even(z * 100.0) / 100.0;
}

int zoomed_points(double size) {
  return std::max(7, round_half_even(size * state().zoom));
}

}  // namespace

ScreenScale& current_screen() {
  ScaleState& s = state();
  if (s.scoped) return *s.scoped;
  return s.listed.empty() ? s.own : *s.listed.front();
}

// Only the address is kept, so the screen must stay alive until unlist_screen removes it.
void list_screen(ScreenScale& screen) {
  state().listed.push_back(&screen);
}

void unlist_screen(ScreenScale& screen) {
  std::erase(state().listed, &screen);
}

// Each scope remembers the one it replaces, so nested scopes must end in reverse order.
ScaleScope::ScaleScope(ScreenScale& s) : outer_(std::exchange(state().scoped, &s)) {}

ScaleScope::~ScaleScope() {
  state().scoped = outer_;
}

double base_scale() {
  return current_screen().base;
}
double user_zoom() {
  return state().zoom;
}
double scale() {
  return current_screen().base * state().zoom;
}
double point_scaling() {
  return current_screen().points;
}

int round_half_even(double v) {
  const double below = std::floor(v);
  const double frac = v - below;
  // An exact half goes to the even side: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2.
  if (frac != 0.5) return static_cast<int>(frac < 0.5 ? below : below + 1);
  return static_cast<int>(std::fmod(below, 2.0) == 0 ? below : below + 1);
}

double scale_from_dpi(std::optional<double> dpi) {
  ScreenScale& s = current_screen();
  // 144 dpi gives base 1.5 and 2.0 pixels per point; anything under 96 dpi stays at 1.0.
  s.base = dpi && std::isfinite(*dpi) ? std::clamp(*dpi / 96.0, 1.0, 2.0) : 1.0;
  s.points = s.base * 96.0 / 72.0;
  return s.points;
}

bool bump_zoom(double delta) {
  ScaleState& s = state();
  const double z = clean_zoom(s.zoom + delta);
  // At ZOOM_MAX a further step up is clamped back to the same value, so the result is false.
  if (std::abs(z - s.zoom) < 0.001) return false;
  s.zoom = z;
  return true;
}

void set_zoom(double value) {
  state().zoom = clean_zoom(value == 0 ? 1.0 : value);
}

int px(double n) {
  return round_half_even(n * scale());
}

Font ui_font(double size, bool bold) {
  return {UI_FAMILY, zoomed_points(size), bold};
}

Font mono_font(double size) {
  return {MONO_FAMILY, zoomed_points(size), false};
}

int font_pixels(const Font& font) {
  // Uses points rather than scale(), since the font's size already carries the zoom and would
  // otherwise be enlarged twice.
  return round_half_even(font.size * current_screen().points);
}

}  // namespace deck
