/*
 * Checks how a layout guide record becomes stripes over an area, lines to snap to, and a short
 * label. The tests build guides by laying a few changes over the defaults of a kind, then compare
 * plain numbers for a given width and height. Columns and rows are reduced to start and length
 * along their own axis, so one table serves both. The remaining tests cover the limits on counts
 * and sizes, the clipping of square cells at the far edges, and hidden guides.
 */
#include <gtest/gtest.h>

#include <vector>

#include "kovra/document-model/json.hpp"
#include "kovra/document-model/layout-grid.hpp"

using namespace kovra;

namespace {

Value guide(std::string_view kind, Record changes) { return mergeRecords(defaultLayoutGrid(kind), Value(changes)); }

/// Start and length of each stripe along the guide's axis.
std::vector<std::pair<double, double>> bandsOf(const std::vector<Stripe>& stripes, bool rows) {
  // The direction must match the guide's kind, because the other axis holds only the full extent
  // of the area.
  std::vector<std::pair<double, double>> bands;
  for (const Stripe& stripe : stripes) {
    bands.emplace_back(rows ? stripe.y : stripe.x, rows ? stripe.height : stripe.width);
  }
  return bands;
}

}  // namespace

TEST(LayoutGrid, DefaultsPerKind) {
  EXPECT_EQ(defaultLayoutGrid(), Value(Record{{"kind", "columns"},
                                              {"visible", true},
                                              {"color", "#ff0000"},
                                              {"opacity", 0.1},
                                              {"count", 12},
                                              {"anchor", "stretch"},
                                              {"size", 64},
                                              {"margin", 0},
                                              {"gutter", 20}}));
  EXPECT_EQ(defaultLayoutGrid("rows")["count"].asNumber(), 5);
  EXPECT_EQ(defaultLayoutGrid("grid")["size"].asNumber(), 8);
  EXPECT_EQ(defaultLayoutGrid("grid")["gutter"].asNumber(), 0);
}

TEST(LayoutGrid, ColumnsAndRowsByAnchor) {
  using Bands = std::vector<std::pair<double, double>>;
  struct Case {
    Value grid;
    Bands expected;
  };
  // Stretched stripes share what margins and gutters leave: (300 - 2 * 10 - 2 * 20) / 3 = 80. A
  // count of 2.9 is cut to 2, and negative margins and gutters act as 0. With anchor max, two rows
  // of 30 and a gutter of 10 take 70, so they start at 200 - 5 - 70 = 125; centred columns start
  // at (300 - 70) / 2 = 115.
  const Case cases[] = {
      {guide("columns", {{"count", 3}, {"margin", 10}, {"gutter", 20}}), {{10, 80}, {110, 80}, {210, 80}}},
      {guide("columns", {{"count", 2.9}, {"margin", -5}, {"gutter", -5}}), {{0, 150}, {150, 150}}},
      {guide("rows", {{"count", 2}, {"anchor", "min"}, {"size", 30}, {"margin", 5}, {"gutter", 10}}),
       {{5, 30}, {45, 30}}},
      {guide("rows", {{"count", 2}, {"anchor", "max"}, {"size", 30}, {"margin", 5}, {"gutter", 10}}),
       {{125, 30}, {165, 30}}},
      {guide("columns", {{"count", 2}, {"anchor", "center"}, {"size", 30}, {"gutter", 10}}), {{115, 30}, {155, 30}}},
      {guide("columns", {{"count", 0}}), {}},
      {guide("columns", {{"count", 1001}}), {}},
      {guide("columns", {{"count", 10}, {"margin", 100}, {"gutter", 20}}), {}},  // nothing left to share
  };
  for (const Case& c : cases) {
    bool rows = c.grid["kind"].asString() == "rows";
    std::vector<Stripe> stripes = stripesOf(c.grid, 300, 200);
    EXPECT_EQ(bandsOf(stripes, rows), c.expected) << toJson(c.grid);
    for (const Stripe& stripe : stripes) EXPECT_EQ(rows ? stripe.width : stripe.height, rows ? 300 : 200);
  }
  // 1000 is the largest count that still draws; 1001 in the table gives nothing.
  EXPECT_EQ(stripesOf(guide("columns", {{"count", 1000}, {"gutter", 0}}), 1000, 10).size(), 1000u);
  EXPECT_TRUE(stripesOf(defaultLayoutGrid(), 0, 100).empty());
  EXPECT_TRUE(stripesOf(defaultLayoutGrid(), 100, -1).empty());
}

TEST(LayoutGrid, SquareCellsAreClippedAndCapped) {
  std::vector<Stripe> cells = stripesOf(guide("grid", {{"size", 40}}), 100, 50);
  // Cells run row by row, three across and two down. The third is cut to 100 - 80 = 20 wide, and
  // the last to 50 - 40 = 10 high.
  ASSERT_EQ(cells.size(), 6u);
  EXPECT_EQ(cells[2].x, 80);
  EXPECT_EQ(cells[2].width, 20);
  EXPECT_EQ(cells[5].y, 40);
  EXPECT_EQ(cells[5].height, 10);
  // One-pixel cells would number 100 million here, so the cap bounds the work and memory.
  EXPECT_EQ(stripesOf(guide("grid", {{"size", 1}}), 10000, 10000).size(), static_cast<std::size_t>(MAX_STRIPES));
  EXPECT_TRUE(stripesOf(guide("grid", {{"size", 0}}), 100, 100).empty());
}

TEST(LayoutGrid, SnapLines) {
  SnapLines columns = snapLinesOf(guide("columns", {{"count", 2}, {"gutter", 0}}), 100, 50);
  // The columns touch at 50, and the shared edge is listed once.
  EXPECT_EQ(columns.x, (std::vector<double>{0, 50, 100}));
  EXPECT_TRUE(columns.y.empty());
  SnapLines rows = snapLinesOf(guide("rows", {{"count", 2}, {"gutter", 10}}), 100, 50);
  // Each row is (50 - 10) / 2 = 20 high, and both sides of the gutter give a line.
  EXPECT_EQ(rows.y, (std::vector<double>{0, 20, 30, 50}));
  EXPECT_TRUE(rows.x.empty());
  SnapLines grid = snapLinesOf(guide("grid", {{"size", 40}}), 100, 50);
  EXPECT_EQ(grid.x, (std::vector<double>{0, 40, 80, 100}));
  EXPECT_EQ(grid.y, (std::vector<double>{0, 40, 50}));
  SnapLines hidden = snapLinesOf(guide("grid", {{"visible", false}}), 100, 50);
  EXPECT_TRUE(hidden.x.empty() && hidden.y.empty());
}

TEST(LayoutGrid, Descriptions) {
  EXPECT_EQ(describeGrid(defaultLayoutGrid()), "12 columns");
  EXPECT_EQ(describeGrid(guide("rows", {{"count", 1}})), "1 row");
  EXPECT_EQ(describeGrid(defaultLayoutGrid("grid")), "Grid 8px");
}
