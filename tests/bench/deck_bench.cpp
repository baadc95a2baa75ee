// Relayout of a tree shaped like the control panel's main window: measure, then place.
#include <benchmark/benchmark.h>

#include <deque>

#include "deck_ui/core/layout.h"

namespace {

using namespace deck;

struct Leaf : Node {
  Size own;
  explicit Leaf(Size s) : own(s) {}
  Size measure() override { return own; }
  void arrange(const Rect& r) override { benchmark::DoNotOptimize(r); }
};

struct Box : Node {
  Layout layout;
  Size measure() override { return layout.measure(); }
  void arrange(const Rect& r) override { layout.arrange(r); }
};

// The window's blocks in building order, with the main window's sizes at 96 dpi.
class Panel {
 public:
  Panel() {
    body_ = &box();
    root_.layout.pack(*body_, {.fill = Fill::both, .expand = true, .padx = 18, .pady = 14});
    Layout& b = body_->layout;
    b.pack(leaf(420, 30), {.side = Side::top, .anchor = Anchor::w});
    b.pack(leaf(600, 18), {.side = Side::top, .pady = {2, 0}, .anchor = Anchor::w});
    Box& footer = box();
    footer.layout.pack(leaf(300, 16), {.side = Side::left});
    footer.layout.pack(leaf(40, 30), {.side = Side::right, .padx = 2});
    footer.layout.pack(leaf(40, 30), {.side = Side::right, .padx = 2});
    b.pack(footer, {.side = Side::bottom, .fill = Fill::x, .pady = {8, 0}});
    b.pack(leaf(592, 76),
           {.side = Side::bottom, .fill = Fill::both, .expand = true, .pady = {10, 0}});
    b.pack(leaf(700, 18),
           {.side = Side::bottom, .fill = Fill::x, .pady = {4, 0}, .anchor = Anchor::w});
    b.pack(button_row(3, {238, 36}, 3), {.side = Side::bottom, .anchor = Anchor::w});
    b.pack(section(), {.side = Side::bottom, .fill = Fill::x, .pady = {10, 4}});
    b.pack(week(), {.side = Side::bottom, .fill = Fill::x});
    b.pack(section(), {.side = Side::bottom, .fill = Fill::x, .pady = {12, 4}});
    b.pack(button_row(4, {178, 40}, 0),
           {.side = Side::bottom, .pady = {8, 0}, .anchor = Anchor::w});
    b.pack(section(), {.side = Side::top, .fill = Fill::x, .pady = {10, 4}});
    Box& card = box();
    card.layout.pack(leaf(500, 22), {.padx = 14, .pady = 10, .anchor = Anchor::w});
    b.pack(card, {.side = Side::top, .fill = Fill::x, .pady = {0, 6}});
    Box& rows = box();
    for (int i = 0; i < 4; ++i) {
      Box& row = box();
      row.layout.pack(leaf(24, 20), {.side = Side::left});
      row.layout.pack(leaf(150, 18), {.side = Side::left});
      row.layout.pack(leaf(400, 17), {.side = Side::left, .fill = Fill::x, .expand = true});
      rows.layout.pack(row, {.side = Side::top, .fill = Fill::x, .pady = 1});
    }
    b.pack(rows, {.side = Side::top, .fill = Fill::x});
  }

  void relayout(Size window) {
    root_.measure();
    root_.arrange({0, 0, window.w, window.h});
  }

 private:
  Leaf& leaf(int w, int h) { return leaves_.emplace_back(Size{w, h}); }
  Box& box() { return boxes_.emplace_back(); }

  Box& section() {
    Box& s = box();
    s.layout.pack(leaf(80, 20), {.side = Side::left});
    s.layout.pack(
        leaf(1, 1),
        {.side = Side::left, .fill = Fill::x, .expand = true, .padx = {12, 0}, .pady = {9, 0}});
    return s;
  }

  Box& button_row(int n, Size each, int pady) {
    Box& row = box();
    for (int i = 0; i < n; ++i)
      row.layout.grid(leaf(each.w, each.h),
                      {.row = 0, .column = i, .padx = 3, .pady = pady, .sticky = {.w = true}});
    return row;
  }

  Box& week() {
    Box& g = box();
    for (int r = 0; r < 7; ++r) {
      g.layout.grid(leaf(66, 20), {.row = r, .column = 0, .pady = 2, .sticky = {.w = true}});
      g.layout.grid(leaf(250, 19),
                    {.row = r, .column = 1, .pady = 2, .ipady = 3, .sticky = {.w = true}});
    }
    Box& side = box();
    for (int i = 0; i < 3; ++i)
      side.layout.pack(leaf(210, 36), {.side = Side::top, .pady = 3, .anchor = Anchor::w});
    side.layout.pack(leaf(180, 48), {.side = Side::top, .pady = {6, 0}, .anchor = Anchor::w});
    g.layout.grid(
        side,
        {.row = 0, .column = 2, .rowspan = 7, .padx = {14, 0}, .sticky = {.n = true, .w = true}});
    return g;
  }

  Box root_;
  Box* body_;
  std::deque<Leaf> leaves_;  // stable addresses
  std::deque<Box> boxes_;
};

void BM_RelayoutMainWindow(benchmark::State& state) {
  Panel panel;
  int h = 940;
  for (auto _ : state) {
    panel.relayout({820, h});
    h = h == 940 ? 939 : 940;  // a resize step each time
  }
}
BENCHMARK(BM_RelayoutMainWindow);

}  // namespace
