/*
 * Checks stroke outlining and the polyline helpers on shapes small enough to work out by hand. The
 * outline tests parse path data and a JSON stroke, run them through outlineStroke or strokePieces,
 * and compare bounds, area and the number of pieces. The polyline tests feed points straight to
 * flattening, dashing and offsetting and compare coordinates. No state is shared between tests.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "kovra/canvas/path-data.hpp"
#include "kovra/canvas/polylines.hpp"
#include "kovra/canvas/stroke-outline.hpp"
#include "kovra/document-model/json.hpp"
#include "kovra/document-model/paint.hpp"

namespace kovra {
namespace {

// The JSON goes through createStroke, so a test names just the properties it cares about and "{}"
// stands for the default stroke.
Value stroke(const char* json) { return createStroke(parseJson(json)); }

TEST(StrokeOutline, PlacesTheBandOfASquareByAlignment) {
  Path square = parsePathData("M0 0 H100 V100 H0 Z");
  struct Case {
    const char* align;
    Box bounds;
    double area;
  };
  // With weight 2 the edges move by 1 on both sides when centred, or by 2 on one side otherwise.
  // The band areas are 800 centred, 784 inside and 816 outside, so a mix-up of the alignments
  // shows in the area as well as in the bounds.
  const Case cases[] = {
      {"center", {-1, -1, 102, 102}, 102 * 102 - 98 * 98},
      {"inside", {0, 0, 100, 100}, 100 * 100 - 96 * 96},
      {"outside", {-2, -2, 104, 104}, 104 * 104 - 100 * 100},
  };
  for (const Case& c : cases) {
    StrokeOutline out = outlineStroke(square, stroke((std::string(R"({"weight":2,"align":")") + c.align + "\"}").c_str()));
    ASSERT_FALSE(out.empty) << c.align;
    EXPECT_EQ(out.bounds, c.bounds) << c.align;
    EXPECT_NEAR(polygonArea(out.area), c.area, 1e-6) << c.align;
    // A band around a closed shape is an outer ring and a hole. Rings are summed over the
    // polygons, so the check does not depend on how they are grouped.
    std::size_t rings = 0;
    for (const Polygon& p : out.area) rings += p.size();
    EXPECT_EQ(rings, 2u) << c.align;
  }
  StrokeOutline centre = outlineStroke(square, stroke(R"({"weight":2,"align":"center"})"));
  // Two contours written relative to the bounds, to be filled even-odd.
  Path data = parsePathData(centre.data);
  EXPECT_EQ(std::count(data.verbs.begin(), data.verbs.end(), PathVerb::close), 2);
}

TEST(StrokeOutline, CentresStrokesOfPathsWithoutArea) {
  // A line has no fill to cut an inside stroke to: its band is centred, one weight wide.
  StrokeOutline line = outlineStroke(parsePathData("M0 0 L100 0"), stroke("{}"));
  EXPECT_EQ(line.bounds, (Box{0, -0.5, 100, 1}));
  EXPECT_NEAR(polygonArea(line.area), 100, 1e-9);
}

TEST(StrokeOutline, CutsDashesWithTheirCaps) {
  Path line = parsePathData("M0 0 L100 0");
  // The single entry alternates as 10 on, 10 off, giving five dashes on a line of 100, each 10 by
  // 2.
  StrokeOutline plain = outlineStroke(line, stroke(R"({"weight":2,"align":"center","dash":[10]})"));
  EXPECT_EQ(plain.area.size(), 5u);
  EXPECT_NEAR(polygonArea(plain.area), 5 * 10 * 2, 1e-9);
  StrokeOutline capped =
      outlineStroke(line, stroke(R"({"weight":2,"align":"center","dash":[10],"cap":"square","capStart":"square"})"));
  // Square caps add half the weight, 1, at both ends. Dashes grow to 12 and the gaps shrink to 8,
  // so the five pieces still do not touch.
  EXPECT_EQ(capped.area.size(), 5u);
  EXPECT_NEAR(polygonArea(capped.area), 5 * 12 * 2, 1e-9);
  // A zero weight, a weight that is not a number and a path without commands all report empty
  // instead of failing.
  EXPECT_TRUE(outlineStroke(line, stroke(R"({"weight":0})")).empty);
  EXPECT_TRUE(outlineStroke(line, stroke(R"({"weight":"heavy"})")).empty);
  EXPECT_TRUE(outlineStroke(Path{}, stroke("{}")).empty);
}

TEST(StrokeOutline, BevelsMitersPastTheLimitAndRoundsWithPolygons) {
  Path sharp = parsePathData("M0 0 L100 5 L0 10");  // about 5.7 degrees
  // Returns the point count of the join piece, or 0 when there are not exactly three pieces, so an
  // unexpected split fails the comparison instead of indexing past the end.
  auto joinOf = [&](const char* json) {
    std::vector<Ring> pieces = strokePieces(sharp, stroke(json));
    return pieces.size() == 3 ? pieces[2].size() : 0;  // two segments, then the join
  };
  // Three points are the bevel triangle and four add the miter tip. The corner of 5.7 degrees is
  // too sharp for the default limit but wider than a miterAngle of 2, so the second stroke keeps
  // its tip.
  EXPECT_EQ(joinOf(R"({"weight":2,"align":"center","join":"miter"})"), 3u);
  EXPECT_EQ(joinOf(R"({"weight":2,"align":"center","join":"miter","miterAngle":2})"), 4u);
  EXPECT_EQ(joinOf(R"({"weight":2,"align":"center","join":"bevel"})"), 3u);
  EXPECT_EQ(joinOf(R"({"weight":2,"align":"center","join":"round"})"), 24u);
}

TEST(Polylines, FlattensWithinTheFlatness) {
  // The arc is a half circle of radius 50 around (50, 0), closed along its diameter. The second
  // subpath is left open.
  std::vector<Polyline> lines = pathToPolylines(parsePathData("M0 0 A 50 50 0 1 1 100 0 Z M 5 5 L 5 5 L 6 6"), 0.05);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].closed);
  EXPECT_FALSE(lines[1].closed);
  EXPECT_EQ(lines[1].points.size(), 2u);  // the repeated point is skipped
  // Points lie on the cubic approximation of the circle (off by at most 2.8e-4 of the radius),
  // and chords stay within the flatness of it.
  for (const PathPoint& p : lines[0].points) EXPECT_NEAR(std::hypot(p.x - 50, p.y), 50, 0.014);
  // Just the chords between listed points are measured. The closing edge is the diameter, whose
  // midpoint is the centre, so it would show a sagitta of 50.
  for (std::size_t i = 0; i + 1 < lines[0].points.size(); ++i) {
    PathPoint a = lines[0].points[i], b = lines[0].points[i + 1];
    double sagitta = 50 - std::hypot((a.x + b.x) / 2 - 50, (a.y + b.y) / 2);
    EXPECT_LE(sagitta, 0.05 + 0.014);
  }
}

TEST(Polylines, DashesAlongThePattern) {
  std::vector<PathPoint> line{{0, 0}, {100, 0}};
  struct Case {
    std::vector<double> pattern;
    double offset;
    std::vector<std::pair<double, double>> dashes;  // x ranges
  };
  // Offsets say how far into the pattern the line starts. For {30, 20} an offset of 40 begins in
  // the gap with 10 left, so the first dash is 10 to 40, and -10 wraps round to the same place.
  // Negative entries are dropped, so {30, -5, 20} acts as {30, 20}. A pattern with nothing left
  // gives the undivided line, while a zero entry yields dashes of no length.
  const Case cases[] = {
      {{10}, 0, {{0, 10}, {20, 30}, {40, 50}, {60, 70}, {80, 90}}},
      {{30, 20}, 0, {{0, 30}, {50, 80}}},
      {{30, 20}, 40, {{10, 40}, {60, 90}}},
      {{30, -5, 20}, 10, {{0, 20}, {40, 70}, {90, 100}}},
      {{30, 20}, -10, {{10, 40}, {60, 90}}},
      {{0, 50}, 0, {{0, 0}, {50, 50}}},
      {{-1}, 0, {{0, 100}}},
      {{}, 0, {{0, 100}}},
  };
  for (const Case& c : cases) {
    std::vector<Polyline> dashes = dashPolyline(line, false, c.pattern, c.offset);
    ASSERT_EQ(dashes.size(), c.dashes.size()) << c.pattern.size() << " " << c.offset;
    for (std::size_t i = 0; i < dashes.size(); ++i) {
      EXPECT_NEAR(dashes[i].points.front().x, c.dashes[i].first, 1e-9);
      EXPECT_NEAR(dashes[i].points.back().x, c.dashes[i].second, 1e-9);
    }
  }
  // A closed square is walked back to its start, and a dash turns its corners.
  std::vector<Polyline> square = dashPolyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true, {15, 5});
  // The perimeter is 40 and the pattern 20, so dashes run from 0 to 15 and from 20 to 35. The
  // first turns the corner at (10, 0), and the second starts at (10, 10) and ends on the closing
  // edge at (0, 5).
  ASSERT_EQ(square.size(), 2u);
  EXPECT_EQ(square[0].points.size(), 3u);
  EXPECT_EQ(square[1].points.back(), (PathPoint{0, 5}));
}

TEST(Polylines, OffsetsClosedPolylinesTowardsTheInside) {
  std::vector<PathPoint> square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  std::vector<PathPoint> inner = offsetClosedPolyline(square, 1);
  EXPECT_EQ(inner[0], (PathPoint{1, 1}));
  // Reversing the points does not swap the sides: a positive distance still moves inwards and a
  // negative one outwards, here from (0, 10) to (-1, 11).
  EXPECT_EQ(offsetClosedPolyline(std::vector<PathPoint>(square.rbegin(), square.rend()), -1)[0], (PathPoint{-1, 11}));
  EXPECT_EQ(offsetClosedPolyline(square, 0), square);
  std::vector<PathPoint> sliver{{0, 0}, {1000, 1}, {0, 2}};
  std::vector<PathPoint> moved = offsetClosedPolyline(sliver, 1);
  // An exact miter at this tip would move it about 1000 units for an offset of 1. The move is held
  // to 10 times the distance.
  EXPECT_NEAR(std::hypot(moved[1].x - 1000, moved[1].y - 1), 10, 1e-6);
}

}  // namespace
}  // namespace kovra
