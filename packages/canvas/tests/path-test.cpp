/*
 * Follows a Path from building to drawing. The builder calls must keep verbs, points and current
 * point in step, arcToCurves turns one arc into cubics or a line, flattenPath reduces a whole path
 * to four verbs, and tracePathCommands plays that reduced form into a sink. Results are read from
 * the public verbs and points vectors, or compared as text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "kovra/canvas/path-data.hpp"
#include "kovra/canvas/path.hpp"

namespace kovra {
namespace {

TEST(Path, KeepsVerbsAndPointsTogether) {
  Path path;
  EXPECT_TRUE(path.empty());
  EXPECT_EQ(path.currentPoint(), (PathPoint{0, 0}));
  path.moveTo(1, 2);
  path.horizontalTo(5);
  path.verticalTo(7);
  EXPECT_EQ(path.currentPoint(), (PathPoint{5, 7}));
  path.close();
  EXPECT_EQ(path.currentPoint(), (PathPoint{1, 2}));
  path.horizontalTo(9);  // after a close the contour start is the current point
  EXPECT_EQ(path.points.back(), (PathPoint{9, 2}));
  path.arcTo(3, 4, 30, true, false, 0, 0);
  // Counts the arcs visited, since the checks inside the callback would also pass if it never ran
  // for one.
  std::size_t last = 0;
  forEachCommand(path, [&](const PathCommandView& c) {
    if (c.verb != PathVerb::arc) return;
    ArcParameters arc = c.arc();
    EXPECT_EQ(arc.rx, 3);
    EXPECT_EQ(arc.ry, 4);
    EXPECT_EQ(arc.rotation, 30);
    EXPECT_TRUE(arc.largeArc);
    EXPECT_FALSE(arc.sweep);
    ++last;
  });
  EXPECT_EQ(last, 1u);
  // The move and the three lines store one point each and the close none, which leaves three
  // points for the arc.
  EXPECT_EQ(path.points.size(), 7u);
}

TEST(Path, ConvertsArcsToCubics) {
  struct Case {
    const char* name;
    PathPoint from;
    ArcParameters arc;
    PathPoint to;
    std::size_t cubics;
    std::size_t lines;
  };
  // The arcs here take one cubic per quarter turn: 1, 2 and 3 for a quarter, a half and three
  // quarters. Radii of 1 cannot span a chord of 20, so they grow to 10 and give the half circle.
  // Squaring -3e255 overflows a double, and a line is expected instead.
  const Case cases[] = {
      {"equal end points", {5, 5}, {10, 10, 0, false, true}, {5, 5}, 0, 0},
      {"zero radius", {0, 0}, {0, 10, 0, false, true}, {10, 0}, 0, 1},
      {"quarter circle", {0, 0}, {10, 10, 0, false, true}, {10, 10}, 1, 0},
      {"half circle", {0, 0}, {10, 10, 0, false, true}, {20, 0}, 2, 0},
      {"radii too small are scaled up", {0, 0}, {1, 1, 0, false, true}, {20, 0}, 2, 0},
      {"large arc", {0, 0}, {10, 10, 0, true, true}, {10, 10}, 3, 0},
      {"overflowing coordinates", {0, 0}, {3, 3, 0, false, true}, {-3e255, 1}, 0, 1},
  };
  for (const Case& c : cases) {
    Path out = arcToCurves(c.from.x, c.from.y, c.arc, c.to);
    EXPECT_EQ(std::count(out.verbs.begin(), out.verbs.end(), PathVerb::cubic), std::ptrdiff_t(c.cubics)) << c.name;
    EXPECT_EQ(std::count(out.verbs.begin(), out.verbs.end(), PathVerb::line), std::ptrdiff_t(c.lines)) << c.name;
    // Equal end points give an empty path, which has no last point to read.
    if (!out.empty()) {
      // The tolerance grows with the coordinate, because an absolute 1e-9 means nothing beside
      // 3e255.
      EXPECT_NEAR(out.points.back().x, c.to.x, 1e-9 * std::max(1.0, std::fabs(c.to.x))) << c.name;
      EXPECT_NEAR(out.points.back().y, c.to.y, 1e-9) << c.name;
    }
  }
  // A quarter circle's cubic stays within 3e-4 of the radius.
  Path quarter = arcToCurves(0, 0, {10, 10, 0, false, true}, {10, 10});
  // The result holds no move, so p[0] and p[1] are the controls and p[2] the end. The start is the
  // origin, so its u * u * u term is zero and left out below.
  const PathPoint* p = quarter.points.data();
  for (double t = 0; t <= 1; t += 0.125) {
    double u = 1 - t;
    double x = 3 * u * u * t * p[0].x + 3 * u * t * t * p[1].x + t * t * t * p[2].x;
    double y = 3 * u * u * t * p[0].y + 3 * u * t * t * p[1].y + t * t * t * p[2].y;
    EXPECT_NEAR(std::hypot(x - 0, y - 10), 10, 3e-3);  // centre (0, 10), clockwise on screen
  }
  // Rotation turns the ellipse: half of an ellipse with rx 20 and ry 10 turned a quarter
  // spans 40 along y and reaches ry = 10 across, at its middle point.
  Path turned = arcToCurves(0, 0, {20, 10, 90, false, true}, {0, 40});
  ASSERT_EQ(turned.size(), 2u);
  // Index 2 is the end of the first of the two cubics, halfway round the arc.
  EXPECT_NEAR(std::fabs(turned.points[2].x), 10, 1e-9);
  EXPECT_NEAR(turned.points[2].y, 20, 1e-9);
}

TEST(Path, FlattensToMoveLineCubicAndClose) {
  Path path = parsePathData("M0 0 H10 V10 A 5 5 0 0 1 0 10 Z L 3 3");
  Path flat = flattenPath(path);
  // The first 20 characters cover the move and the two lines and stop before the arc's cubics.
  EXPECT_EQ(pathToSvgData(flat, 0).substr(0, 20), "M 0 0 L 10 0 L 10 10");
  for (PathVerb verb : flat.verbs)
    EXPECT_TRUE(verb == PathVerb::move || verb == PathVerb::line || verb == PathVerb::cubic || verb == PathVerb::close);
  Path plain = parsePathData("M0 0 L10 0 C 1 2 3 4 5 6 Z");
  // A path that already uses just these four verbs must come back equal.
  EXPECT_EQ(flattenPath(plain), plain);
}

TEST(Path, TracesIntoASink) {
  struct Recorder : PathSink {
    std::string log;
    void moveTo(double x, double y) override { log += "M" + std::to_string(int(x)) + "," + std::to_string(int(y)) + " "; }
    void lineTo(double x, double y) override { log += "L" + std::to_string(int(x)) + "," + std::to_string(int(y)) + " "; }
    void bezierCurveTo(double, double, double, double, double x, double y) override {
      // The end of an arc is computed and may fall just below a whole number, which int alone
      // would cut to the one before.
      log += "C" + std::to_string(int(std::lround(x))) + "," + std::to_string(int(std::lround(y))) + " ";
    }
    void closePath() override { log += "Z "; }
  } sink;
  tracePathCommands(sink, parsePathData("M0 0 H10 V10 A 5 5 0 0 1 0 10 A 0 0 0 0 1 0 0 Z"));
  // The half circle from (10, 10) to (0, 10) is split at (5, 15), and the arc with zero radii
  // arrives as a line.
  EXPECT_EQ(sink.log, "M0,0 L10,0 L10,10 C5,15 C0,10 L0,0 Z ");
}

}  // namespace
}  // namespace kovra
