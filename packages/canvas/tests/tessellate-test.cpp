/*
 * Checks triangulation by measuring its result instead of comparing triangle lists. Polygons with
 * holes, duplicate points, collinear runs and thousands of vertices go through tessellatePolygons,
 * which returns a flat list of floats, six per triangle. A helper turns that list into a signed
 * area, a triangle count and a count of flipped triangles, and the tests set these against
 * polygonArea or known numbers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "kovra/canvas/tessellate.hpp"
#include "polygon-fixtures.hpp"

namespace kovra {
namespace {

using fixtures::jagged;
using fixtures::regular;

// A comb: teeth along the top, collinear points along the bottom edge.
Ring comb(int teeth) {
  // The ring runs along the bottom from right to left, then builds the teeth from left to right,
  // and closes down the right side. With 25 teeth that is 51 bottom points, 49 of them in the
  // middle of a straight edge, plus 100 points for the teeth.
  Ring ring;
  for (int i = 0; i <= teeth * 2; ++i) ring.push_back({double(teeth * 2 - i), 0});
  for (int i = 0; i < teeth; ++i) {
    ring.push_back({double(2 * i), 10});
    ring.push_back({double(2 * i + 1), 10});
    ring.push_back({double(2 * i + 1), 3});
    ring.push_back({double(2 * i + 2), 3});
  }
  return ring;
}

struct TriangleStats {
  double area = 0;
  std::size_t count = 0;
  std::size_t negative = 0;
};

// Areas are signed and summed as they are, so a flipped triangle lowers the total as well as being
// counted. Sums are kept in double even though the vertices are floats.
TriangleStats stats(const std::vector<float>& triangles) {
  TriangleStats s;
  for (std::size_t i = 0; i + 5 < triangles.size(); i += 6) {
    double ax = triangles[i], ay = triangles[i + 1], bx = triangles[i + 2], by = triangles[i + 3];
    double cx = triangles[i + 4], cy = triangles[i + 5];
    double a = ((bx - ax) * (cy - ay) - (by - ay) * (cx - ax)) / 2;
    // Float vertices (spacing about 6e-5 at 1000) can tip a near-collinear sliver over.
    if (a < -0.01) ++s.negative;
    s.area += a;
    ++s.count;
  }
  return s;
}

TEST(Tessellate, TrianglesCoverExactlyThePolygonArea) {
  Ring square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  Ring squareHole{{3, 3}, {7, 3}, {7, 7}, {3, 7}};
  MultiPolygon holes{fixtures::circleWithHoles()};
  struct Case {
    std::string name;
    MultiPolygon polygons;
  };
  const Case cases[] = {
      {"convex", {{square}}},
      {"convex anticlockwise", {{Ring(square.rbegin(), square.rend())}}},
      {"concave", {{{{0, 0}, {10, 0}, {10, 10}, {5, 4}, {0, 10}}}}},
      {"square with a hole", {{square, squareHole}}},
      {"hole given the same way round", {{square, Ring(squareHole.rbegin(), squareHole.rend())}}},
      {"two holes", {{square, {{1, 1}, {4, 1}, {4, 4}, {1, 4}}, {{6, 6}, {9, 6}, {9, 9}, {6, 9}}}}},
      {"collinear points", {{comb(25)}}},
      {"duplicate points", {{{{0, 0}, {0, 0}, {10, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 10}, {0, 0}}}}},
      {"two polygons", {{square}, {{{20, 0}, {30, 0}, {25, 8}}}}},
      {"10,000-vertex circle", {{regular(10000, 500, 500, 400)}}},
      {"10,000-vertex jagged", {{jagged(10000, 1000, 7)}}},
      {"10,000 vertices, 40 holes", holes},
  };
  for (const Case& c : cases) {
    TriangleStats s = stats(tessellatePolygons(c.polygons));
    double expected = polygonArea(c.polygons);
    // The tolerance is relative because the shapes range from 100 square units to hundreds of
    // thousands. The area alone could hide a flipped triangle balanced by an overlap, hence the
    // separate check on negative ones.
    EXPECT_NEAR(s.area, expected, 1e-5 * expected) << c.name;
    EXPECT_EQ(s.negative, 0u) << c.name;
  }
}

TEST(Tessellate, CutsASquareFrameIntoEightTrianglesWhicheverWayItTurns) {
  Ring square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  Ring hole{{3, 3}, {7, 3}, {7, 7}, {3, 7}};
  std::vector<float> clockwise = tessellatePolygons({{square, hole}});
  std::vector<float> anticlockwise = tessellatePolygons({{Ring(square.rbegin(), square.rend()), hole}});
  // Eight vertices and one hole give 8 + 2 * 1 - 2 = 8 triangles, and the area is 100 - 16 = 84.
  EXPECT_EQ(stats(clockwise).count, 8u);
  EXPECT_NEAR(stats(clockwise).area, 84, 1e-9);
  // Compares the floats themselves, so the order of the triangles must not depend on the outer
  // ring's direction either.
  EXPECT_EQ(anticlockwise, clockwise);
}

TEST(Tessellate, DegenerateInputGivesFewOrNoTriangles) {
  // No polygons, a ring of two points, points on one line and a single repeated point enclose no
  // area, so no triangles may come out.
  EXPECT_TRUE(tessellatePolygons({}).empty());
  EXPECT_TRUE(tessellatePolygons({{{{0, 0}, {1, 1}}}}).empty());
  EXPECT_TRUE(tessellatePolygons({{{{0, 0}, {1, 1}, {2, 2}, {3, 3}}}}).empty());
  EXPECT_TRUE(tessellatePolygons({{{{0, 0}, {0, 0}, {0, 0}}}}).empty());
  // A bow tie crosses itself: cutting stops without failing.
  TriangleStats bow = stats(tessellatePolygons({{{{0, 0}, {10, 10}, {10, 0}, {0, 10}}}}));
  // Four vertices can give at most 4 - 2 = 2 triangles. Fewer are accepted, since a crossing ring
  // has no proper triangulation.
  EXPECT_LE(bow.count, 2u);
}

}  // namespace
}  // namespace kovra
