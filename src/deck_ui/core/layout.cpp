/*
 * Places the children of a container by packing or by a grid. Layout keeps the nodes and their
 * options in parallel lists; measure() stores each child's requested size there, and arrange()
 * turns those sizes into rectangles and hands them out by the same index, so measure() has to run
 * first. Packing cuts parcels one after another from a shrinking cavity, while the grid first
 * settles its row and column lengths and then reads cells off their running offsets. The scrolling
 * functions at the end stand apart and work on plain numbers.
 */
#include "deck_ui/core/layout.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>

namespace deck {

namespace {

bool vertical(Side s) {
  return s == Side::top || s == Side::bottom;
}

// The parcel a block needs, paddings included.
int need_w(const PackItem& it) {
  return it.req.w + it.opt.padx.total() + 2 * it.opt.ipadx;
}
int need_h(const PackItem& it) {
  return it.req.h + it.opt.pady.total() + 2 * it.opt.ipady;
}

// The extra length one expanding block gets along the axis that blocks of `along` sides
// stack on, given the cavity's length `left` when block `first` comes. The blocks after it
// still need their own length, and blocks stacked across the axis limit the share too.
int expansion(std::span<const PackItem> items, std::size_t first, int left, bool along_vertical) {
  // Example: in a cavity 100 high, two expanding top blocks needing 20 and 30 leave 50, so the
  // first gets 25 extra. The second call starts from 55, finds 25 left for one expander and gives
  // the same share.
  int least = left;
  int expanders = 0;
  for (std::size_t i = first; i < items.size(); ++i) {
    const PackItem& it = items[i];
    const int need = along_vertical ? need_h(it) : need_w(it);
    if (vertical(it.opt.side) == along_vertical) {
      left -= need;
      if (it.opt.expand) ++expanders;
    } else if (expanders > 0) {
      // A block stacked across the axis must still fit beside the expanders seen so far, so they
      // may share only what remains after its need.
      least = std::min(least, (left - need) / expanders);
    }
  }
  if (expanders > 0) least = std::min(least, left / expanders);
  return std::max(0, least);
}

// Position of a block of length `len` in a parcel [start, start + parcel) with padding.
int align(int start, int parcel, int len, Pad pad, bool to_before, bool to_after) {
  if (to_before && !to_after) return start + pad.before;
  if (to_after && !to_before) return start + parcel - len - pad.after;
  // Reached when neither side or both sides are asked for. The block is centred between the
  // paddings, not in the whole parcel: parcel 100, length 20 and padding 10 before give an offset
  // of 45.
  return start + (pad.before + parcel - len - pad.after) / 2;
}

bool anchors_left(Anchor a) {
  return a == Anchor::w || a == Anchor::nw || a == Anchor::sw;
}
bool anchors_right(Anchor a) {
  return a == Anchor::e || a == Anchor::ne || a == Anchor::se;
}
bool anchors_top(Anchor a) {
  return a == Anchor::n || a == Anchor::nw || a == Anchor::ne;
}
bool anchors_bottom(Anchor a) {
  return a == Anchor::s || a == Anchor::sw || a == Anchor::se;
}

}  // namespace

// The block keeps its size even when it is larger than the area, so it can reach beyond the edges.
Rect anchored(Rect area, Size block, Anchor anchor) {
  return {align(area.x, area.w, block.w, {}, anchors_left(anchor), anchors_right(anchor)),
          align(area.y, area.h, block.h, {}, anchors_top(anchor), anchors_bottom(anchor)), block.w,
          block.h};
}

namespace {

// Adds `extra` to sizes[first, first + count): by weight, or evenly when none has weight;
// the rounding remainder goes to the last one that shares.
void share_out(std::vector<int>& sizes, const std::vector<int>& weights, int first, int count,
               int extra) {
  int total = 0;
  for (int i = first; i < first + count; ++i) total += weights[i];
  int given = 0, last = first + count - 1;
  for (int i = first; i < first + count; ++i) {
    const int w = total > 0 ? weights[i] : 1;
    if (w == 0) continue;
    // Integer division rounds each part down: 10 extra over weights 1, 2, 0 gives 3 and 6, and the
    // missing 1 goes to the second, the last with weight.
    const int part = extra * w / (total > 0 ? total : count);
    sizes[i] += part;
    given += part;
    last = i;
  }
  sizes[last] += extra - given;
}

// A run of count rows or columns starting at first that together must hold need pixels, paddings
// included.
struct Span {
  int first, count, need;
};

// The requested length of every row or column.
std::vector<int> requested_lengths(const std::vector<Span>& spans,
                                   const std::vector<int>& weights) {
  std::vector<int> sizes(weights.size(), 0);
  // Single cells set the base lengths first, so that a spanning block adds only what they do not
  // already cover.
  for (const Span& s : spans)
    if (s.count == 1) sizes[s.first] = std::max(sizes[s.first], s.need);
  std::vector<const Span*> wide;
  for (const Span& s : spans)
    if (s.count > 1) wide.push_back(&s);
  // Shorter spans go first because their additions may already satisfy the longer ones; the stable
  // sort keeps item order among equal counts.
  std::stable_sort(wide.begin(), wide.end(),
                   [](const Span* a, const Span* b) { return a->count < b->count; });
  for (const Span* s : wide) {
    const int have =
        std::accumulate(sizes.begin() + s->first, sizes.begin() + s->first + s->count, 0);
    // A block needing 100 across columns of 30 and 40 adds just the missing 30.
    if (s->need > have) share_out(sizes, weights, s->first, s->count, s->need - have);
  }
  return sizes;
}

// Stretches or shrinks the weighted lengths so that they add up to `avail`; no length
// goes below zero. Without weights the lengths stay as requested.
void fit_lengths(std::vector<int>& sizes, const std::vector<int>& weights, int avail) {
  int diff = avail - std::accumulate(sizes.begin(), sizes.end(), 0);
  if (diff > 0) {
    // This test is needed because share_out would spread the space evenly when no weight is set.
    if (std::accumulate(weights.begin(), weights.end(), 0) > 0)
      share_out(sizes, weights, 0, static_cast<int>(sizes.size()), diff);
    return;
  }
  // Several passes may be needed, since a length that reaches zero cannot give its full share.
  // Lengths 10 and 100 with equal weights and avail 50 lose 10 and 30 in the first pass, then the
  // second alone loses the other 20.
  while (diff < 0) {
    int total = 0;
    for (std::size_t i = 0; i < sizes.size(); ++i)
      if (sizes[i] > 0) total += weights[i];
    // Nothing with weight is left to shrink, so the lengths keep a sum above avail.
    if (total == 0) return;
    int taken = 0;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      if (sizes[i] == 0 || weights[i] == 0) continue;
      // At least one pixel is asked for, or a small shortage split over many weights would round
      // to zero and stop the loop early. The cap on the next line keeps a pass from taking more
      // than the shortage.
      const int want = std::max(1, -diff * weights[i] / total);
      const int cut = std::min({want, sizes[i], -diff - taken});
      sizes[i] -= cut;
      taken += cut;
    }
    if (taken == 0) return;
    diff += taken;
  }
}

struct Axes {
  std::vector<int> col_weights, row_weights;
  std::vector<Span> cols, rows;
};

// Builds both axes with one Span per item in item order; grid_place relies on that to look up a
// cell by the item's index.
Axes grid_axes(std::span<const GridItem> items, const GridWeights& weights) {
  Axes a;
  int ncols = static_cast<int>(weights.columns.size());
  int nrows = static_cast<int>(weights.rows.size());
  for (const GridItem& it : items) {
    // Spans below 1 count as 1. Starting from the weights' size means the resize below only ever
    // adds zero weights, and a weighted column holding no item still exists and can stretch.
    ncols = std::max(ncols, it.opt.column + std::max(1, it.opt.columnspan));
    nrows = std::max(nrows, it.opt.row + std::max(1, it.opt.rowspan));
  }
  a.col_weights = weights.columns;
  a.col_weights.resize(ncols, 0);
  a.row_weights = weights.rows;
  a.row_weights.resize(nrows, 0);
  for (const GridItem& it : items) {
    const GridOpts& o = it.opt;
    a.cols.push_back(
        {o.column, std::max(1, o.columnspan), it.req.w + o.padx.total() + 2 * o.ipadx});
    a.rows.push_back({o.row, std::max(1, o.rowspan), it.req.h + o.pady.total() + 2 * o.ipady});
  }
  return a;
}

std::vector<int> offsets(const std::vector<int>& sizes, int start) {
  // One entry more than there are sizes, so that the end of the last cell can be read like any
  // other: sizes 10 and 20 from 5 give 5, 15, 35.
  std::vector<int> out(sizes.size() + 1, start);
  for (std::size_t i = 0; i < sizes.size(); ++i) out[i + 1] = out[i] + sizes[i];
  return out;
}

}  // namespace

// w and h hold what the earlier blocks have used up along each axis, which a later block across
// that axis needs on top of its own size. A left block of 50 by 100 followed by a top block of 80
// by 20 gives 130 by 100.
Size pack_size(std::span<const PackItem> items) {
  int w = 0, h = 0, max_w = 0, max_h = 0;
  for (const PackItem& it : items) {
    if (vertical(it.opt.side)) {
      max_w = std::max(max_w, need_w(it) + w);
      h += need_h(it);
    } else {
      max_h = std::max(max_h, need_h(it) + h);
      w += need_w(it);
    }
  }
  return {std::max(max_w, w), std::max(max_h, h)};
}

std::vector<Rect> pack_place(std::span<const PackItem> items, Rect cavity) {
  std::vector<Rect> out;
  out.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    const PackItem& it = items[i];
    const PackOpts& o = it.opt;
    Rect parcel;
    if (vertical(o.side)) {
      parcel.w = cavity.w;
      parcel.h = need_h(it) + (o.expand ? expansion(items, i, cavity.h, true) : 0);
      cavity.h -= parcel.h;
      // The shortfall comes off the parcel: needing 50 with 30 left makes cavity.h -20, so the
      // parcel becomes 30 and the cavity 0.
      if (cavity.h < 0) {
        parcel.h += cavity.h;
        cavity.h = 0;
      }
      parcel.x = cavity.x;
      if (o.side == Side::top) {
        parcel.y = cavity.y;
        cavity.y += parcel.h;
      } else {
        // cavity.h is already reduced here, so the cavity's new lower edge is the parcel's top.
        parcel.y = cavity.y + cavity.h;
      }
    } else {
      parcel.h = cavity.h;
      parcel.w = need_w(it) + (o.expand ? expansion(items, i, cavity.w, false) : 0);
      cavity.w -= parcel.w;
      if (cavity.w < 0) {
        parcel.w += cavity.w;
        cavity.w = 0;
      }
      parcel.y = cavity.y;
      if (o.side == Side::left) {
        parcel.x = cavity.x;
        cavity.x += parcel.w;
      } else {
        parcel.x = cavity.x + cavity.w;
      }
    }
    const bool fill_x = o.fill == Fill::x || o.fill == Fill::both;
    const bool fill_y = o.fill == Fill::y || o.fill == Fill::both;
    Rect r;
    r.w = it.req.w + 2 * o.ipadx;
    // Without fill the block keeps its own size, but is cut to what the parcel leaves inside the
    // padding.
    if (fill_x || r.w > parcel.w - o.padx.total()) r.w = parcel.w - o.padx.total();
    r.h = it.req.h + 2 * o.ipady;
    if (fill_y || r.h > parcel.h - o.pady.total()) r.h = parcel.h - o.pady.total();
    r.x = align(parcel.x, parcel.w, r.w, o.padx, anchors_left(o.anchor), anchors_right(o.anchor));
    r.y = align(parcel.y, parcel.h, r.h, o.pady, anchors_top(o.anchor), anchors_bottom(o.anchor));
    out.push_back(r);
  }
  return out;
}

Size grid_size(std::span<const GridItem> items, const GridWeights& weights) {
  const Axes a = grid_axes(items, weights);
  const auto cols = requested_lengths(a.cols, a.col_weights);
  const auto rows = requested_lengths(a.rows, a.row_weights);
  return {std::accumulate(cols.begin(), cols.end(), 0),
          std::accumulate(rows.begin(), rows.end(), 0)};
}

std::vector<Rect> grid_place(std::span<const GridItem> items, const GridWeights& weights,
                             Rect area) {
  const Axes a = grid_axes(items, weights);
  auto cols = requested_lengths(a.cols, a.col_weights);
  auto rows = requested_lengths(a.rows, a.row_weights);
  // Fitting has to come before the offsets, which are sums of the final lengths.
  fit_lengths(cols, a.col_weights, area.w);
  fit_lengths(rows, a.row_weights, area.h);
  const auto xs = offsets(cols, area.x);
  const auto ys = offsets(rows, area.y);

  std::vector<Rect> out;
  out.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    const GridOpts& o = items[i].opt;
    const Span& c = a.cols[i];
    const Span& rw = a.rows[i];
    const int cell_x = xs[c.first], cell_w = xs[c.first + c.count] - cell_x;
    const int cell_y = ys[rw.first], cell_h = ys[rw.first + rw.count] - cell_y;
    const Sticky st = o.sticky;
    Rect r;
    r.w = items[i].req.w + 2 * o.ipadx;
    // A stretched block passes both flags to align below, whose centring then lands exactly on the
    // leading padding: cell 100 with padding 10 and 4 gives width 86 and offset 10.
    r.w = st.e && st.w ? cell_w - o.padx.total() : std::min(r.w, cell_w - o.padx.total());
    r.h = items[i].req.h + 2 * o.ipady;
    r.h = st.n && st.s ? cell_h - o.pady.total() : std::min(r.h, cell_h - o.pady.total());
    r.x = align(cell_x, cell_w, r.w, o.padx, st.w, st.e);
    r.y = align(cell_y, cell_h, r.h, o.pady, st.n, st.s);
    out.push_back(r);
  }
  return out;
}

// The check precedes forget, so even the only gridded child must be forgotten before it can be
// packed. Packing a child again moves it to the end of the order, which changes the parcel it
// gets. The node's address is kept, so the node must outlive its entry here.
void Layout::pack(Node& child, const PackOpts& opt) {
  if (!gridded_.empty()) throw std::logic_error("a container either packs or grids");
  forget(child);
  nodes_.push_back(&child);
  packed_.push_back({{}, opt});
}

void Layout::grid(Node& child, const GridOpts& opt) {
  if (!packed_.empty()) throw std::logic_error("a container either packs or grids");
  forget(child);
  nodes_.push_back(&child);
  gridded_.push_back({{}, opt});
}

// Does nothing for a child that is not placed. Otherwise the same index goes from nodes_ and from
// the list in use, which keeps the two parallel.
void Layout::forget(const Node& child) {
  const auto it = std::find(nodes_.begin(), nodes_.end(), &child);
  if (it == nodes_.end()) return;
  const auto i = it - nodes_.begin();
  nodes_.erase(it);
  if (!packed_.empty()) packed_.erase(packed_.begin() + i);
  if (!gridded_.empty()) gridded_.erase(gridded_.begin() + i);
}

// The weights stay in force for whatever is gridded next; with both lists empty, either way of
// placing may be chosen again.
void Layout::clear() {
  nodes_.clear();
  packed_.clear();
  gridded_.clear();
}

// The index must not be negative. Skipped columns get weight 0, and the weights have no effect
// while the children are packed.
void Layout::column_weight(int column, int weight) {
  if (weights_.columns.size() <= static_cast<std::size_t>(column))
    weights_.columns.resize(column + 1, 0);
  weights_.columns[column] = weight;
}

void Layout::row_weight(int row, int weight) {
  if (weights_.rows.size() <= static_cast<std::size_t>(row)) weights_.rows.resize(row + 1, 0);
  weights_.rows[row] = weight;
}

Size Layout::measure() {
  for (std::size_t i = 0; i < nodes_.size(); ++i) {
    const Size s = nodes_[i]->measure();
    if (!packed_.empty())
      packed_[i].req = s;
    else
      gridded_[i].req = s;
  }
  if (!gridded_.empty()) return grid_size(gridded_, weights_);
  // An empty layout also ends here and measures 0 by 0.
  return pack_size(packed_);
}

void Layout::arrange(const Rect& inner) {
  const auto rects =
      gridded_.empty() ? pack_place(packed_, inner) : grid_place(gridded_, weights_, inner);
  for (std::size_t i = 0; i < nodes_.size(); ++i) nodes_[i]->arrange(rects[i]);
}

ScrollPlan scroll_plan(Size natural, Size view, int bar) {
  ScrollPlan p;
  p.vertical = natural.h > view.h;
  p.horizontal = natural.w > view.w - (p.vertical ? bar : 0);
  // The horizontal bar takes height, which can make the vertical one necessary: content 120 by 85
  // in a view of 100 by 90 with bar 10 overflows sideways, and 85 no longer fits in 80. The
  // horizontal bar is already on by then, so it needs no second test.
  if (p.horizontal && !p.vertical) p.vertical = natural.h > view.h - bar;
  p.viewport = {std::max(0, view.w - (p.vertical ? bar : 0)),
                std::max(0, view.h - (p.horizontal ? bar : 0))};
  p.content = {std::max(natural.w, p.viewport.w), std::max(natural.h, p.viewport.h)};
  return p;
}

int offset_showing(int offset, int length, int content, int begin, int end) {
  if (end - begin > length)
    offset = begin;
  else if (begin < offset)
    offset = begin;
  else if (end > offset + length)
    offset = end - length;
  // With length 100 and content 300, showing 150 to 180 from offset 0 gives 80; the clamp would
  // stop at 200, or at 0 when the content is shorter than the viewport.
  return std::clamp(offset, 0, std::max(0, content - length));
}

}  // namespace deck
