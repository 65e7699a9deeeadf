// The clipper's exact crossings: each coordinate is the exact crossing rounded to the
// nearest double, so lines through one point always meet at the same double point, and
// comparisons of crossings that round alike see the exact values.

#include "../src/polygon-boolean-exact.hpp"
#include "../src/polygon-boolean-repair.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace kovra {
namespace {

using boolean_detail::ExactCrossing;
using boolean_detail::ExactPoints;

std::optional<PathPoint> lineCrossing(const PathPoint& a1, const PathPoint& a2, const PathPoint& b1,
                                      const PathPoint& b2) {
  ExactPoints pool;
  const std::optional<ExactCrossing> crossing = pool.addCrossing(a1, a2, b1, b2);
  if (!crossing) return std::nullopt;
  return crossing->rounded;
}

struct Line {
  PathPoint from, to;
};

// Lines through (14/3, 7/3), moved to (offset, offset) and scaled by `unit`: a dyadic
// offset and unit keep them concurrent exactly.
std::vector<Line> concurrentLines(double offset, double unit) {
  const Line grid[] = {{{0, 0}, {6, 3}}, {{4, 4}, {6, -1}}, {{5, 1}, {4, 5}}, {{3, 3}, {8, 1}}};
  std::vector<Line> lines;
  for (const Line& line : grid) {
    lines.push_back({{offset + line.from.x * unit, offset + line.from.y * unit},
                     {offset + line.to.x * unit, offset + line.to.y * unit}});
  }
  return lines;
}

TEST(ExactCrossings, ConcurrentLinesMeetAtTheNearestDouble) {
  struct Row {
    const char* name;
    double offset, unit;
  };
  // Small integers take the exact double formula; the others the expansion arithmetic.
  const Row rows[] = {{"integer grid", 0, 1}, {"fine dyadic grid", 100, 0x1p-30}, {"large offset", 1e6, 0x1p-12}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const long double exactX = row.offset + 14.0L / 3.0L * row.unit;
    const long double exactY = row.offset + 7.0L / 3.0L * row.unit;
    const PathPoint nearest{static_cast<double>(exactX), static_cast<double>(exactY)};
    const std::vector<Line> lines = concurrentLines(row.offset, row.unit);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      for (std::size_t j = 0; j < lines.size(); ++j) {
        if (i == j) continue;
        const std::optional<PathPoint> p = lineCrossing(lines[i].from, lines[i].to, lines[j].from, lines[j].to);
        ASSERT_TRUE(p.has_value());
        EXPECT_EQ(p->x, nearest.x) << i << " with " << j;
        EXPECT_EQ(p->y, nearest.y) << i << " with " << j;
      }
    }
  }
}

TEST(ExactCrossings, RepresentableCrossingsAreExact) {
  // Lines through a double point with non-integer ends: the crossing is that point.
  const PathPoint p{0.1, -7.3};
  const PathPoint q1{1234.5678, 0.001}, q2{-3.25, 1e-3 / 3};
  EXPECT_EQ(lineCrossing(p, q1, q2, p), p);
  EXPECT_EQ(lineCrossing(q1, p, p, q2), p);
  // x = 1 + 2^-53 lies halfway between 1 and the next double: ties go to the even one,
  // as in IEEE division.
  const std::optional<PathPoint> tie = lineCrossing({1, 0}, {1 + 0x1p-52, 2}, {0, 1}, {2, 1});
  ASSERT_TRUE(tie.has_value());
  EXPECT_EQ(tie->x, 1.0);
  EXPECT_EQ(tie->y, 1.0);
}

TEST(ExactCrossings, ParallelLinesDoNotMeet) {
  EXPECT_FALSE(lineCrossing({0, 0}, {1, 1}, {0, 1}, {2, 3}).has_value());
  // Long mantissas, exactly parallel: the exact arithmetic finds no crossing either.
  const double a = 0x1.23456789abcp0, b = 0x1.fedcba987p1;
  EXPECT_FALSE(lineCrossing({0, 0}, {a, b}, {1, 0}, {1 + a, b}).has_value());
}

TEST(ExactCrossings, CrossingsThatRoundAlikeCompareExactly) {
  // Two steep lines from (1, −1) cross the diagonal y = x about 2^-71 either side of
  // (1, 1): both crossings round to (1, 1), yet the comparisons order them, and an input
  // vertex at (1, 1) lies between them.
  ExactPoints pool;
  const std::optional<ExactCrossing> low = pool.addCrossing({0, 0}, {2, 2}, {1, -1}, {1 - 0x1p-53, 0x1p20});
  const std::optional<ExactCrossing> high = pool.addCrossing({0, 0}, {2, 2}, {1, -1}, {1 + 0x1p-52, 0x1p20});
  ASSERT_TRUE(low.has_value());
  ASSERT_TRUE(high.has_value());
  EXPECT_EQ(low->rounded, (PathPoint{1, 1}));
  EXPECT_EQ(high->rounded, (PathPoint{1, 1}));
  const PathPoint one{1, 1};
  for (int axis : {0, 1}) {
    EXPECT_EQ(pool.compare(low->rounded, low->id, high->rounded, high->id, axis), -1);
    EXPECT_EQ(pool.compare(high->rounded, high->id, low->rounded, low->id, axis), 1);
    EXPECT_EQ(pool.compare(low->rounded, low->id, one, -1, axis), -1);
    EXPECT_EQ(pool.compare(one, -1, high->rounded, high->id, axis), -1);
    EXPECT_EQ(pool.compare(low->rounded, low->id, low->rounded, low->id, axis), 0);
  }
  // Both lie exactly on the diagonal, one on each side of the vertical x = 1.
  EXPECT_EQ(pool.orient({-5, -5}, {7, 7}, low->rounded, low->id), 0);
  EXPECT_EQ(pool.orient({1, -3}, {1, 5}, low->rounded, low->id), -pool.orient({1, -3}, {1, 5}, high->rounded, high->id));
  EXPECT_NE(pool.orient({1, -3}, {1, 5}, low->rounded, low->id), 0);
}

TEST(ResultEdgeRepair, AnEdgeCrossedByARoundedVertexIsBentThroughIt) {
  // The divided edge starts 2^-52 above the diagonal and crosses it at once: the
  // diagonal is divided at that start, so the three pieces meet only at it.
  const PathPoint start{1, 1 + 0x1p-52};
  std::vector<boolean_detail::ResultEdge> edges = {{{0, 0}, {2, 2}, 0, 1, false}, {start, {3, 0}, 2, 3, true}};
  boolean_detail::separateResultEdges(edges);
  ASSERT_EQ(edges.size(), 3u);
  EXPECT_EQ(edges[0].to, start);
  EXPECT_EQ(edges[0].toVertex, 2);
  EXPECT_EQ(edges[2].from, start);
  EXPECT_EQ(edges[2].to, (PathPoint{2, 2}));
  EXPECT_EQ(edges[1].from, start);
}

}  // namespace
}  // namespace kovra
