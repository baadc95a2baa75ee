// Drawing on Win32: colours, cached fonts and brushes, double-buffered painting and the
// anti-aliased rounded rectangle.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf.h"
#include "deck_ui/contrast.h"
#include "deck_ui/core/layout.h"
#include "deck_ui/core/palette.h"
#include "deck_ui/core/scale.h"
#include "deck_ui/handles.h"

namespace Gdiplus {
class Graphics;
class Color;
}  // namespace Gdiplus

namespace deck {

// A palette colour as GDI draws it now: the system's colour in high contrast.
inline COLORREF colorref(Color c) {
  const Color s = shown(c);
  return RGB(s.r, s.g, s.b);
}
inline Color from_colorref(COLORREF c) {
  return {GetRValue(c), GetGValue(c), GetBValue(c)};
}
// The same for GDI+.
Gdiplus::Color gdip(Color c);

// A window's text as UTF-8.
std::string window_text(HWND hwnd);

// GDI objects for a font description or a colour, created once and kept for the life of
// the process: widgets ask for them at every paint.
HFONT font_handle(const Font& font);
HBRUSH brush(Color c);

struct FontMetrics {
  int line = 0;  // height of one line
  int zero = 0;  // width of the digit "0", the unit of widths in characters
};
FontMetrics metrics(const Font& font);

// The face that draws emoji, in colour since Windows 8.1.
inline constexpr const char* EMOJI_FAMILY = "Segoe UI Emoji";

// A run of emoji as measured for drawing; defined where text is drawn.
struct EmojiRun;

// One piece of a line of text as it is drawn: emoji in the emoji face at the size of the
// text's font (in colour where Direct2D can), everything else in the font itself.
// Characters that the emoji face lacks are left out, so that none shows as a box.
struct TextPiece {
  std::wstring text;
  Font font;
  int width = 0;
  const EmojiRun* emoji = nullptr;  // set for a run of emoji
};
std::vector<TextPiece> text_pieces(const Font& font, std::wstring_view text);
// Width of a line of text in the font, in pixels: the widths of its pieces together.
int text_width(const Font& font, std::wstring_view text);
// Draws a line of text in the font with its top left corner at (x, y).
void draw_text(HDC dc, const Font& font, std::wstring_view text, int x, int y, Color fg);

// GDI+ is started once, on the first use, and shut down when the process ends.
void ensure_gdiplus();

struct RoundRectStyle {
  std::optional<Color> fill;     // none: not filled
  std::optional<Color> outline;  // none: no outline
  float width = 1;               // outline width in pixels
};

// The smoothed polygon of round_rect_outline, anti-aliased.
void round_rect(Gdiplus::Graphics& g, double x1, double y1, double x2, double y2, double r,
                const RoundRectStyle& style);

// Where widgets paint: a 32-bit bitmap of the client size with a device context, copied
// to the window when done, so a repaint never shows half-drawn states.
class Surface {
 public:
  explicit Surface(Size size);
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;
  ~Surface();

  HDC dc() const { return dc_.get(); }
  Size size() const { return size_; }
  // Draws with GDI+ in pixel units, anti-aliased. Where GDI+ itself draws hard edges (as
  // Wine's does), it draws at four times the size and averages each 4 × 4 block back.
  // A coordinate names the centre of a pixel, so a 1-pixel line at x = 1 covers column 1.
  void smooth(const std::function<void(Gdiplus::Graphics&)>& draw);
  // The same for a drawing that `look` decides entirely, together with the surface's size
  // and a surface of one colour under it (named in `look`): each look is drawn once and
  // then copied. A button drawn again in a state it had before, or like another of its
  // size, costs a copy instead of the drawing (four times the size where GDI+ has hard
  // edges: milliseconds a button).
  using Look = std::vector<std::uint32_t>;
  void smooth(const Look& look, const std::function<void(Gdiplus::Graphics&)>& draw);
  // Fills a band `width` pixels wide along all four edges: a field's mark or focus ring.
  void border(int width, Color c);
  void copy_to(HDC target, const RECT& area) const;

 private:
  Size size_;
  UniqueMemoryDc dc_;
  UniqueBitmap bitmap_;
  std::uint32_t* pixels_ = nullptr;  // top-down rows, 0x00RRGGBB
  HGDIOBJ old_ = nullptr;

  friend bool gdiplus_antialiases();
};

// Whether this GDI+ draws anti-aliased edges itself; found out once, by drawing a circle.
bool gdiplus_antialiases();

}  // namespace deck
