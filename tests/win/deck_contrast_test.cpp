// High contrast: the palette's stand-ins among the system colours, and windows repainted
// in them when the setting turns on and back when it goes off.
#include <windows.h>

#include <richedit.h>

#include <gtest/gtest.h>

#include <utility>

#include "deck_ui/controls.h"
#include "deck_ui/core/looks.h"
#include "deck_ui/draw.h"
#include "deck_ui/events.h"
#include "win/painted.h"

namespace deck {
namespace {

Color sys(int index) {
  return from_colorref(::GetSysColor(index));
}

TEST(DeckPalette, EveryColourHasASystemStandIn) {
  const std::pair<Color, int> table[] = {
      {BG, COLOR_WINDOW},           {LOG_BG, COLOR_WINDOW},       {CARD, COLOR_BTNFACE},
      {CARD_HI, COLOR_BTNFACE},     {TROUGH, COLOR_BTNFACE},      {LINE, COLOR_BTNTEXT},
      {GOLD, COLOR_HIGHLIGHT},      {GOLD_HI, COLOR_HOTLIGHT},    {GOLD_DIM, COLOR_GRAYTEXT},
      {TEXT_FAINT, COLOR_GRAYTEXT}, {TEXT, COLOR_WINDOWTEXT},     {TEXT_DIM, COLOR_WINDOWTEXT},
      {GREEN, COLOR_WINDOWTEXT},    {GREEN_HI, COLOR_WINDOWTEXT}, {RED, COLOR_WINDOWTEXT},
      {WARN, COLOR_WINDOWTEXT},     {ERR, COLOR_WINDOWTEXT},      {ON_GOLD, COLOR_WINDOW}};
  for (const auto& [colour, index] : table) {
    EXPECT_EQ(system_colour(colour), index)
        << int(colour.r) << "," << int(colour.g) << "," << int(colour.b);
  }
  EXPECT_EQ(system_colour(hex("#123456")), -1);
}

class DeckContrast : public ::testing::Test {
 protected:
  void SetUp() override {
    scale_from_dpi(96);
    set_zoom(1.0);
    set_high_contrast(false);
    win.place(0, 0, 600, 400);
  }
  void TearDown() override { set_high_contrast(false); }
  // The rich edit's background, read by setting it again: the message answers the old one.
  static Color log_background(const LogBox& log) {
    const auto old = static_cast<COLORREF>(::SendMessageW(log.txt(), EM_SETBKGNDCOLOR, 0, 0));
    ::SendMessageW(log.txt(), EM_SETBKGNDCOLOR, 0, old);
    return from_colorref(old);
  }
  // The background brush's and the text's colours the entry gives its edit control.
  static std::pair<Color, Color> edit_colours(const Entry& e) {
    HDC dc = ::GetDC(e.edit());
    const auto br = reinterpret_cast<HBRUSH>(::SendMessageW(e.hwnd(), WM_CTLCOLOREDIT,
                                                            reinterpret_cast<WPARAM>(dc),
                                                            reinterpret_cast<LPARAM>(e.edit())));
    const Color text = from_colorref(::GetTextColor(dc));
    ::ReleaseDC(e.edit(), dc);
    LOGBRUSH lb{};
    ::GetObjectW(br, sizeof lb, &lb);
    return {from_colorref(lb.lbColor), text};
  }

  Window win{"deck contrast"};
};

TEST_F(DeckContrast, WindowsRepaintInSystemColoursAndBack) {
  Btn& b = win.add<Btn>(
      "儲存時段", [] {}, BtnStyle{.width = 100, .height = 36});
  win.pack(b, {});
  Entry& e = win.add<Entry>("16-21");
  win.pack(e, {});
  LogBox& log = win.add<LogBox>(4);
  win.pack(log, {});
  win.relayout();
  process_events();
  log.write("✔ ok", deck::Tone::ok);
  log.write("▶ cmd", deck::Tone::cmd);

  set_high_contrast(true);
  repaint_in_new_colours(win.hwnd());
  EXPECT_EQ(painted(b.hwnd(), 50, 8), sys(COLOR_HIGHLIGHT));
  EXPECT_EQ(painted(b.hwnd(), 0, 0), sys(COLOR_WINDOW));
  EXPECT_EQ(edit_colours(e), std::make_pair(sys(COLOR_BTNFACE), sys(COLOR_WINDOWTEXT)));
  EXPECT_EQ(log_background(log), sys(COLOR_WINDOW));
  EXPECT_EQ(char_colour(log.txt(), 0), sys(COLOR_WINDOWTEXT));
  EXPECT_EQ(char_colour(log.txt(), 6), sys(COLOR_HIGHLIGHT));

  // The setting goes off while the window runs: the window reads it and follows.
  ::SendMessageW(win.hwnd(), WM_SETTINGCHANGE, SPI_SETHIGHCONTRAST, 0);
  EXPECT_FALSE(high_contrast());
  EXPECT_EQ(painted(b.hwnd(), 50, 8), GOLD);
  EXPECT_EQ(edit_colours(e), std::make_pair(CARD_HI, TEXT));
  EXPECT_EQ(log_background(log), LOG_BG);
  EXPECT_EQ(char_colour(log.txt(), 0), GREEN);
  EXPECT_EQ(char_colour(log.txt(), 6), GOLD);
}

}  // namespace
}  // namespace deck
