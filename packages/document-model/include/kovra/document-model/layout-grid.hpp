#pragma once
// Layout guides (`layoutGrids` entries of frames): defaults, the stripes they draw and the
// lines objects snap to.
//
// A guide is {kind, visible, color, opacity, count, anchor, size, margin, gutter}; `kind`
// is "columns", "rows" or "grid". A missing field reads as the default of the guide's kind.
// Stripes are in the frame's own box, from its top-left corner.

#include <string>
#include <string_view>
#include <vector>

#include "kovra/document-model/value.hpp"

namespace kovra {

/// The most stripes or cells one guide produces.
inline constexpr int MAX_STRIPES = 1000;

/// A new guide of the kind: visible, "#ff0000" at opacity 0.1, anchor "stretch", margin 0;
/// count 5 for rows and 12 otherwise, size 8 for a grid and 64 otherwise, gutter 0 for a
/// grid and 20 otherwise.
Value defaultLayoutGrid(std::string_view kind = "columns");

/// One column, row or grid cell.
struct Stripe {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

/// The stripes of a guide in a width × height box; none for a box that is not positive.
/// A grid is square cells of `size` row by row from the top-left, clipped at the right and
/// bottom edges, at most MAX_STRIPES. Columns and rows need a whole `count` of 1..1000;
/// negative margins and gutters count as 0. "stretch" shares the length left after the
/// margins and gutters (none when nothing is left); "min", "center" and "max" place
/// stripes of `size` from the margin, centred in the box, or ending at the far margin.
std::vector<Stripe> stripesOf(const Value& grid, double width, double height);

struct SnapLines {
  std::vector<double> x;  // vertical lines
  std::vector<double> y;  // horizontal lines
};

/// The sorted distinct stripe edges on the axes the guide divides (x for columns, y for
/// rows, both for a grid); none for an invisible guide.
SnapLines snapLinesOf(const Value& grid, double width, double height);

/// A short label for the guide list: "12 columns", "1 row", "Grid 8px".
std::string describeGrid(const Value& grid);

}  // namespace kovra
