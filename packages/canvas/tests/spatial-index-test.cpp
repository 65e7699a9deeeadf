#include <gtest/gtest.h>

#include "kovra/canvas/spatial-index.hpp"

#include <cmath>
#include <set>

namespace kovra {
namespace {

std::set<std::string> sorted(const std::unordered_set<std::string>& ids) { return {ids.begin(), ids.end()}; }

/// The answer straight from the definition: open-interval overlap with every entry.
std::set<std::string> bruteForce(const std::vector<std::pair<std::string, Rectangle>>& entries, const Rectangle& q) {
  std::set<std::string> out;
  for (const auto& entry : entries) {
    const Rectangle& r = entry.second;
    if (q.x < r.x + r.width && q.x + q.width > r.x && q.y < r.y + r.height && q.y + q.height > r.y) {
      out.insert(entry.first);
    }
  }
  return out;
}

TEST(SpatialIndex, QueriesMeetOnOpenIntervals) {
  SpatialIndex index;
  index.insert("a", {0, 0, 10, 10});
  index.insert("b", {10, 0, 10, 10});  // touches a
  struct Case {
    Rectangle query;
    std::set<std::string> expected;
  };
  const Case cases[] = {
      {{0, 0, 10, 10}, {"a"}},        // sharing an edge is not meeting
      {{9, 0, 2, 1}, {"a", "b"}},
      {{-5, -5, 5, 5}, {}},           // touches a's corner only
      {{300, 300, 10, 10}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(sorted(index.query(c.query)), c.expected);
  EXPECT_EQ(sorted(index.queryPoint(5, 5)), (std::set<std::string>{"a"}));
  EXPECT_TRUE(index.queryPoint(10, 5).empty());  // on the shared edge: inside neither
  EXPECT_TRUE(index.queryPoint(0, 0).empty());
}

TEST(SpatialIndex, InsertReplacesUpdateMovesAndRemoveForgets) {
  SpatialIndex index;
  index.insert("a", {0, 0, 10, 10});
  index.insert("a", {1000, 1000, 10, 10});
  EXPECT_EQ(index.size(), 1u);
  EXPECT_TRUE(index.query({0, 0, 20, 20}).empty());
  EXPECT_EQ(index.query({995, 995, 20, 20}).size(), 1u);
  index.update("a", {-600, 0, 10, 10});
  EXPECT_EQ(index.getBounds("a")->x, -600);
  EXPECT_EQ(index.query({-601, 1, 3, 3}).size(), 1u);
  EXPECT_EQ(index.stats().cells, 1u);
  index.remove("a");
  index.remove("missing");
  EXPECT_EQ(index.getBounds("a"), nullptr);
  EXPECT_EQ(index.stats().cells, 0u);
  EXPECT_TRUE(index.query({-1e6, -1e6, 2e6, 2e6}).empty());
}

TEST(SpatialIndex, RectanglesOverSixtyFourCellsStayOutOfTheGrid) {
  SpatialIndex index;
  index.insert("64", {0, 0, 64 * 256 - 1, 10});    // 64 cells: in the grid
  index.insert("65", {0, 300, 65 * 256 - 1, 10});  // 65 cells: oversize
  index.insert("huge", {-INFINITY, 0, INFINITY, 1});
  SpatialIndexStats stats = index.stats();
  EXPECT_EQ(stats.entries, 3u);
  EXPECT_EQ(stats.oversize, 2u);
  EXPECT_EQ(stats.cells, 64u);
  EXPECT_DOUBLE_EQ(stats.avgPerCell, 1);
  EXPECT_EQ(sorted(index.query({16000, 305, 5, 5})), (std::set<std::string>{"65"}));
  EXPECT_EQ(sorted(index.queryPoint(100, 302)), (std::set<std::string>{"65"}));
  // Far beyond the grid's keys: kept apart and still found.
  index.insert("far", {1e12, -1e12, 10, 10});
  EXPECT_EQ(sorted(index.query({1e12 + 1, -1e12 + 1, 2, 2})), (std::set<std::string>{"far"}));
  EXPECT_EQ(index.stats().oversize, 3u);
}

TEST(SpatialIndex, TagsFollowTheirEntries) {
  SpatialIndex index;
  int a = 0, b = 0;
  index.update("a", {0, 0, 10, 10}, &a);
  index.update("b", {0, 0, 300, 10}, &b);  // spans two cells
  index.update("a", {0, 0, 10, 10}, &b);   // same rectangle, new tag
  std::vector<const void*> tags;
  index.queryTags({1, 1, 2, 2}, tags);
  EXPECT_EQ(tags, (std::vector<const void*>{&b, &b}));
  index.remove("b");
  tags.clear();
  index.queryTags({1, 1, 400, 2}, tags);
  EXPECT_EQ(tags, std::vector<const void*>{&b});
}

TEST(SpatialIndex, LinearScanFindsWhatTheGridWalkFinds) {
  std::vector<std::pair<std::string, Rectangle>> entries = {
      {"a", {0, 0, 10, 10}},       {"b", {500, 500, 300, 20}}, {"c", {-2000, 40, 5, 5}},
      {"neg", {300, 100, -100, 10}},  // negative width spanning no cell
      {"negInCell", {120, 100, -10, 10}},  // negative width inside one cell: the grid has it
      {"big", {0, 0, 20000, 20000}},
  };
  SpatialIndex index;
  for (const auto& entry : entries) index.insert(entry.first, entry.second);
  // Large queries span more cells than there are entries and take the linear scan; the
  // small ones walk the grid. Both give the definition's answer.
  const Rectangle queries[] = {{-5000, -5000, 10000, 10000}, {0, 0, 5, 5},    {90, 90, 40, 40},
                               {-1e9, -1e9, 2e9, 2e9},      {600, 505, 1, 1}, {105, 95, 10, 20}};
  for (const auto& q : queries) {
    std::set<std::string> expected = bruteForce(entries, q);
    expected.erase("neg");  // the grid never holds it, so neither does the scan
    EXPECT_EQ(sorted(index.query(q)), expected) << q.x << "," << q.y << " " << q.width;
  }
}

TEST(SpatialIndex, RandomRectanglesAgreeWithTheDefinition) {
  std::vector<std::pair<std::string, Rectangle>> entries;
  SpatialIndex index;
  std::uint32_t seed = 12345;
  auto next = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<double>(seed >> 8) / static_cast<double>(1u << 24);
  };
  for (int i = 0; i < 400; ++i) {
    Rectangle r{next() * 8000 - 4000, next() * 8000 - 4000, next() * 600, next() * 600};
    entries.emplace_back("n" + std::to_string(i), r);
    index.insert(entries.back().first, r);
  }
  for (int i = 0; i < 50; ++i) entries[static_cast<std::size_t>(i)].second.x += 37;
  for (int i = 0; i < 50; ++i) index.update(entries[static_cast<std::size_t>(i)].first, entries[static_cast<std::size_t>(i)].second);
  for (int i = 0; i < 200; ++i) {
    double size = i % 10 == 0 ? 20000 : next() * 1500;
    Rectangle q{next() * 8000 - 4000, next() * 8000 - 4000, size, size};
    EXPECT_EQ(sorted(index.query(q)), bruteForce(entries, q));
  }
}

}  // namespace
}  // namespace kovra
