// The bar chart's arithmetic: where each bar, its limit mark, its figure and its label go.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "deck_ui/core/geometry.h"
#include "deck_ui/core/layout.h"

namespace deck {

struct Bar {
  std::string label;            // under the bar
  double value = 0;             // its height, in the chart's unit
  std::optional<double> limit;  // a mark across the bar's column at that height
  std::string figure;           // written above the bar
  bool operator==(const Bar&) const = default;
};

// A bar over its limit stands out.
inline bool over_limit(const Bar& b) {
  return b.limit && b.value > *b.limit;
}

// The room the chart's texts and marks take, in pixels.
struct ChartRoom {
  int line = 0;  // a line of the figures' and labels' font
  int gap = 0;   // between a text and the bar, mark or line next to it
  int mark = 0;  // the limit mark's thickness
};

struct BarPlace {
  Rect column;                // the bar's share of the width, over the whole plot height
  Rect bar;                   // the bar itself, standing on the plot's bottom
  std::optional<int> mark_y;  // the limit mark's middle row
  int figure_y = 0;           // the top of the figure's line, above both the bar and the mark
  bool operator==(const BarPlace&) const = default;
};

struct ChartPlaces {
  Rect plot;  // where bars stand, below the room for the figures and above the labels
  std::vector<BarPlace> bars;
  int label_y = 0;  // the top of the labels' line
  bool operator==(const ChartPlaces&) const = default;
};

// The least value that fills the plot's height: below it the chart does not stretch a
// little use into tall bars.
inline constexpr double CHART_LEAST_TOP = 60;

// The rows a mark covers: from its middle row less this, to its middle row plus this.
inline int mark_half(const ChartRoom& room) {
  return (room.mark + 1) / 2;
}

// The places in a chart of `size` for the bars, with room above the plot for the tallest
// figure and below it for the labels. Heights are proportional to the values, against the
// largest value or limit (at least CHART_LEAST_TOP); a bar above zero is at least a pixel
// high. A figure that fits its column is crossed by no mark.
ChartPlaces chart_places(Size size, const std::vector<Bar>& bars, ChartRoom room);

// The top of a line of text laid across the plot from x1 to x2 (the empty chart's words):
// the plot's middle when no mark of a column under the text crosses it there, else the
// nearest place in the plot that none crosses, else the middle all the same.
int across_y(const ChartPlaces& at, ChartRoom room, int x1, int x2);

}  // namespace deck
