#include <gtest/gtest.h>

#include <cmath>

#include "kovra/canvas/corner-rounding.hpp"
#include "kovra/canvas/path-data.hpp"
#include "path-test-support.hpp"

namespace kovra {
namespace {

constexpr double PI = 3.14159265358979323846;

struct RoundCase {
  const char* data;
  std::vector<double> radii;
  const char* expected;
};

TEST(CornerRounding, RoundsLineCornersWithArcs) {
  const RoundCase cases[] = {
      // A closed square with radius 5 everywhere is a circle.
      {"M0 0 L10 0 L10 10 L0 10 Z", {5, 5, 5, 5},
       "M 5 0 L 5 0 A 5 5 0 0 1 10 5 L 10 5 A 5 5 0 0 1 5 10 L 5 10 A 5 5 0 0 1 0 5 L 0 5 A 5 5 0 0 1 5 0 Z"},
      // The end anchors of an open contour are never rounded.
      {"M0 0 L10 0 L10 10", {5, 5, 5}, "M 0 0 L 5 0 A 5 5 0 0 1 10 5 L 10 10"},
      // A trim longer than half the shorter neighbour shrinks to fit.
      {"M0 0 L4 0 L4 20", {0, 10, 0}, "M 0 0 L 2 0 A 2 2 0 0 1 4 2 L 4 20"},
      // An anticlockwise turn sweeps the other way.
      {"M0 0 L10 0 L10 -10", {0, 2, 0}, "M 0 0 L 8 0 A 2 2 0 0 0 10 -2 L 10 -10"},
      // Straight continuations and hairpins stay sharp.
      {"M0 0 L10 0 L20 0", {0, 5, 0}, "M 0 0 L 10 0 L 20 0"},
      {"M0 0 L10 0 L0 0", {0, 5, 0}, "M 0 0 L 10 0 L 0 0"},
      // Radii follow anchor numbers across contours; missing entries are 0.
      {"M0 0 L10 0 L10 10 M20 0 L30 0 L30 10", {0, 0, 0, 0, 3}, "M 0 0 L 10 0 L 10 10 M 20 0 L 27 0 A 3 3 0 0 1 30 3 L 30 10"},
      // A zero-length segment cancels the corners beside it.
      {"M0 0 L10 0 L10 0 L10 10", {0, 4, 4, 0}, "M 0 0 L 10 0 L 10 0 L 10 10"},
  };
  for (const RoundCase& c : cases)
    EXPECT_EQ(pathToSvgData(roundPathCorners(parsePathData(c.data), c.radii)), c.expected) << c.data;
}

TEST(CornerRounding, LeavesPathsWithoutPositiveRadiiAlone) {
  Path path = parsePathData("M0 0 H10 V10 A 5 5 0 0 1 0 0 Z");
  EXPECT_EQ(roundPathCorners(path, {}), path);
  EXPECT_EQ(roundPathCorners(path, {0, -2, 0}), path);
}

TEST(CornerRounding, FilletsCurvedCornersWithCubics) {
  // The corner between a quarter arc and a line: rounding takes a small, bounded bite.
  Path path = parsePathData("M0 0 L10 0 C 15.523 0 20 4.477 20 10 L 0 10 Z");
  Path rounded = roundPathCorners(path, {0, 0, 2, 0});
  double before = testing::pathArea(path), after = testing::pathArea(rounded);
  EXPECT_LT(after, before);
  EXPECT_GT(after, before - 4);
  ASSERT_EQ(rounded.verbs.size(), 7u);  // M L C C L L Z: the fillet is a cubic
  EXPECT_EQ(rounded.verbs[3], PathVerb::cubic);
  // The fillet ends on the bottom edge at the trim distance.
  PathPoint end = rounded.points[7];
  EXPECT_NEAR(end.y, 10, 1e-9);
  EXPECT_LT(end.x, 20);
}

TEST(CornerRounding, CountsAnchorsPerContour) {
  const std::pair<const char*, std::size_t> cases[] = {
      {"M0 0 L10 0 L10 10 Z", 3}, {"M0 0 L10 0 L10 10 L0 0 Z", 3}, {"M0 0 L10 0 M5 5 L6 6 L7 7", 5},
      {"M1 1", 0},               {"M0 0 A 5 5 0 0 1 10 0", 3},   {"", 0},
  };
  for (const auto& [data, count] : cases) EXPECT_EQ(pathAnchorCount(parsePathData(data)), count) << data;
}

TEST(CornerRounding, ConvertsToSegmentFormAndBack) {
  std::vector<Subpath> subpaths = toSubpaths(parsePathData("M0 0 H10 V10 Z L 5 5 C 1 2 3 4 5 6"));
  ASSERT_EQ(subpaths.size(), 2u);
  EXPECT_TRUE(subpaths[0].closed);
  EXPECT_EQ(subpaths[0].segments.size(), 3u);  // the closing line is added
  EXPECT_EQ(subpaths[1].start, (PathPoint{0, 0}));  // a drawing command after Z starts at the contour start
  EXPECT_EQ(pathToSvgData(fromSubpaths(subpaths)), "M 0 0 L 10 0 L 10 10 L 0 0 Z M 0 0 L 5 5 C 1 2 3 4 5 6");
}

TEST(CornerRounding, RoundsPolygonsAtEveryPoint) {
  std::vector<PathPoint> square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  EXPECT_NEAR(testing::pathArea(roundedPolygonPath(square, 5)), PI * 25, 1e-3);
  EXPECT_EQ(pathToSvgData(roundedPolygonPath(square, 0)), "M 0 0 L 10 0 L 10 10 L 0 10 Z");
  EXPECT_TRUE(roundedPolygonPath({}, 3).empty());
}

}  // namespace
}  // namespace kovra
