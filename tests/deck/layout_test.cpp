#include "deck_ui/core/layout.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace deck {
namespace {

PackItem block(int w, int h, PackOpts o) {
  return {{w, h}, o};
}

TEST(DeckPack, BlocksTakeTheirParcelsInBuildingOrder) {
  // Title from the top, footer from the bottom, an expanding box from the bottom, then a
  // second block from the top: the box gets every pixel the others leave.
  const std::vector<PackItem> items = {
      block(40, 20, {.side = Side::top, .anchor = Anchor::w}),
      block(60, 30, {.side = Side::bottom, .fill = Fill::x}),
      block(10, 10, {.side = Side::bottom, .fill = Fill::both, .expand = true, .pady = {10, 0}}),
      block(50, 15, {.side = Side::top, .fill = Fill::x}),
  };
  const auto r = pack_place(items, {0, 0, 100, 200});
  EXPECT_EQ(r[0], (Rect{0, 0, 40, 20}));
  EXPECT_EQ(r[1], (Rect{0, 170, 100, 30}));
  EXPECT_EQ(r[2], (Rect{0, 45, 100, 125}));  // parcel 35..170, 10 above
  EXPECT_EQ(r[3], (Rect{0, 20, 100, 15}));
  EXPECT_EQ(pack_size(items), (Size{60, 85}));
}

TEST(DeckPack, LaterBlocksGiveWayFirst) {
  const std::vector<PackItem> items = {
      block(40, 20, {.side = Side::top}),
      block(40, 30, {.side = Side::bottom}),
      block(40, 10, {.side = Side::bottom, .expand = true}),
      block(40, 15, {.side = Side::top}),
  };
  struct Case {
    int height;
    std::vector<int> heights;
  };
  for (const Case& c : std::vector<Case>{{75, {20, 30, 10, 15}},
                                         {70, {20, 30, 10, 10}},
                                         {55, {20, 30, 5, 0}},
                                         {40, {20, 20, 0, 0}},
                                         {10, {10, 0, 0, 0}}}) {
    const auto r = pack_place(items, {0, 0, 100, c.height});
    for (std::size_t i = 0; i < items.size(); ++i)
      EXPECT_EQ(std::max(0, r[i].h), c.heights[i]) << "height " << c.height << " block " << i;
  }
}

TEST(DeckPack, AnchorsAndPaddingPlaceTheBlockInItsParcel) {
  struct Case {
    Anchor anchor;
    Rect want;
  };
  // Parcel 0..100 × 0..26 (10 + ipady 2 × 2 + pady 2 + 4 + extra from expand), block 34 × 14.
  for (const Case& c : std::vector<Case>{{Anchor::nw, {5, 2, 34, 14}},
                                         {Anchor::w, {5, 12, 34, 14}},
                                         {Anchor::center, {32, 12, 34, 14}},
                                         {Anchor::e, {59, 12, 34, 14}},
                                         {Anchor::se, {59, 22, 34, 14}},
                                         {Anchor::s, {32, 22, 34, 14}}}) {
    const PackItem it = block(30, 10,
                              {.side = Side::top,
                               .expand = true,
                               .padx = {5, 7},
                               .pady = {2, 4},
                               .ipadx = 2,
                               .ipady = 2,
                               .anchor = c.anchor});
    EXPECT_EQ(pack_place(std::vector{it}, {0, 0, 100, 40})[0], c.want);
  }
}

TEST(DeckAnchor, ABlockSitsWhereItsAnchorSays) {
  const Rect area{10, 20, 100, 50};
  struct Case {
    Anchor anchor;
    int x, y;
  };
  for (const Case& c :
       {Case{Anchor::nw, 10, 20}, Case{Anchor::n, 45, 20}, Case{Anchor::ne, 80, 20},
        Case{Anchor::w, 10, 40}, Case{Anchor::center, 45, 40}, Case{Anchor::e, 80, 40},
        Case{Anchor::sw, 10, 60}, Case{Anchor::s, 45, 60}, Case{Anchor::se, 80, 60}}) {
    EXPECT_EQ(anchored(area, {30, 10}, c.anchor), (Rect{c.x, c.y, 30, 10}))
        << static_cast<int>(c.anchor);
  }
  // A block larger than the area overflows evenly when centred, and from its side otherwise.
  EXPECT_EQ(anchored(area, {120, 10}, Anchor::center).x, 0);
  EXPECT_EQ(anchored(area, {120, 10}, Anchor::e).x, -10);
}

TEST(DeckPack, SidesLeftAndRightShareARow) {
  // A footer: text at the left, two buttons from the right edge, 2 on either side.
  const std::vector<PackItem> items = {
      block(100, 20, {.side = Side::left}),
      block(40, 30, {.side = Side::right, .padx = 2}),
      block(40, 30, {.side = Side::right, .padx = 2}),
  };
  const auto r = pack_place(items, {10, 5, 300, 30});
  EXPECT_EQ(r[0], (Rect{10, 10, 100, 20}));
  EXPECT_EQ(r[1], (Rect{268, 5, 40, 30}));
  EXPECT_EQ(r[2], (Rect{224, 5, 40, 30}));
  EXPECT_EQ(pack_size(items), (Size{188, 30}));
}

TEST(DeckPack, ExpansionIsSharedAndFillTakesThePadsIntoAccount) {
  const std::vector<PackItem> items = {
      block(20, 10, {.side = Side::left, .fill = Fill::both, .expand = true, .padx = 3}),
      block(20, 10, {.side = Side::left, .expand = true}),
  };
  const auto r = pack_place(items, {0, 0, 106, 20});
  // 60 extra, 30 to each: parcels 56 and 50.
  EXPECT_EQ(r[0], (Rect{3, 0, 50, 20}));
  EXPECT_EQ(r[1], (Rect{71, 5, 20, 10}));
}

GridItem cell(int w, int h, GridOpts o) {
  return {{w, h}, o};
}

TEST(DeckGrid, ColumnsTakeTheWidestBlockAndWeightsShareTheRest) {
  const std::vector<GridItem> items = {
      cell(50, 10, {.row = 0, .column = 0, .sticky = {.w = true}}),
      cell(30, 20, {.row = 0, .column = 1, .padx = {14, 0}, .sticky = {.n = true, .w = true}}),
      cell(70, 10, {.row = 1, .column = 0, .pady = 2, .ipady = 3}),
  };
  EXPECT_EQ(grid_size(items, {}), (Size{114, 40}));
  auto r = grid_place(items, {}, {0, 0, 200, 100});
  EXPECT_EQ(r[0], (Rect{0, 5, 50, 10}));
  EXPECT_EQ(r[1], (Rect{84, 0, 30, 20}));
  EXPECT_EQ(r[2], (Rect{0, 22, 70, 16}));  // centred in 70, ipady inside, pady outside
  r = grid_place(items, {.columns = {1, 3}}, {0, 0, 200, 100});
  EXPECT_EQ(r[1].x, 70 + 21 + 14);  // 86 extra: 21 to column 0, 65 to column 1
  EXPECT_EQ(r[0], (Rect{0, 5, 50, 10}));
}

TEST(DeckGrid, StickySidesAlignOrStretch) {
  struct Case {
    Sticky sticky;
    Rect want;
  };
  for (const Case& c :
       std::vector<Case>{{{}, {34, 20, 30, 10}},
                         {{.w = true}, {2, 20, 30, 10}},
                         {{.e = true}, {67, 20, 30, 10}},
                         {{.e = true, .w = true}, {2, 20, 95, 10}},
                         {{.n = true, .e = true, .s = true, .w = true}, {2, 0, 95, 50}},
                         {{.s = true}, {34, 40, 30, 10}}}) {
    const std::vector<GridItem> items = {cell(30, 10, {.padx = {2, 3}, .sticky = c.sticky})};
    EXPECT_EQ(grid_place(items, {.columns = {1}, .rows = {1}}, {0, 0, 100, 50})[0], c.want);
  }
}

TEST(DeckGrid, SpansWidenTheirColumnsOnlyWhenTheyNeedMore) {
  const std::vector<GridItem> narrow = {
      cell(70, 10, {.row = 0, .column = 0}),
      cell(30, 10, {.row = 0, .column = 1, .sticky = {.w = true}}),
      cell(80, 10, {.row = 1, .column = 0, .columnspan = 2, .sticky = {.w = true}}),
  };
  EXPECT_EQ(grid_size(narrow, {}), (Size{100, 20}));
  std::vector<GridItem> wide = narrow;
  wide[2].req.w = 151;
  EXPECT_EQ(grid_size(wide, {}), (Size{151, 20}));
  // Evenly without weights (the remainder to the last), else by weight.
  EXPECT_EQ(grid_place(wide, {}, {0, 0, 151, 20})[1].x, 70 + 25);
  EXPECT_EQ(grid_place(wide, {.columns = {0, 1}}, {0, 0, 151, 20})[1].x, 70);
}

TEST(DeckGrid, ASideColumnSpanningAllRowsSitsAtTheTop) {
  // The week grid: seven rows of label and entry, and one tall column beside them.
  std::vector<GridItem> items;
  for (int row = 0; row < 7; ++row) {
    items.push_back(cell(60, 20, {.row = row, .column = 0, .pady = 2, .sticky = {.w = true}}));
    items.push_back(
        cell(200, 18, {.row = row, .column = 1, .pady = 2, .ipady = 3, .sticky = {.w = true}}));
  }
  items.push_back(cell(
      210, 120,
      {.row = 0, .column = 2, .rowspan = 7, .padx = {14, 0}, .sticky = {.n = true, .w = true}}));
  EXPECT_EQ(grid_size(items, {}), (Size{484, 7 * 28}));
  const auto r = grid_place(items, {}, {0, 0, 600, 400});
  EXPECT_EQ(r.back(), (Rect{274, 0, 210, 120}));
  EXPECT_EQ(r[13], (Rect{60, 6 * 28 + 2, 200, 24}));
}

TEST(DeckGrid, ShrinksWeightedColumnsButNeverBelowZero) {
  const std::vector<GridItem> items = {
      cell(50, 10, {.column = 0, .sticky = {.e = true, .w = true}}),
      cell(10, 10, {.column = 1, .sticky = {.e = true, .w = true}})};
  const auto r = grid_place(items, {.columns = {1, 1}}, {0, 0, 40, 10});
  EXPECT_EQ(r[0].w + r[1].w, 40);
  EXPECT_GE(r[1].w, 0);
  EXPECT_EQ(r[0].w, 40);
}

// A container with fixed-size content when it has no children, as frames behave.
struct Box : Node {
  Layout layout;
  Size own;
  Rect got;
  Size measure() override { return layout.empty() ? own : layout.measure(); }
  void arrange(const Rect& r) override {
    got = r;
    layout.arrange({r.x, r.y, r.w, r.h});
  }
};

TEST(DeckLayoutTree, FramesNestAndAskForWhatTheirChildrenNeed) {
  Box root, row, a, b, c;
  a.own = {40, 10};
  b.own = {50, 30};
  c.own = {30, 12};
  row.layout.pack(a, {.side = Side::left});
  row.layout.pack(b, {.side = Side::left, .padx = 5});
  root.layout.pack(row, {.side = Side::top, .fill = Fill::x});
  root.layout.pack(c, {.side = Side::top, .anchor = Anchor::w});
  EXPECT_EQ(root.measure(), (Size{100, 42}));
  root.arrange({0, 0, 300, 100});
  EXPECT_EQ(row.got, (Rect{0, 0, 300, 30}));
  EXPECT_EQ(b.got, (Rect{45, 0, 50, 30}));
  EXPECT_EQ(c.got, (Rect{0, 30, 30, 12}));

  root.layout.forget(row);
  EXPECT_EQ(root.measure(), (Size{30, 12}));
  EXPECT_THROW(root.layout.grid(a, {}), std::logic_error);
  root.layout.clear();
  EXPECT_NO_THROW(root.layout.grid(a, {}));
}

// A panel's body in a view of any height: the status block and the buttons keep their
// requested heights; the output box, the one expanding block, takes what is left above its
// own request, and below the body's request the body scrolls instead of giving way.
TEST(DeckScroll, AShortViewScrollsInsteadOfSqueezing) {
  const std::vector<PackItem> body = {
      block(700, 200, {.side = Side::top, .fill = Fill::x}),                    // status
      block(600, 40, {.side = Side::top, .anchor = Anchor::w}),                 // action buttons
      block(700, 60, {.side = Side::top, .fill = Fill::both, .expand = true}),  // output box
  };
  const Size natural = pack_size(body);
  ASSERT_EQ(natural, (Size{700, 300}));
  struct Case {
    Size view;
    int box_h;
    bool vertical, horizontal;
  };
  for (const Case& c : {Case{{800, 500}, 260, false, false}, Case{{800, 300}, 60, false, false},
                        Case{{800, 299}, 60, true, false}, Case{{800, 120}, 60, true, false},
                        Case{{705, 299}, 60, true, true}, Case{{650, 400}, 150, false, true}}) {
    SCOPED_TRACE(testing::Message() << "view " << c.view.w << " x " << c.view.h);
    const ScrollPlan plan = scroll_plan(natural, c.view, 10);
    EXPECT_EQ(plan.vertical, c.vertical);
    EXPECT_EQ(plan.horizontal, c.horizontal);
    EXPECT_EQ(plan.viewport,
              (Size{c.view.w - (c.vertical ? 10 : 0), c.view.h - (c.horizontal ? 10 : 0)}));
    const auto r = pack_place(body, {0, 0, plan.content.w, plan.content.h});
    EXPECT_EQ(r[0].h, 200);
    EXPECT_EQ(r[1], (Rect{0, 200, 600, 40}));
    EXPECT_EQ(r[2].h, c.box_h);
    EXPECT_GE(r[2].w, 700);
  }
}

TEST(DeckScroll, ShowingAPartMovesTheLeastAndStaysInRange) {
  struct Case {
    int offset, begin, end, expected;
  };
  // A viewport of 100 on a content of 500.
  for (const Case& c : {Case{0, 20, 60, 0},        // already in view
                        Case{0, 150, 180, 80},     // below: its end at the bottom
                        Case{300, 150, 180, 150},  // above: its start at the top
                        Case{0, 200, 450, 200},    // longer than the view: its start
                        Case{0, 480, 520, 400},    // beyond the end: no further than the end
                        Case{50, -20, 10, 0}}) {   // before the start
    EXPECT_EQ(offset_showing(c.offset, 100, 500, c.begin, c.end), c.expected)
        << c.offset << " [" << c.begin << ", " << c.end << ")";
  }
  EXPECT_EQ(offset_showing(30, 100, 80, 0, 10), 0);  // a content shorter than the view
}

}  // namespace
}  // namespace deck
