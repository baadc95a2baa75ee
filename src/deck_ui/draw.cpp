#include "deck_ui/draw.h"

#include "deck_ui/gdiplus_h.h"

#include <algorithm>
#include <map>
#include <tuple>
#include <vector>

#include "deck_ui/geometry.h"
#include "deck_ui/text.h"

namespace deck {

namespace {

// By pixel height, not points: the same points come out larger once init_scaling has set
// the point scaling.
using FontKey = std::tuple<std::string, int, bool>;

FontKey key(const Font& f) {
  return {f.family, font_pixels(f), f.bold};
}

struct CachedFont {
  UniqueFont handle;
  FontMetrics metrics;
};

// A device context for measuring text, compatible with the screen.
HDC measuring_dc() {
  static UniqueMemoryDc dc(::CreateCompatibleDC(nullptr));
  return dc.get();
}

CachedFont& cached(const Font& font) {
  static std::map<FontKey, CachedFont> cache;
  auto it = cache.find(key(font));
  if (it != cache.end()) return it->second;
  CachedFont c;
  // A negative height asks for the character (em) height, as point sizes mean.
  c.handle.reset(::CreateFontW(-font_pixels(font), 0, 0, 0, font.bold ? FW_BOLD : FW_NORMAL, FALSE,
                               FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                               CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                               widen(font.family).c_str()));
  HDC dc = measuring_dc();
  Selected sel(dc, c.handle.get());
  TEXTMETRICW tm{};
  ::GetTextMetricsW(dc, &tm);
  SIZE zero{};
  ::GetTextExtentPoint32W(dc, L"0", 1, &zero);
  c.metrics = {static_cast<int>(tm.tmHeight), static_cast<int>(zero.cx)};
  return cache.emplace(key(font), std::move(c)).first->second;
}

class GdiplusSession {
 public:
  GdiplusSession() {
    Gdiplus::GdiplusStartupInput input;
    Gdiplus::GdiplusStartup(&token_, &input, nullptr);
  }
  GdiplusSession(const GdiplusSession&) = delete;
  GdiplusSession& operator=(const GdiplusSession&) = delete;
  ~GdiplusSession() { Gdiplus::GdiplusShutdown(token_); }

 private:
  ULONG_PTR token_ = 0;
};

Gdiplus::Color gdip(Color c) {
  const Color s = shown(c);
  return Gdiplus::Color(255, s.r, s.g, s.b);
}

}  // namespace

std::wstring widen(std::string_view utf8) {
  const std::u16string s = to_utf16(utf8);
  return {s.begin(), s.end()};
}

std::string narrow(std::wstring_view utf16) {
  return to_utf8({reinterpret_cast<const char16_t*>(utf16.data()), utf16.size()});
}

std::string window_text(HWND hwnd) {
  std::wstring buf(static_cast<std::size_t>(::GetWindowTextLengthW(hwnd)) + 1, L'\0');
  buf.resize(
      static_cast<std::size_t>(::GetWindowTextW(hwnd, buf.data(), static_cast<int>(buf.size()))));
  return narrow(buf);
}

HFONT font_handle(const Font& font) {
  return cached(font).handle.get();
}

FontMetrics metrics(const Font& font) {
  return cached(font).metrics;
}

int text_width(const Font& font, std::wstring_view text) {
  HDC dc = measuring_dc();
  Selected sel(dc, font_handle(font));
  SIZE sz{};
  ::GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &sz);
  return sz.cx;
}

HBRUSH brush(Color c) {
  static std::map<COLORREF, UniqueBrush> cache;
  UniqueBrush& b = cache[colorref(c)];
  if (!b) b.reset(::CreateSolidBrush(colorref(c)));
  return b.get();
}

void ensure_gdiplus() {
  static GdiplusSession session;
}

void round_rect(Gdiplus::Graphics& g, double x1, double y1, double x2, double y2, double r,
                const RoundRectStyle& style) {
  Gdiplus::GraphicsPath path;
  for (const Cubic& c : round_rect_outline(x1, y1, x2, y2, r)) {
    path.AddBezier(Gdiplus::PointF(float(c.p0.x), float(c.p0.y)),
                   Gdiplus::PointF(float(c.c1.x), float(c.c1.y)),
                   Gdiplus::PointF(float(c.c2.x), float(c.c2.y)),
                   Gdiplus::PointF(float(c.p3.x), float(c.p3.y)));
  }
  path.CloseFigure();
  if (style.fill) {
    Gdiplus::SolidBrush fill(gdip(*style.fill));
    g.FillPath(&fill, &path);
  }
  if (style.outline) {
    Gdiplus::Pen pen(gdip(*style.outline), style.width);
    g.DrawPath(&pen, &path);
  }
}

Surface::Surface(Size size) : size_{std::max(1, size.w), std::max(1, size.h)} {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = size_.w;
  bi.bmiHeader.biHeight = -size_.h;  // top-down
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  dc_.reset(::CreateCompatibleDC(nullptr));
  void* bits = nullptr;
  bitmap_.reset(::CreateDIBSection(dc_.get(), &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
  pixels_ = static_cast<std::uint32_t*>(bits);
  old_ = ::SelectObject(dc_.get(), bitmap_.get());
}

Surface::~Surface() {
  ::SelectObject(dc_.get(), old_);
}

namespace {

// Pixel k covers [k - 0.5, k + 0.5) in drawing units, in the device [k, k + 1).
void centre_on_pixels(Gdiplus::Graphics& g, float scale) {
  g.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
  g.ScaleTransform(scale, scale);
  g.TranslateTransform(0.5f, 0.5f);
}

}  // namespace

bool gdiplus_antialiases() {
  // A circle drawn with anti-aliasing on: its rim has pixels between the two colours.
  static const bool yes = [] {
    ensure_gdiplus();
    Surface probe({16, 16});
    if (!probe.pixels_) return false;
    {
      Gdiplus::Graphics g(probe.dc());
      g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
      Gdiplus::SolidBrush white(Gdiplus::Color(255, 255, 255, 255));
      g.FillEllipse(&white, 1.3f, 1.3f, 12.4f, 12.4f);
    }
    ::GdiFlush();
    for (int i = 0; i < 16 * 16; ++i) {
      const std::uint32_t v = probe.pixels_[i] & 0xFF;
      if (v != 0 && v != 0xFF) return true;
    }
    return false;
  }();
  return yes;
}

void Surface::smooth(const std::function<void(Gdiplus::Graphics&)>& draw) {
  if (!pixels_) return;
  if (gdiplus_antialiases()) {
    Gdiplus::Graphics g(dc());
    g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    centre_on_pixels(g, 1);
    draw(g);
    return;
  }
  // Where GDI+ draws hard edges: four times the size, then each 4 × 4 block averaged. A
  // GDI+ bitmap on memory of our own is the quickest target there.
  constexpr int S = 4;
  const int w = size_.w * S, h = size_.h * S;
  ::GdiFlush();  // GDI drawing so far must be in the pixels
  std::vector<std::uint32_t> big(std::size_t(w) * h);
  for (int y = 0; y < h; ++y) {
    const std::uint32_t* src = pixels_ + (y / S) * size_.w;
    std::uint32_t* dst = big.data() + std::size_t(y) * w;
    for (int x = 0; x < w; ++x) dst[x] = src[x / S];
  }
  {
    Gdiplus::Bitmap bmp(w, h, w * 4, PixelFormat32bppRGB, reinterpret_cast<BYTE*>(big.data()));
    Gdiplus::Graphics g(&bmp);
    centre_on_pixels(g, S);
    draw(g);
  }
  for (int y = 0; y < size_.h; ++y) {
    for (int x = 0; x < size_.w; ++x) {
      unsigned r = 0, gr = 0, b = 0;
      for (int dy = 0; dy < S; ++dy) {
        const std::uint32_t* row = big.data() + std::size_t(y * S + dy) * w + x * S;
        for (int dx = 0; dx < S; ++dx) {
          r += (row[dx] >> 16) & 0xFF;
          gr += (row[dx] >> 8) & 0xFF;
          b += row[dx] & 0xFF;
        }
      }
      constexpr unsigned n = S * S;
      pixels_[y * size_.w + x] =
          ((r + n / 2) / n) << 16 | ((gr + n / 2) / n) << 8 | (b + n / 2) / n;
    }
  }
}

void Surface::copy_to(HDC target, const RECT& area) const {
  ::BitBlt(target, area.left, area.top, area.right - area.left, area.bottom - area.top, dc_.get(),
           area.left, area.top, SRCCOPY);
}

}  // namespace deck
