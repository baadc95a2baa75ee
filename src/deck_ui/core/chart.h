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

struct BarPlace {
  Rect column;                // the bar's share of the width, over the whole plot height
  Rect bar;                   // the bar itself, standing on the plot's bottom
  std::optional<int> mark_y;  // the limit mark's row
  bool operator==(const BarPlace&) const = default;
};

struct ChartPlaces {
  Rect plot;  // where bars stand, below the room for the figures and above the labels
  std::vector<BarPlace> bars;
  bool operator==(const ChartPlaces&) const = default;
};

// The least value that fills the plot's height: below it the chart does not stretch a
// little use into tall bars.
inline constexpr double CHART_LEAST_TOP = 60;

// The places in a chart of `size` for the bars, with figure_h pixels above the plot for the
// tallest bar's figure and label_h below it. Heights are proportional to the values,
// against the largest value or limit (at least CHART_LEAST_TOP); a bar above zero is at
// least a pixel high.
ChartPlaces chart_places(Size size, const std::vector<Bar>& bars, int figure_h, int label_h);

}  // namespace deck
