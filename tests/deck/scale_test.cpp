#include "deck_ui/core/scale.h"

#include <gtest/gtest.h>

#include <vector>

namespace deck {
namespace {

// Every test starts from a 96-dpi screen at zoom 1.0.
class DeckScale : public ::testing::Test {
 protected:
  void SetUp() override {
    scale_from_dpi(96);
    set_zoom(1.0);
  }
  void TearDown() override { SetUp(); }
};

TEST_F(DeckScale, ScreenFactorFollowsDpiWithinOneToTwo) {
  struct Case {
    std::optional<double> dpi;
    double base, points;
  };
  const std::vector<Case> cases = {{72, 1.0, 96.0 / 72},          {96, 1.0, 96.0 / 72},
                                   {120, 1.25, 1.25 * 96 / 72},   {144, 1.5, 2.0},
                                   {192, 2.0, 2.0 * 96 / 72},     {288, 2.0, 2.0 * 96 / 72},
                                   {std::nullopt, 1.0, 96.0 / 72}};
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(scale_from_dpi(c.dpi), c.points) << c.dpi.value_or(-1);
    EXPECT_DOUBLE_EQ(base_scale(), c.base);
    EXPECT_DOUBLE_EQ(scale(), c.base);
    EXPECT_DOUBLE_EQ(point_scaling(), c.points);
  }
}

TEST_F(DeckScale, ZoomNeverChangesThePointScaling) {
  scale_from_dpi(144);
  ASSERT_TRUE(bump_zoom(0.1));
  EXPECT_DOUBLE_EQ(scale(), 1.5 * 1.1);
  EXPECT_DOUBLE_EQ(point_scaling(), 2.0);
  set_zoom(0.8);
  EXPECT_DOUBLE_EQ(point_scaling(), 2.0);
}

TEST_F(DeckScale, BumpUpStopsAtTheTop) {
  for (double want : {1.1, 1.2, 1.3, 1.4, 1.5, 1.6}) {
    EXPECT_TRUE(bump_zoom(ZOOM_STEP));
    EXPECT_DOUBLE_EQ(user_zoom(), want);
    EXPECT_DOUBLE_EQ(scale(), want);
  }
  EXPECT_FALSE(bump_zoom(ZOOM_STEP));
  EXPECT_DOUBLE_EQ(user_zoom(), 1.6);
}

TEST_F(DeckScale, BumpDownStopsAtTheBottom) {
  set_zoom(0.9);
  EXPECT_TRUE(bump_zoom(-ZOOM_STEP));
  EXPECT_DOUBLE_EQ(user_zoom(), 0.8);
  EXPECT_FALSE(bump_zoom(-ZOOM_STEP));
  EXPECT_DOUBLE_EQ(user_zoom(), 0.8);
}

TEST_F(DeckScale, SetZoomClampsAndRounds) {
  const std::vector<std::pair<double, double>> cases = {
      {0, 1.0}, {3, 1.6}, {0.689, 0.8}, {1.234, 1.23}, {1.005, 1.0}, {648.0 / 940, 0.8}};
  for (auto [in, want] : cases) {
    set_zoom(1.3);
    set_zoom(in);
    EXPECT_DOUBLE_EQ(user_zoom(), want) << in;
  }
  scale_from_dpi(120);
  set_zoom(1.2);
  EXPECT_DOUBLE_EQ(scale(), 1.25 * 1.2);
}

TEST_F(DeckScale, PxRoundsHalvesToEven) {
  scale_from_dpi(120);    // SCALE 1.25
  EXPECT_EQ(px(2), 2);    // 2.5
  EXPECT_EQ(px(14), 18);  // 17.5
  EXPECT_EQ(px(10), 12);  // 12.5
  scale_from_dpi(144);    // SCALE 1.5
  EXPECT_EQ(px(3), 4);    // 4.5
  EXPECT_EQ(px(9), 14);   // 13.5
  EXPECT_EQ(px(940), 1410);
  EXPECT_EQ(round_half_even(-2.5), -2);
  EXPECT_EQ(round_half_even(-3.5), -4);
}

TEST_F(DeckScale, FontsFollowTheZoomWithSevenPointsAtLeast) {
  set_zoom(0.8);
  EXPECT_EQ(ui_font(10), (Font{"Microsoft JhengHei UI", 8, false}));
  EXPECT_EQ(ui_font(7).size, 7);                         // 5.6 raised to the minimum
  EXPECT_EQ(mono_font(), (Font{"Consolas", 7, false}));  // 7.2
  set_zoom(1.5);
  EXPECT_EQ(ui_font(11, true), (Font{"Microsoft JhengHei UI", 16, true}));  // 16.5
  EXPECT_EQ(ui_font(9).size, 14);                                           // 13.5
  EXPECT_EQ(ui_font().size, 16);
  EXPECT_EQ(mono_font(9).size, 14);
}

TEST_F(DeckScale, FontPixelsComeFromPointsAndPointScaling) {
  EXPECT_EQ(font_pixels(ui_font(9)), 12);
  EXPECT_EQ(font_pixels(ui_font(10)), 13);  // 13.33
  scale_from_dpi(144);
  EXPECT_EQ(font_pixels(ui_font(10)), 20);
  set_zoom(1.5);  // the zoom reaches the pixels only through the size
  EXPECT_EQ(font_pixels(ui_font(10)), 30);
}

// Two windows on two screens: each scope answers for its own screen, the zoom is the same
// for both, and code outside any scope answers for the first window still listed.
TEST_F(DeckScale, EachScreenHasItsOwnFactorAndTheZoomIsShared) {
  ScreenScale first, second;
  list_screen(first);
  list_screen(second);
  {
    const ScaleScope in(second);
    EXPECT_DOUBLE_EQ(scale_from_dpi(144), 2.0);
  }
  set_zoom(1.2);
  {
    const ScaleScope in(second);
    EXPECT_DOUBLE_EQ(scale(), 1.5 * 1.2);
    EXPECT_EQ(px(10), 18);
    EXPECT_EQ(font_pixels(ui_font(10)), 24);  // 12 points at 2.0 pixels each
    const ScaleScope nested(first);
    EXPECT_EQ(px(10), 12);
  }
  EXPECT_EQ(px(10), 12);  // the first window's
  EXPECT_DOUBLE_EQ(point_scaling(), 96.0 / 72);
  unlist_screen(first);
  EXPECT_EQ(px(10), 18);  // now the second is the first still listed
  unlist_screen(second);
  EXPECT_EQ(px(10), 12);  // the process's own, at 96 dpi
}

// A later change of density, after the parent has zoomed, gives the fonts the screen's
// factor alone: the zoom still reaches them only through their sizes.
TEST_F(DeckScale, ADensityReadAfterAZoomKeepsTheZoomOutOfThePointScaling) {
  set_zoom(1.5);
  EXPECT_DOUBLE_EQ(scale_from_dpi(144), 2.0);
  EXPECT_DOUBLE_EQ(scale(), 1.5 * 1.5);
  EXPECT_EQ(font_pixels(ui_font(10)), 30);  // 15 points at 2.0 pixels each
}

}  // namespace
}  // namespace deck
