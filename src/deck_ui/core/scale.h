// Screen scaling and the user's zoom: design units (pixels at 96 dpi and zoom 1.0) to
// screen pixels, and font sizes in points. Each top-level window has its own screen
// factor, since two screens may have two densities; the zoom is one for the process.
// GUI thread only.
#pragma once

#include <optional>
#include <string>

namespace deck {

inline constexpr double ZOOM_MIN = 0.8;
inline constexpr double ZOOM_MAX = 1.6;
inline constexpr double ZOOM_STEP = 0.1;

// One window's screen: the factor its pixel density gives, and the pixels per typographic
// point of every font drawn there, which carry that factor alone (the zoom reaches fonts
// through their sizes).
struct ScreenScale {
  double base = 1.0;
  double points = 96.0 / 72.0;
};

// The screen that px() and the fonts answer for: that of the innermost ScaleScope; outside
// any, that of the first window still listed (the program's main one); with none, the
// process's own.
ScreenScale& current_screen();
// A window's screen is listed while the window lives.
void list_screen(ScreenScale& s);
void unlist_screen(ScreenScale& s);

// While it lives, px() and the fonts answer for the given screen: the window being built,
// laid out or painted.
class ScaleScope {
 public:
  explicit ScaleScope(ScreenScale& s);
  ~ScaleScope();
  ScaleScope(const ScaleScope&) = delete;
  ScaleScope& operator=(const ScaleScope&) = delete;

 private:
  ScreenScale* outer_;
};

// The scale state of the current screen, each 1.0 at start. scale() is always
// base_scale() × user_zoom().
double base_scale();
double user_zoom();
double scale();
// Pixels per typographic point used for every font on the current screen.
double point_scaling();

// The arithmetic of init_scaling, for the current screen: the screen factor from the
// pixels per inch (1.0 when they could not be read), then the point scaling from it.
// Returns the point scaling.
double scale_from_dpi(std::optional<double> dpi);

// Changes the zoom by delta, clamped and held to two decimals; true when it changed.
bool bump_zoom(double delta);
// Sets the zoom, clamped and held to two decimals; 0 means 1.0.
void set_zoom(double value);

// Screen pixels for a size in design units.
int px(double n);

// A font description: family, size in points (zoom applied) and weight.
struct Font {
  std::string family;
  int size = 0;
  bool bold = false;
  bool operator==(const Font&) const = default;
};

inline constexpr const char* UI_FAMILY = "Microsoft JhengHei UI";
inline constexpr const char* MONO_FAMILY = "Consolas";

Font ui_font(double size = 11, bool bold = false);
Font mono_font(double size = 9);
// The font's em height in pixels, from its points and the point scaling.
int font_pixels(const Font& font);

// Nearest integer, an exact half going to the even neighbour.
int round_half_even(double v);

}  // namespace deck
