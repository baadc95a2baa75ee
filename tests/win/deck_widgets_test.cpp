// The kit's widgets in hidden windows: what they do, and what they draw.
#include <windows.h>

#include <richedit.h>

#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "deck_ui/controls.h"
#include "deck_ui/core/looks.h"
#include "deck_ui/draw.h"
#include "deck_ui/events.h"
#include "win/painted.h"

namespace deck {
namespace {

// A hidden top-level window at 96 dpi and zoom 1.0, laid out before each check.
class DeckWidgets : public ::testing::Test {
 protected:
  void SetUp() override {
    scale_from_dpi(96);
    set_zoom(1.0);
    win.place(0, 0, 600, 400);
  }
  void settle() {
    win.relayout();
    process_events();
  }
  // The colour the widget paints at (x, y).
  static Color pixel(const Widget& w, int x, int y) { return painted(w.hwnd(), x, y); }
  static void press(const Widget& w) {
    ::SendMessageW(w.hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  }
  static void enter(const Widget& w) {
    ::SendMessageW(w.hwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
  }
  static void leave(const Widget& w) { ::SendMessageW(w.hwnd(), WM_MOUSELEAVE, 0, 0); }

  Window win{"deck test"};
};

TEST_F(DeckWidgets, ButtonActsOnThePressOnlyWhenEnabled) {
  int runs = 0;
  Btn& b = win.add<Btn>("立即斷網", [&] { ++runs; });
  win.pack(b, {});
  settle();
  press(b);
  EXPECT_EQ(runs, 1);
  ::SendMessageW(b.hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));  // the release does nothing
  EXPECT_EQ(runs, 1);
  b.set_enabled(false);
  press(b);
  EXPECT_EQ(runs, 1);
  b.set_enabled(true);
  press(b);
  EXPECT_EQ(runs, 2);
  // The press never reaches the parent: no WM_PARENTNOTIFY for it.
  EXPECT_TRUE(::GetWindowLongPtrW(b.hwnd(), GWL_EXSTYLE) & WS_EX_NOPARENTNOTIFY);
  // A button without a command takes the press too.
  Btn& bare = win.add<Btn>("A+");
  press(bare);
}

TEST_F(DeckWidgets, ButtonPaintsItsStateWithRoundedCorners) {
  Btn& b = win.add<Btn>(
      "儲存時段", [] {}, BtnStyle{.width = 100, .height = 36});
  win.pack(b, {});
  settle();
  EXPECT_EQ(b.width_px(), 100);
  EXPECT_EQ(pixel(b, 50, 8), GOLD);
  EXPECT_EQ(pixel(b, 0, 0), BG);  // the corner blends with the parent
  enter(b);
  EXPECT_TRUE(b.hover());
  EXPECT_EQ(pixel(b, 50, 8), GOLD_HI);
  leave(b);
  b.set_enabled(false);
  EXPECT_EQ(pixel(b, 50, 8), CARD);
  Btn& ghost = win.add<Btn>(
      "x", [] {}, BtnStyle{.kind = deck::ButtonKind::danger, .bg = CARD});
  win.pack(ghost, {});
  settle();
  EXPECT_EQ(pixel(ghost, 0, 0), CARD);
  EXPECT_EQ(pixel(ghost, 70, 1), RED);  // the outline
}

TEST_F(DeckWidgets, HoverChangesNothingWhileDisabled) {
  Btn& b = win.add<Btn>("暫停管理");
  win.pack(b, {});
  settle();
  b.set_enabled(false);
  const int draws = b.draws();
  enter(b);
  leave(b);
  enter(b);
  EXPECT_FALSE(b.hover());
  EXPECT_EQ(b.draws(), draws);
  b.set_enabled(true);
  leave(b);  // the pointer left while it was disabled: still no hover
  enter(b);
  EXPECT_TRUE(b.hover());
  enter(b);  // moving inside is not entering again
  EXPECT_EQ(b.draws(), draws + 2);
}

TEST_F(DeckWidgets, GlowRedrawsOnlyOnAChange) {
  Btn& b = win.add<Btn>("暫停管理");
  win.pack(b, {});
  settle();
  const int draws = b.draws();
  b.set_glow(GOLD_HI);
  EXPECT_EQ(b.draws(), draws + 1);
  EXPECT_EQ(pixel(b, 70, 2), GOLD_HI);
  b.set_glow(GOLD_HI);
  EXPECT_EQ(b.draws(), draws + 1);
  b.set_glow();
  EXPECT_EQ(b.glow(), std::nullopt);
  EXPECT_EQ(b.draws(), draws + 2);
  EXPECT_EQ(pixel(b, 70, 2), GOLD);
  b.set_glow();
  EXPECT_EQ(b.draws(), draws + 2);
}

TEST_F(DeckWidgets, AButtonLooksTheSameEachTimeItIsDrawnInAStateAndAnotherLikeItToo) {
  // Drawn shapes are kept by their look: a state drawn again must not come back in the
  // look of another, nor a button of the same size in another's. A ghost one, so that
  // pressed is a look of its own.
  const BtnStyle style{.kind = ButtonKind::ghost, .width = 120, .height = 36};
  Btn& b = win.add<Btn>(
      "一樣", [] {}, style);
  Btn& twin = win.add<Btn>(
      "一樣", [] {}, style);
  win.pack(b, {});
  win.pack(twin, {});
  settle();
  const std::vector<std::function<void(Btn&)>> states = {
      [](Btn&) {},
      [](Btn& x) { enter(x); },
      [](Btn& x) { x.set_enabled(false); },
      [](Btn& x) { x.set_glow(GOLD_HI); },
      [](Btn& x) { x.set_pressed(true); },
  };
  const auto drawn_in = [&](Btn& x, size_t i) {
    leave(x);
    x.set_glow();
    x.set_pressed(false);
    x.set_enabled(true);
    states[i](x);
    return painted(x.hwnd());
  };
  std::vector<std::vector<COLORREF>> first;
  for (size_t i = 0; i < states.size(); ++i) first.push_back(drawn_in(b, i));
  for (size_t i = 0; i < states.size(); ++i) {
    for (size_t j = 0; j < i; ++j) EXPECT_NE(first[i], first[j]) << "states " << i << ", " << j;
    EXPECT_EQ(drawn_in(b, i), first[i]) << "state " << i << " drawn again";
    EXPECT_EQ(drawn_in(twin, i), first[i]) << "state " << i << " of a button like it";
  }
}

// The chosen one of a row of ghost buttons wears the primary colours, and only while chosen.
TEST_F(DeckWidgets, APressedButtonIsDrawnAsAPrimaryOne) {
  Btn& ghost = win.add<Btn>(
      "小安", [] {}, BtnStyle{.kind = ButtonKind::ghost});
  Btn& primary = win.add<Btn>(
      "小安", [] {}, BtnStyle{.kind = ButtonKind::primary});
  win.pack(ghost, {});
  win.pack(primary, {});
  settle();
  EXPECT_EQ(pixel(ghost, 20, 19), btn_colors(ButtonKind::ghost, true, false).fill);
  const int draws = ghost.draws();
  ghost.set_pressed(true);
  ghost.set_pressed(true);
  EXPECT_EQ(ghost.draws(), draws + 1);
  EXPECT_TRUE(ghost.pressed());
  EXPECT_EQ(pixel(ghost, 20, 19), btn_colors(ButtonKind::primary, true, false).fill);
  EXPECT_EQ(painted(ghost.hwnd()), painted(primary.hwnd()));
  ghost.set_pressed(false);
  EXPECT_EQ(pixel(ghost, 20, 19), btn_colors(ButtonKind::ghost, true, false).fill);
}

TEST_F(DeckWidgets, SetTextKeepsTheTextReadableAndMayChangeTheWidth) {
  Btn& b = win.add<Btn>("啟用上網時間管理");
  win.pack(b, {});
  settle();
  b.set_text("修好背景守護");
  EXPECT_EQ(b.text(), "修好背景守護");
  EXPECT_EQ(window_text(b.hwnd()), "修好背景守護");
  EXPECT_EQ(b.width_px(), 140);
  b.set_text("暫停管理", 200);
  settle();
  RECT rc{};
  ::GetClientRect(b.hwnd(), &rc);
  EXPECT_EQ(rc.right, 200);
  EXPECT_EQ(rc.bottom, 38);
}

TEST_F(DeckWidgets, DotPaintsTheColourOfItsState) {
  Dot& d = win.add<Dot>();
  win.pack(d, {});
  settle();
  EXPECT_EQ(d.state(), DotState::unknown);
  for (const DotState s : {DotState::up, DotState::down, DotState::busy, DotState::unknown}) {
    d.set(s);
    EXPECT_EQ(pixel(d, 6, 6), dot_color(s)) << int(s);
    EXPECT_EQ(pixel(d, 0, 0), BG) << int(s);
  }
}

TEST_F(DeckWidgets, EntryTrimsAllWhiteSpaceAndSpeaksUtf8) {
  Entry& e = win.add<Entry>("16-21");
  win.pack(e, {});
  settle();
  EXPECT_EQ(e.text(), "16-21");
  e.set_text("\u3000\u3000全天\u3000 \t");
  EXPECT_EQ(e.text(), "全天");
  EXPECT_EQ(e.raw_text(), "\u3000\u3000全天\u3000 \t");
  e.set_text("");
  EXPECT_EQ(e.text(), "");
  // Dark colours from the parent's answer to the edit control.
  HDC dc = ::GetDC(e.edit());
  const auto br = reinterpret_cast<HBRUSH>(::SendMessageW(
      e.hwnd(), WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(e.edit())));
  EXPECT_EQ(br, brush(CARD_HI));
  EXPECT_EQ(from_colorref(::GetTextColor(dc)), TEXT);
  ::ReleaseDC(e.edit(), dc);
}

TEST_F(DeckWidgets, FramesPlaceTheirChildrenAndGiveWayFromTheLastBuilt) {
  // A title from the top, a footer from the bottom, an expanding box between them.
  Frame& body = win.add<Frame>();
  win.pack(body, {.fill = Fill::both, .expand = true, .padx = 18, .pady = 14});
  Label& title = body.add<Label>("上網時間管理", LabelStyle{.fg = GOLD, .font = ui_font(17, true)});
  body.pack(title, {.side = Side::top, .anchor = Anchor::w});
  Frame& footer = body.add<Frame>(FrameStyle{.height = 30});
  body.pack(footer, {.side = Side::bottom, .fill = Fill::x});
  Frame& box = body.add<Frame>(FrameStyle{.bg = CARD, .height = 50});
  body.pack(box, {.side = Side::bottom, .fill = Fill::both, .expand = true, .pady = {10, 0}});
  Frame& late = body.add<Frame>(FrameStyle{.height = 40});
  body.pack(late, {.side = Side::top, .fill = Fill::x});
  settle();
  const auto rect = [](const Widget& w) {
    RECT rc{};
    ::GetWindowRect(w.hwnd(), &rc);
    ::MapWindowPoints(HWND_DESKTOP, ::GetParent(w.hwnd()), reinterpret_cast<POINT*>(&rc), 2);
    return Rect{rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top};
  };
  const int title_h = title.measure().h;
  EXPECT_EQ(rect(body), (Rect{18, 14, 564, 372}));
  EXPECT_EQ(rect(title).y, 0);
  EXPECT_EQ(rect(footer), (Rect{0, 342, 564, 30}));
  EXPECT_EQ(rect(late), (Rect{0, title_h, 564, 40}));
  EXPECT_EQ(rect(box), (Rect{0, title_h + 40 + 10, 564, 342 - title_h - 50}));
  EXPECT_EQ(pixel(box, 5, 5), CARD);
  // Too short: the block built last loses its space first, the expanding box keeps its own.
  win.place(0, 0, 600, 28 + title_h + 30 + 60 + 20);
  settle();
  EXPECT_EQ(rect(box).h, 50);
  EXPECT_EQ(rect(late).h, 20);
  win.place(0, 0, 600, 28 + title_h + 30 + 30);
  settle();
  const auto shown = [](const Widget& w) {
    return (::GetWindowLongPtrW(w.hwnd(), GWL_STYLE) & WS_VISIBLE) != 0;
  };
  EXPECT_FALSE(shown(late));
  EXPECT_EQ(rect(box).h, 20);
  EXPECT_TRUE(shown(footer));
  EXPECT_TRUE(shown(title));
}

TEST_F(DeckWidgets, FontsGrowWithThePointScalingAndLabelsWithTheirFonts) {
  const FontMetrics at96 = metrics(ui_font(10));
  Label& l = win.add<Label>("管理密碼", LabelStyle{.font = ui_font(11), .width = 13});
  const Size small = l.measure();
  EXPECT_EQ(small.w, 13 * metrics(ui_font(11)).zero + 2);
  scale_from_dpi(144);
  const FontMetrics at144 = metrics(ui_font(10));
  EXPECT_GE(at144.line * 2, at96.line * 3 - 2);
  EXPECT_GT(at144.zero, at96.zero);
  // A label made now measures in the larger font.
  Label& big = win.add<Label>("管理密碼", LabelStyle{.font = ui_font(11), .width = 13});
  EXPECT_GT(big.measure().h, small.h);
  scale_from_dpi(96);
}

// Each top-level window has the factor of its own screen: a window moved to a denser screen
// (WM_DPICHANGED, which Wine never sends by itself) takes the rectangle Windows suggests and
// sizes what is made, measured and painted in it at the new factor, while a window on the
// first screen keeps its own; the zoom is one for both.
TEST_F(DeckWidgets, EachWindowFollowsTheDensityOfItsOwnScreen) {
  Window moved("deck test, moved");
  moved.place(0, 0, 400, 300);
  int rebuilt = 0;
  moved.on_rescale([&] { ++rebuilt; });
  const RECT suggested{30, 40, 30 + 800, 40 + 600};
  ::SendMessageW(moved.hwnd(), WM_DPICHANGED, MAKEWPARAM(192, 192),
                 reinterpret_cast<LPARAM>(&suggested));
  RECT now{};
  ::GetWindowRect(moved.hwnd(), &now);
  EXPECT_TRUE(::EqualRect(&now, &suggested));
  EXPECT_EQ(rebuilt, 1);
  EXPECT_DOUBLE_EQ(moved.screen().base, 2.0);
  EXPECT_DOUBLE_EQ(win.screen().base, 1.0);

  set_zoom(1.5);
  Btn& here = win.add<Btn>(
      "A+", [] {}, BtnStyle{.width = 40, .height = 30});
  Btn& there = moved.add<Btn>(
      "A+", [] {}, BtnStyle{.width = 40, .height = 30});
  EXPECT_EQ(here.width_px(), 60);
  EXPECT_EQ(there.width_px(), 120);
  const LabelStyle style{.font = ui_font(10), .width = 13};
  Label& small = win.add<Label>("管理密碼", style);
  Label& large = moved.add<Label>("管理密碼", style);
  win.pack(small, {});
  moved.pack(large, {});
  win.relayout();
  moved.relayout();
  RECT a{}, b{};
  ::GetClientRect(small.hwnd(), &a);
  ::GetClientRect(large.hwnd(), &b);
  EXPECT_GE(b.bottom * 2, a.bottom * 4 - 4) << "the font doubles with the screen";
  EXPECT_GE(b.right * 2, a.right * 4 - 4);
  {
    const ScaleScope in(moved.screen());
    EXPECT_EQ(px(10), 30);
  }
  EXPECT_EQ(px(10), 15) << "outside any window's work: the first window's screen";
  set_zoom(1.0);
}

class DeckLogBox : public DeckWidgets {
 protected:
  // The colour of the character at position i of the text view.
  Color color_at(int i) { return char_colour(log.txt(), i); }
  LogBox& log = win.add<LogBox>(4);
};

TEST_F(DeckLogBox, WriteEndsEveryMessageWithOneLineBreak) {
  win.pack(log, {.fill = Fill::both, .expand = true});
  settle();
  log.write("一");
  log.write("二\n");
  log.write("");
  log.write("三\n四");
  EXPECT_EQ(log.text(), "一\n二\n\n三\n四\n");
  log.clear();
  EXPECT_EQ(log.text(), "");
  log.write("again", deck::Tone::ok);
  EXPECT_EQ(log.text(), "again\n");
}

TEST_F(DeckLogBox, TagsColourWholeMessages) {
  win.pack(log, {.fill = Fill::both, .expand = true});
  settle();
  log.write("ok\nok", deck::Tone::ok);  // 0..5, both lines
  log.write("e", deck::Tone::err);      // 6
  log.write("w", deck::Tone::warn);     // 8
  log.write("d", deck::Tone::dim);      // 10
  log.write("c", deck::Tone::cmd);      // 12
  log.write("p");                       // 14
  const std::vector<std::pair<int, Color>> want = {
      {0, GREEN}, {3, GREEN}, {6, ERR}, {8, WARN}, {10, TEXT_FAINT}, {12, GOLD}, {14, TEXT}};
  for (const auto& [at, color] : want) EXPECT_EQ(color_at(at), color) << "at " << at;
  // Read-only for the user all along.
  EXPECT_TRUE(::GetWindowLongPtrW(log.txt(), GWL_STYLE) & ES_READONLY);
}

TEST_F(DeckLogBox, WriteScrollsToTheEnd) {
  // Written before the box has a size, as a rebuilt window does, then placed at its four
  // requested lines.
  for (int i = 0; i < 30; ++i) log.write("第 " + std::to_string(i) + " 行");
  win.pack(log, {.anchor = Anchor::nw});
  settle();
  HWND re = log.txt();
  RECT view{};
  ::SendMessageW(re, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&view));
  // The start of the last line is inside the view, and so is the line above it.
  const auto top_of = [&](int line) {
    const auto ch = ::SendMessageW(re, EM_LINEINDEX, line, 0);
    POINTL p{};
    ::SendMessageW(re, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&p), ch);
    return p.y;
  };
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_ALL;
  ::GetScrollInfo(re, SB_VERT, &si);
  EXPECT_GT(::SendMessageW(re, EM_GETFIRSTVISIBLELINE, 0, 0), 20)
      << "min " << si.nMin << " max " << si.nMax << " page " << si.nPage << " pos " << si.nPos;
  EXPECT_GE(top_of(29), view.top);
  EXPECT_LT(top_of(29), view.bottom);
  EXPECT_GE(top_of(28), view.top);
  // And so while it shows.
  for (int i = 30; i < 40; ++i) log.write("第 " + std::to_string(i) + " 行\n");
  EXPECT_GE(top_of(39), view.top);
  EXPECT_LT(top_of(39), view.bottom);
  EXPECT_LT(top_of(36), view.top);
}

}  // namespace
}  // namespace deck
