// Geometry management in two steps, measure then place, as pure functions of the
// requested sizes: a packer that stacks blocks against the sides of the space left, and a
// grid of rows and columns. Every length here is in screen pixels.
#pragma once

#include <span>
#include <vector>

#include "deck_ui/core/geometry.h"

namespace deck {

struct Size {
  int w = 0, h = 0;
  bool operator==(const Size&) const = default;
};

// Padding before and after (left/right or top/bottom); one number pads both.
struct Pad {
  int before = 0, after = 0;
  constexpr Pad() = default;
  constexpr Pad(int both) : before(both), after(both) {}  // NOLINT: implicit on purpose
  constexpr Pad(int b, int a) : before(b), after(a) {}
  constexpr int total() const { return before + after; }
};

enum class Side { top, bottom, left, right };
enum class Fill { none, x, y, both };
enum class Anchor { center, n, ne, e, se, s, sw, w, nw };

struct PackOpts {
  Side side = Side::top;
  Fill fill = Fill::none;
  bool expand = false;  // takes a share of the extra space
  Pad padx = {};        // outside the block
  Pad pady = {};
  int ipadx = 0;                   // added to the block's own width on each side
  int ipady = 0;                   // added to the block's own height above and below
  Anchor anchor = Anchor::center;  // where the block sits in its parcel
};

// Where a block of the given size sits in an area by its anchor: against the sides the
// anchor names, centred along an axis where it names neither.
Rect anchored(Rect area, Size block, Anchor anchor);

struct PackItem {
  Size req = {};  // the block's requested size
  PackOpts opt;
};

// The size that lets every block have what it requests.
Size pack_size(std::span<const PackItem> items);
// Each block in building order takes its parcel from the cavity left by the ones before;
// when the cavity runs out, later blocks get less, down to nothing. Extra space goes to the
// expanding blocks. A result with no width or height means the block is not shown.
std::vector<Rect> pack_place(std::span<const PackItem> items, Rect cavity);

// Which sides of its cell a block sticks to; both sides of an axis stretch it.
struct Sticky {
  bool n = false, e = false, s = false, w = false;
};

struct GridOpts {
  int row = 0, column = 0;
  int rowspan = 1, columnspan = 1;
  Pad padx = {}, pady = {};
  int ipadx = 0, ipady = 0;
  Sticky sticky = {};  // none: centred in the cell
};

struct GridItem {
  Size req = {};
  GridOpts opt;
};

// Weights share out the difference between the space given and the space requested;
// rows and columns without weight keep their requested size.
struct GridWeights {
  std::vector<int> columns = {}, rows = {};
};

Size grid_size(std::span<const GridItem> items, const GridWeights& weights);
std::vector<Rect> grid_place(std::span<const GridItem> items, const GridWeights& weights,
                             Rect area);

// A content of a natural size in a view of another: a scroll bar of `bar` pixels shows along
// each axis where the content does not fit (the other bar taken into account); the content
// keeps its natural size along such an axis and fills the viewport along the others.
struct ScrollPlan {
  Size viewport;  // the view less the bars
  Size content;   // at least the viewport
  bool vertical = false, horizontal = false;
  bool operator==(const ScrollPlan&) const = default;
};
ScrollPlan scroll_plan(Size natural, Size view, int bar);
// The offset, from `offset`, that moves least and shows [begin, end) of the content in a
// viewport of `length` (its start when it is longer), within 0 … content − length.
int offset_showing(int offset, int length, int content, int begin, int end);

// One block of a layout tree: measure() returns its requested size (measuring its own
// children first); arrange() then gives it its rectangle.
class Node {
 public:
  virtual ~Node() = default;
  virtual Size measure() = 0;
  virtual void arrange(const Rect& r) = 0;
};

// The children of one container and how they are placed: packed or gridded, never both.
// The container owns neither the nodes nor their space; it only places them.
class Layout {
 public:
  void pack(Node& child, const PackOpts& opt);
  void grid(Node& child, const GridOpts& opt);
  void forget(const Node& child);  // no longer placed
  void clear();
  void column_weight(int column, int weight);
  void row_weight(int row, int weight);

  bool empty() const { return nodes_.empty(); }
  // Measures every child, then returns the content's requested size.
  Size measure();
  // After measure(): gives every child its rectangle inside `inner`.
  void arrange(const Rect& inner);

 private:
  std::vector<Node*> nodes_;
  std::vector<PackItem> packed_;   // parallel to nodes_ when packing
  std::vector<GridItem> gridded_;  // parallel to nodes_ when gridding
  GridWeights weights_;
};

}  // namespace deck
