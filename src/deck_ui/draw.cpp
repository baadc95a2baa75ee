#include "deck_ui/draw.h"

#include "deck_ui/gdiplus_h.h"

#include <d2d1.h>
#include <dwrite.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <utility>
#include <vector>

#include "deck_ui/core/geometry.h"
#include "deck_ui/core/text.h"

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
  int ascent = 0;  // from the top of a line to its baseline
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
                               base::widen(font.family).c_str()));
  HDC dc = measuring_dc();
  Selected sel(dc, c.handle.get());
  TEXTMETRICW tm{};
  ::GetTextMetricsW(dc, &tm);
  SIZE zero{};
  ::GetTextExtentPoint32W(dc, L"0", 1, &zero);
  c.metrics = {static_cast<int>(tm.tmHeight), static_cast<int>(zero.cx)};
  c.ascent = static_cast<int>(tm.tmAscent);
  return cache.emplace(key(font), std::move(c)).first->second;
}

int gdi_width(const Font& font, std::wstring_view text) {
  HDC dc = measuring_dc();
  Selected sel(dc, font_handle(font));
  SIZE sz{};
  ::GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &sz);
  return sz.cx;
}

Font emoji_font(const Font& font) {
  return {EMOJI_FAMILY, font.size, font.bold};
}

// The owned result of a COM call that hands its object back through a pointer; empty when
// the call failed.
template <typename T, typename Create>
UniqueCom<T> created(Create&& create) {
  T* made = nullptr;
  const HRESULT hr = create(&made);
  UniqueCom<T> owned(made);
  if (FAILED(hr)) owned.reset();
  return owned;
}

// The pixels of box in the 32-bit bitmap selected into dc, top row first, the box cut to the
// bitmap first; none when the bitmap is not such a one or the box lies outside it.
std::vector<std::uint32_t> pixels(HDC dc, RECT& box) {
  DIBSECTION dib{};
  if (::GetObjectW(::GetCurrentObject(dc, OBJ_BITMAP), sizeof dib, &dib) != sizeof dib ||
      dib.dsBm.bmBitsPixel != 32 || !dib.dsBm.bmBits)
    return {};
  const RECT bitmap{0, 0, dib.dsBm.bmWidth, dib.dsBm.bmHeight};
  if (!::IntersectRect(&box, &box, &bitmap)) return {};
  ::GdiFlush();  // what GDI drew so far must be in the bits
  const auto* bits = static_cast<const std::uint8_t*>(dib.dsBm.bmBits);
  const bool top_down = dib.dsBmih.biHeight < 0;
  std::vector<std::uint32_t> out;
  for (int y = box.top; y < box.bottom; ++y) {
    const int row = top_down ? y : dib.dsBm.bmHeight - 1 - y;
    const auto* line = reinterpret_cast<const std::uint32_t*>(bits + row * dib.dsBm.bmWidthBytes);
    out.insert(out.end(), line + box.left, line + box.right);
  }
  return out;
}

// Emoji drawn by Direct2D, which draws the colour layers of the emoji face. There is none
// where Direct2D, DirectWrite or the emoji face is missing (old Windows, Wine without
// them): GDI draws the emoji there.
class ColourEmoji {
 public:
  static const ColourEmoji* get() {
    static const std::unique_ptr<ColourEmoji> one = make();
    return one.get();
  }

  bool has(char32_t c) const {
    BOOL yes = FALSE;
    return SUCCEEDED(face_->HasCharacter(c, &yes)) && yes;
  }

  UniqueCom<IDWriteTextLayout> layout(const Font& font, std::wstring_view text) const {
    const std::wstring family = base::widen(EMOJI_FAMILY);
    const auto format = created<IDWriteTextFormat>([&](IDWriteTextFormat** out) {
      return dwrite_->CreateTextFormat(
          family.c_str(), nullptr, font.bold ? DWRITE_FONT_WEIGHT_BOLD : DWRITE_FONT_WEIGHT_NORMAL,
          DWRITE_FONT_STYLE_NORMAL, DWRITE_FONT_STRETCH_NORMAL,
          static_cast<float>(font_pixels(font)), L"zh-TW", out);
    });
    if (!format) return {};
    format->SetWordWrapping(DWRITE_WORD_WRAPPING_NO_WRAP);
    constexpr float ROOM = 1e5f;  // one line, never wrapped
    return created<IDWriteTextLayout>([&](IDWriteTextLayout** out) {
      return dwrite_->CreateTextLayout(text.data(), static_cast<UINT32>(text.size()), format.get(),
                                       ROOM, ROOM, out);
    });
  }

  // Draws the layout in box of the 32-bit bitmap selected into dc, its top left corner at
  // (box.left, top), cut to the bitmap. What lies in the box stays beneath: Direct2D is given it
  // first, as not every DC render target reads the DC (Wine's starts from black).
  bool draw(HDC dc, RECT box, IDWriteTextLayout& layout, int top, Color fg) const {
    const int left = box.left;
    const std::vector<std::uint32_t> beneath = pixels(dc, box);
    if (beneath.empty()) return false;
    const D2D1_SIZE_U size{static_cast<UINT32>(box.right - box.left),
                           static_cast<UINT32>(box.bottom - box.top)};
    if (FAILED(target_->BindDC(dc, &box))) return false;
    const D2D1_BITMAP_PROPERTIES opaque{
        {DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_IGNORE}, 96.f, 96.f};
    const auto background = created<ID2D1Bitmap>([&](ID2D1Bitmap** out) {
      return target_->CreateBitmap(size, beneath.data(), size.width * 4, &opaque, out);
    });
    const D2D1_COLOR_F colour{fg.r / 255.f, fg.g / 255.f, fg.b / 255.f, 1.f};
    const auto brush = created<ID2D1SolidColorBrush>(
        [&](ID2D1SolidColorBrush** out) { return target_->CreateSolidColorBrush(colour, out); });
    if (!background || !brush) return false;
    const D2D1_RECT_F whole{0.f, 0.f, static_cast<float>(size.width),
                            static_cast<float>(size.height)};
    target_->BeginDraw();
    target_->DrawBitmap(background.get(), whole, 1.f,
                        D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR, nullptr);
    const D2D1_POINT_2F origin{static_cast<float>(left - box.left),
                               static_cast<float>(top - box.top)};
    target_->DrawTextLayout(origin, &layout, brush.get(), D2D1_DRAW_TEXT_OPTIONS_ENABLE_COLOR_FONT);
    return SUCCEEDED(target_->EndDraw());
  }

 private:
  static std::unique_ptr<ColourEmoji> make() {
    auto e = std::make_unique<ColourEmoji>();
    e->dwrite_ = created<IDWriteFactory>([](IDWriteFactory** out) {
      return ::DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                                   reinterpret_cast<IUnknown**>(out));
    });
    e->d2d_ = created<ID2D1Factory>([](ID2D1Factory** out) {
      return ::D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, __uuidof(ID2D1Factory), nullptr,
                                 reinterpret_cast<void**>(out));
    });
    if (!e->dwrite_ || !e->d2d_) return nullptr;
    const D2D1_RENDER_TARGET_PROPERTIES props{D2D1_RENDER_TARGET_TYPE_DEFAULT,
                                              {DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_IGNORE},
                                              96.f,  // one unit a pixel
                                              96.f,
                                              D2D1_RENDER_TARGET_USAGE_NONE,
                                              D2D1_FEATURE_LEVEL_DEFAULT};
    e->target_ = created<ID2D1DCRenderTarget>(
        [&](ID2D1DCRenderTarget** out) { return e->d2d_->CreateDCRenderTarget(&props, out); });
    e->face_ = emoji_face(*e->dwrite_.get());
    if (!e->target_ || !e->face_) return nullptr;
    return e;
  }

  // The emoji face among the installed fonts; DirectWrite would quietly take another one.
  static UniqueCom<IDWriteFont> emoji_face(IDWriteFactory& dwrite) {
    const auto fonts = created<IDWriteFontCollection>(
        [&](IDWriteFontCollection** out) { return dwrite.GetSystemFontCollection(out, FALSE); });
    if (!fonts) return {};
    const std::wstring family = base::widen(EMOJI_FAMILY);
    UINT32 index = 0;
    BOOL exists = FALSE;
    if (FAILED(fonts->FindFamilyName(family.c_str(), &index, &exists)) || !exists) return {};
    const auto members = created<IDWriteFontFamily>(
        [&](IDWriteFontFamily** out) { return fonts->GetFontFamily(index, out); });
    if (!members) return {};
    return created<IDWriteFont>([&](IDWriteFont** out) {
      return members->GetFirstMatchingFont(DWRITE_FONT_WEIGHT_NORMAL, DWRITE_FONT_STRETCH_NORMAL,
                                           DWRITE_FONT_STYLE_NORMAL, out);
    });
  }

  UniqueCom<IDWriteFactory> dwrite_;
  UniqueCom<ID2D1Factory> d2d_;
  UniqueCom<ID2D1DCRenderTarget> target_;
  UniqueCom<IDWriteFont> face_;
};

// The characters of text for which keep(code point) holds, each whole.
template <typename Keep>
std::wstring kept(std::wstring_view text, Keep&& keep) {
  std::wstring out;
  for (std::size_t i = 0; i < text.size();) {
    const bool pair = i + 1 < text.size() && IS_SURROGATE_PAIR(text[i], text[i + 1]);
    const std::size_t len = pair ? 2 : 1;
    const char32_t c =
        pair ? 0x10000 + ((char32_t(text[i]) - 0xD800) << 10) + (text[i + 1] - 0xDC00) : text[i];
    if (keep(c, text.substr(i, len))) out += text.substr(i, len);
    i += len;
  }
  return out;
}

// The characters of text that the font has a glyph for, and those glyphs. Uniscribe finds
// them also beyond the Basic Multilingual Plane, where Wine's ExtTextOutW of the characters
// draws boxes.
struct Glyphs {
  std::wstring text;
  std::vector<WORD> glyphs;
};

Glyphs gdi_glyphs(const Font& font, std::wstring_view text) {
  HDC dc = measuring_dc();
  Selected sel(dc, font_handle(font));
  ShapingCache cache;
  SCRIPT_FONTPROPERTIES props{};
  props.cBytes = sizeof props;
  Glyphs out;
  if (FAILED(::ScriptGetFontProperties(dc, cache.get(), &props))) return out;
  out.text = kept(text, [&](char32_t, std::wstring_view ch) {
    SCRIPT_ANALYSIS shaping{};  // no script: glyphs straight from the font's table
    constexpr int ROOM = 4;     // a glyph for each UTF-16 unit at least, as Uniscribe wants
    WORD glyph[ROOM] = {}, clusters[2] = {};
    SCRIPT_VISATTR attr[ROOM] = {};
    int glyphs = 0;
    const bool found =
        SUCCEEDED(::ScriptShape(dc, cache.get(), ch.data(), static_cast<int>(ch.size()), ROOM,
                                &shaping, glyph, clusters, attr, &glyphs)) &&
        glyphs == 1 && glyph[0] != props.wgDefault;
    if (found) out.glyphs.push_back(glyph[0]);
    return found;
  });
  return out;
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

}  // namespace

Gdiplus::Color gdip(Color c) {
  const Color s = shown(c);
  return Gdiplus::Color(255, s.r, s.g, s.b);
}

struct EmojiRun {
  std::wstring text;  // the characters the emoji face has
  int width = 0;
  int ascent = 0;                       // from the top of the run to its baseline
  UniqueCom<IDWriteTextLayout> layout;  // set when Direct2D draws it
  std::vector<WORD> glyphs;             // otherwise GDI draws these
};

namespace {

// Emoji runs are few and short (a status mark), and measured again at every layout.
const EmojiRun& emoji_run(const Font& font, std::wstring_view text) {
  static std::map<std::pair<FontKey, std::wstring>, EmojiRun> cache;
  auto [it, added] = cache.try_emplace({key(font), std::wstring(text)});
  EmojiRun& run = it->second;
  if (!added) return run;
  if (const ColourEmoji* colour = ColourEmoji::get()) {
    run.text =
        kept(text, [&](char32_t c, std::wstring_view) { return joins_emoji(c) || colour->has(c); });
    run.layout = colour->layout(font, run.text);
    DWRITE_TEXT_METRICS size{};
    DWRITE_LINE_METRICS line{};
    UINT32 lines = 0;
    if (run.layout && SUCCEEDED(run.layout->GetMetrics(&size)) &&
        SUCCEEDED(run.layout->GetLineMetrics(&line, 1, &lines))) {
      run.width = static_cast<int>(std::ceil(size.widthIncludingTrailingWhitespace));
      run.ascent = static_cast<int>(std::lround(line.baseline));
      return run;
    }
    run.layout.reset();
  }
  const Font face = emoji_font(font);
  Glyphs found = gdi_glyphs(face, text);
  run.text = std::move(found.text);
  run.glyphs = std::move(found.glyphs);
  HDC dc = measuring_dc();
  Selected sel(dc, font_handle(face));
  SIZE size{};
  ::GetTextExtentPointI(dc, run.glyphs.data(), static_cast<int>(run.glyphs.size()), &size);
  run.width = size.cx;
  run.ascent = cached(face).ascent;
  return run;
}

}  // namespace

std::string window_text(HWND hwnd) {
  std::wstring buf(static_cast<std::size_t>(::GetWindowTextLengthW(hwnd)) + 1, L'\0');
  buf.resize(
      static_cast<std::size_t>(::GetWindowTextW(hwnd, buf.data(), static_cast<int>(buf.size()))));
  return base::narrow(buf);
}

HFONT font_handle(const Font& font) {
  return cached(font).handle.get();
}

FontMetrics metrics(const Font& font) {
  return cached(font).metrics;
}

int text_width(const Font& font, std::wstring_view text) {
  int width = 0;
  for (const TextPiece& p : text_pieces(font, text)) width += p.width;
  return width;
}

std::vector<TextPiece> text_pieces(const Font& font, std::wstring_view text) {
  const std::u16string_view t(reinterpret_cast<const char16_t*>(text.data()), text.size());
  std::vector<TextPiece> pieces;
  for (const ScriptRun& run : script_runs(t)) {
    const std::wstring_view part = text.substr(run.begin, run.end - run.begin);
    if (run.script == Script::emoji) {
      const EmojiRun& e = emoji_run(font, part);
      pieces.push_back({e.text, emoji_font(font), e.width, &e});
    } else if (!pieces.empty() && !pieces.back().emoji) {
      pieces.back().text += part;
    } else {
      pieces.push_back({std::wstring(part), font});
    }
  }
  for (TextPiece& p : pieces) {
    if (!p.emoji) p.width = gdi_width(font, p.text);
  }
  return pieces;
}

void draw_text(HDC dc, const Font& font, std::wstring_view text, int x, int y, Color fg) {
  const int baseline = y + cached(font).ascent;
  const int line = metrics(font).line;
  ::SetTextColor(dc, colorref(fg));
  ::SetBkMode(dc, TRANSPARENT);
  for (const TextPiece& p : text_pieces(font, text)) {
    const ColourEmoji* colour = ColourEmoji::get();
    const RECT box{x, y, x + p.width, y + line};
    const bool drawn =
        p.emoji && p.emoji->layout && colour &&
        colour->draw(dc, box, *p.emoji->layout.get(), baseline - p.emoji->ascent, fg);
    if (!drawn) {
      Selected sel(dc, font_handle(p.font));
      const int top = baseline - cached(p.font).ascent;
      if (p.emoji && !p.emoji->glyphs.empty()) {
        const std::vector<WORD>& g = p.emoji->glyphs;
        ::ExtTextOutW(dc, x, top, ETO_GLYPH_INDEX, nullptr, reinterpret_cast<LPCWSTR>(g.data()),
                      static_cast<UINT>(g.size()), nullptr);
      } else {
        ::ExtTextOutW(dc, x, top, 0, nullptr, p.text.data(), static_cast<UINT>(p.text.size()),
                      nullptr);
      }
    }
    x += p.width;
  }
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

void Surface::smooth(const Look& look, const std::function<void(Gdiplus::Graphics&)>& draw) {
  if (!pixels_) return;
  // Kept for the life of the process, like the fonts; zoom steps make new sizes, so all
  // go at once when there are more than a panel ever shows.
  static std::mutex mu;
  static std::map<std::pair<Look, std::pair<int, int>>, std::vector<std::uint32_t>> kept;
  const auto key = std::pair(look, std::pair(size_.w, size_.h));
  const std::size_t n = std::size_t(size_.w) * size_.h;
  {
    const std::lock_guard lock(mu);
    if (const auto it = kept.find(key); it != kept.end()) {
      ::GdiFlush();
      std::copy(it->second.begin(), it->second.end(), pixels_);
      return;
    }
  }
  smooth(draw);
  ::GdiFlush();
  const std::lock_guard lock(mu);
  if (kept.size() >= 256) kept.clear();
  kept.emplace(key, std::vector<std::uint32_t>(pixels_, pixels_ + n));
}

void Surface::border(int width, Color c) {
  const int w = size_.w, h = size_.h;
  for (const RECT& edge : {RECT{0, 0, w, width}, RECT{0, h - width, w, h}, RECT{0, 0, width, h},
                           RECT{w - width, 0, w, h}})
    ::FillRect(dc(), &edge, brush(c));
}

void Surface::copy_to(HDC target, const RECT& area) const {
  ::BitBlt(target, area.left, area.top, area.right - area.left, area.bottom - area.top, dc_.get(),
           area.left, area.top, SRCCOPY);
}

}  // namespace deck
