// The kit's text drawing with the fonts of the prefix: emoji and Chinese come out as glyphs,
// and a label's measured size holds what it draws.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "deck_ui/controls.h"
#include "deck_ui/draw.h"

namespace deck {
namespace {

// The pixels of a drawing in a font, white on black, one bit each.
std::vector<bool> ink(const Font& font, const std::function<void(HDC, int)>& draw) {
  const int line = metrics(font).line;
  Surface s({3 * line, 2 * line});
  draw(s.dc(), line / 2);
  std::vector<bool> bits;
  for (int y = 0; y < s.size().h; ++y)
    for (int x = 0; x < s.size().w; ++x) bits.push_back(::GetPixel(s.dc(), x, y) != 0);
  return bits;
}

// One character as the kit draws it in the font.
std::vector<bool> drawn_ink(const Font& font, std::wstring_view ch) {
  return ink(font, [&](HDC dc, int at) { draw_text(dc, font, ch, at, at, {255, 255, 255}); });
}

// The font's missing-glyph box: glyph 0.
std::vector<bool> box_ink(const Font& font) {
  return ink(font, [&](HDC dc, int at) {
    Selected sel(dc, font_handle(font));
    ::SetTextColor(dc, RGB(255, 255, 255));
    ::SetBkMode(dc, TRANSPARENT);
    const WORD box = 0;
    ::ExtTextOutW(dc, at, at, ETO_GLYPH_INDEX, nullptr, reinterpret_cast<LPCWSTR>(&box), 1,
                  nullptr);
  });
}

// Whether the font itself maps the character (one or two UTF-16 units) to a glyph of its
// own. Uniscribe, without a script, reads the font's character map.
bool has_glyph(const Font& font, std::wstring_view ch) {
  UniqueMemoryDc dc(::CreateCompatibleDC(nullptr));
  Selected sel(dc.get(), font_handle(font));
  ShapingCache cache;
  SCRIPT_FONTPROPERTIES props{};
  props.cBytes = sizeof props;
  SCRIPT_ANALYSIS none{};
  WORD glyphs[4] = {}, clusters[2] = {};
  SCRIPT_VISATTR attr[4] = {};
  int count = 0;
  return SUCCEEDED(::ScriptGetFontProperties(dc.get(), cache.get(), &props)) &&
         SUCCEEDED(::ScriptShape(dc.get(), cache.get(), ch.data(), static_cast<int>(ch.size()), 4,
                                 &none, glyphs, clusters, attr, &count)) &&
         count == 1 && glyphs[0] != props.wgDefault;
}

bool invisible(wchar_t c) {
  return c == L' ' || c == 0x3000 || c == 0xFE0F || c == 0x200D;
}

struct DrawCase {
  std::wstring text;
  double points;  // of the UI font, at zoom 1
  bool bold;
};
void PrintTo(const DrawCase& c, std::ostream* os) {
  *os << base::narrow(c.text);
}

class DeckTextDraw : public ::testing::TestWithParam<DrawCase> {
 protected:
  void SetUp() override {
    scale_from_dpi(96);
    set_zoom(1.0);
  }
};

TEST_P(DeckTextDraw, EveryCharacterIsAGlyphOfTheFontThatDrawsItNotABox) {
  const auto& [text, points, bold] = GetParam();
  const Font font = ui_font(points, bold);
  std::wstring drawn;
  for (const TextPiece& piece : text_pieces(font, text)) {
    drawn += piece.text;
    const std::vector<bool> box = box_ink(piece.font);
    for (std::size_t i = 0; i < piece.text.size(); ++i) {
      if (invisible(piece.text[i])) continue;
      const std::size_t len = IS_HIGH_SURROGATE(piece.text[i]) ? 2 : 1;
      const std::wstring ch = piece.text.substr(i, len);
      EXPECT_TRUE(has_glyph(piece.font, ch))
          << base::narrow(ch) << " is not in " << piece.font.family;
      const std::vector<bool> glyph = drawn_ink(piece.font, ch);
      EXPECT_NE(glyph, box) << base::narrow(ch) << " is a box in " << piece.font.family;
      EXPECT_NE(std::count(glyph.begin(), glyph.end(), true), 0)
          << base::narrow(ch) << " draws nothing in " << piece.font.family;
      i += len - 1;
    }
  }
  // The prefix has a font for each character: none is left out.
  EXPECT_EQ(drawn, text);
}

// The panel's texts with emoji: the verdict, bold, and the account line in the footer.
INSTANTIATE_TEST_SUITE_P(PanelTexts, DeckTextDraw,
                         ::testing::Values(DrawCase{L"🟢 現在可以上網", 13, true},
                                           DrawCase{L"🔴 現在是不能上網的時段", 13, true},
                                           DrawCase{L"🛡️ 系統管理員", 9, false},
                                           DrawCase{L"⚠️ 一般權限（改設定會失敗）",
                                                    9, false}));

// The box of the pixels that differ from the background, in a label's own coordinates.
struct Ink {
  int left = 0;
  int right = 0, bottom = 0;  // one past the last column and row
};

Ink ink_of(const Label& l, Color bg) {
  RECT rc{};
  ::GetClientRect(l.hwnd(), &rc);
  Surface s({rc.right, rc.bottom});
  ::SendMessageW(l.hwnd(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(s.dc()), PRF_CLIENT);
  Ink box{rc.right, 0, 0};
  for (int y = 0; y < rc.bottom; ++y) {
    for (int x = 0; x < rc.right; ++x) {
      if (from_colorref(::GetPixel(s.dc(), x, y)) == bg) continue;
      box.left = std::min(box.left, x);
      box.right = std::max(box.right, x + 1);
      box.bottom = std::max(box.bottom, y + 1);
    }
  }
  return box;
}

struct HoldCase {
  double zoom;
  int wraplength;  // in pixels at zoom 1
};
void PrintTo(const HoldCase& c, std::ostream* os) {
  *os << "zoom " << c.zoom << ", wrapped at " << c.wraplength;
}

class DeckLabelHolds : public ::testing::TestWithParam<HoldCase> {
 protected:
  void SetUp() override {
    scale_from_dpi(96);
    set_zoom(GetParam().zoom);
  }
  void TearDown() override { set_zoom(1.0); }
  Window win{"deck test"};
};

// Drawn in a label far larger than it asks for, the text stays inside the measured size
// and fills it: the emoji from the left edge, the widest line to the right edge.
TEST_P(DeckLabelHolds, WhatItDrawsInTheSizeItMeasures) {
  const Color bg{0, 0, 0};
  const Font font = ui_font(13, true);
  Label& l = win.add<Label>("🟢 暫時開放中，今天 21:30 結束",
                            LabelStyle{.fg = {255, 255, 255},
                                       .bg = bg,
                                       .font = font,
                                       .wraplength = px(GetParam().wraplength),
                                       .anchor = Anchor::nw});
  const Size size = l.measure();
  l.arrange({0, 0, size.w + 80, size.h + 80});
  const Ink drawn = ink_of(l, bg);
  EXPECT_LE(drawn.right, size.w);
  EXPECT_LE(drawn.bottom, size.h);
  EXPECT_LT(drawn.left, text_width(font, L"🟢") / 2);  // the emoji is there
  EXPECT_GE(drawn.right, size.w - metrics(font).line / 2);
  EXPECT_GE(drawn.bottom, size.h - metrics(font).line);
}

INSTANTIATE_TEST_SUITE_P(ZoomAndWrap, DeckLabelHolds,
                         ::testing::Values(HoldCase{1.0, 0}, HoldCase{1.0, 120}, HoldCase{1.5, 0},
                                           HoldCase{2.0, 160}));

}  // namespace
}  // namespace deck
