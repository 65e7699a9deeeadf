/*
 * Turns a layout grid stored as a document value into rectangles, snap lines and a short label.
 * readGuide fills in missing numbers from defaultLayoutGrid, and both stripesOf and describeGrid
 * build on its result. stripesOf sends square grids to gridCells and rows or columns to bands,
 * which works along one axis and leaves the other to its caller. snapLinesOf uses the edges of
 * those stripes, so settings that yield no stripes yield no lines either.
 */
#include "kovra/document-model/layout-grid.hpp"

#include <algorithm>
#include <cmath>

#include "kovra/document-model/json.hpp"

namespace kovra {

// Only "rows" and "grid" are told apart; another kind is stored as given but gets the column
// numbers.
Value defaultLayoutGrid(std::string_view kind) {
  bool grid = kind == "grid";
  return Record{{"kind", kind},
                {"visible", true},
                {"color", "#ff0000"},
                {"opacity", 0.1},
                {"count", kind == "rows" ? 5 : 12},
                {"anchor", "stretch"},
                {"size", grid ? 8 : 64},
                {"margin", 0},
                {"gutter", grid ? 0 : 20}};
}

namespace {

// kind and anchor are views, so the grid value has to outlive the Guide.
struct Guide {
  std::string_view kind;
  double count;
  std::string_view anchor;
  double size;
  double margin;
  double gutter;
};

Guide readGuide(const Value& grid) {
  std::string_view kind = grid["kind"].stringOr("columns");
  Value defaults = defaultLayoutGrid(kind);
  auto number = [&](std::string_view key) { return grid[key].numberOr(defaults[key].asNumber()); };
  // The anchor falls back to a literal because defaults, and the strings in it, end with this
  // function.
  return {kind,           number("count"),  grid["anchor"].stringOr("stretch"),
          number("size"), number("margin"), number("gutter")};
}

// Fills the area row by row and cuts the last cells to fit: size 8 in width 20 gives widths 8, 8
// and 4. At MAX_STRIPES it returns the cells made so far.
std::vector<Stripe> gridCells(double size, double width, double height) {
  std::vector<Stripe> cells;
  if (!(size > 0)) return cells;
  for (int row = 0; row * size < height; ++row) {
    for (int column = 0; column * size < width; ++column) {
      if (cells.size() == static_cast<std::size_t>(MAX_STRIPES)) return cells;
      double x = column * size;
      double y = row * size;
      cells.push_back({x, y, std::min(size, width - x), std::min(size, height - y)});
    }
  }
  return cells;
}

/// Start and length of each stripe along an axis of `length`.
std::vector<std::pair<double, double>> bands(const Guide& guide, double length) {
  std::vector<std::pair<double, double>> result;
  double count = std::floor(guide.count);
  // Rejects NaN too, and keeps the later cast to int in range. Too many stripes give none, not a
  // shortened list.
  if (!(count >= 1 && count <= MAX_STRIPES)) return result;
  double margin = std::max(0.0, guide.margin);
  double gutter = std::max(0.0, guide.gutter);
  double stripe = guide.size;
  double start = margin;
  // Stretch ignores the stored size. Length 100, margin 10, gutter 4 and count 4 give (100 - 20 -
  // 12) / 4 = 17, starting at 10, 31, 52 and 73.
  if (guide.anchor == "stretch") {
    stripe = (length - 2 * margin - (count - 1) * gutter) / count;
  } else {
    double total = count * stripe + (count - 1) * gutter;
    if (guide.anchor == "max") start = length - margin - total;
    // Centring leaves the margin out; anchors not named here start at the margin.
    if (guide.anchor == "center") start = (length - total) / 2;
  }
  if (!(stripe > 0)) return result;
  for (int i = 0; i < static_cast<int>(count); ++i) result.emplace_back(start + i * (stripe + gutter), stripe);
  return result;
}

// Sorting first is required, since unique only removes neighbours. Only exactly equal lines merge.
void sortDistinct(std::vector<double>& lines) {
  std::sort(lines.begin(), lines.end());
  lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
}

}  // namespace

std::vector<Stripe> stripesOf(const Value& grid, double width, double height) {
  if (!(width > 0) || !(height > 0)) return {};
  Guide guide = readGuide(grid);
  if (guide.kind == "grid") return gridCells(guide.size, width, height);
  bool rows = guide.kind == "rows";
  std::vector<Stripe> stripes;
  for (auto [start, length] : bands(guide, rows ? height : width)) {
    stripes.push_back(rows ? Stripe{0, start, width, length} : Stripe{start, 0, length, height});
  }
  return stripes;
}

SnapLines snapLinesOf(const Value& grid, double width, double height) {
  SnapLines lines;
  // stripesOf does not look at visibility, so hidden grids are ruled out here.
  if (!grid["visible"].boolOr(true)) return lines;
  std::string_view kind = grid["kind"].stringOr("columns");
  bool vertical = kind != "rows";
  bool horizontal = kind == "rows" || kind == "grid";
  for (const Stripe& stripe : stripesOf(grid, width, height)) {
    if (vertical) lines.x.insert(lines.x.end(), {stripe.x, stripe.x + stripe.width});
    if (horizontal) lines.y.insert(lines.y.end(), {stripe.y, stripe.y + stripe.height});
  }
  sortDistinct(lines.x);
  sortDistinct(lines.y);
  return lines;
}

std::string describeGrid(const Value& grid) {
  Guide guide = readGuide(grid);
  if (guide.kind == "grid") return "Grid " + formatNumber(guide.size) + "px";
  std::string noun = guide.kind == "rows" ? "row" : "column";
  return formatNumber(guide.count) + " " + noun + (guide.count == 1 ? "" : "s");
}

}  // namespace kovra
