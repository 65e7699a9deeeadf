/*
 * Checks the outline that nodePath builds for each node type, along with its helpers for corner
 * radii, star points and polygon offsets. The main table compares the SVG path text where it is
 * short enough to write out, and the enclosed area otherwise. A positive inset shrinks boxes,
 * ellipses and polygons and a negative one grows them; rounded corners change by the same
 * distance, so the outline stays parallel.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "kovra/canvas/node-path.hpp"
#include "kovra/canvas/path-data.hpp"
#include "kovra/document-model/json.hpp"
#include "path-test-support.hpp"

namespace kovra {
namespace {

constexpr double PI = 3.14159265358979323846;
// Areas are compared as absolute values, so a negative number can never be a real expectation.
constexpr double SKIP = -1;

struct OutlineCase {
  const char* type;
  const char* init;  // JSON fields of the node
  double inset;
  const char* data;  // expected outline, or nullptr to check only the area
  double area;       // expected absolute filled area (non-zero rule), or SKIP
};

// Radii are limited to half the shorter side, so 100 on a 100 by 50 box becomes 25, and an inset
// of 5 makes it 20. An inset of -2 grows a box of 10 to 14 and its radii from 3 to 5, which gives
// 196 less four corners of 25 each. An inset larger than half the box collapses it to a point
// instead of turning it inside out.
TEST(NodePath, OutlinesEveryNodeType) {
  const double corner = 1 - PI / 4;  // area a quarter-rounded corner of radius 1 removes
  // The expected areas are worked out by hand. A square on its tip has diagonals of 100, so its
  // area is 5000 and its side √5000; an inset of 5 takes 10 off the side and reduces the radius
  // from 10 to 5. The star is ten triangles with sides 50 and 20 and an angle of 36 degrees. A
  // point count of 2 is raised to 3. The vector's first contour, a square of 10 with radii of 5,
  // becomes a circle, and the inset of 3 has no effect on it.
  const OutlineCase cases[] = {
      {"rectangle", R"({"width":100,"height":50})", 0, "M 0 0 H 100 V 50 H 0 Z", 5000},
      {"rectangle", R"({"width":100,"height":50,"cornerRadius":[100,0,0,0]})", 0,
       "M 25 0 H 100 V 50 H 0 V 25 A 25 25 0 0 1 25 0 Z", 5000 - corner * 625},
      {"rectangle", R"({"width":100,"height":50,"cornerRadius":[100,0,0,0]})", 5,
       "M 25 5 H 95 V 45 H 5 V 25 A 20 20 0 0 1 25 5 Z", 3600 - corner * 400},
      {"frame", R"({"width":100,"height":100,"cornerRadius":[10,20,0,5]})", 0,
       "M 10 0 H 80 A 20 20 0 0 1 100 20 V 100 H 5 A 5 5 0 0 1 0 95 V 10 A 10 10 0 0 1 10 0 Z",
       10000 - corner * 525},
      {"rectangle", R"({"width":10,"height":10,"cornerRadius":[3,3,3,3]})", -2, nullptr, 196 - corner * 100},
      {"text", R"({"width":40,"height":20,"cornerRadius":[5,5,5,5]})", 0, "M 0 0 H 40 V 20 H 0 Z", 800},
      {"rectangle", R"({"width":4,"height":4})", 3, "M 3 3 H 3 V 3 H 3 Z", 0},
      {"line", R"({"width":50,"height":0})", 0, "M 0 0 L 50 0", SKIP},
      {"ellipse", R"({"width":100,"height":50})", 0, "M 0 25 A 50 25 0 1 1 100 25 A 50 25 0 1 1 0 25 Z",
       PI * 1250},
      {"ellipse", R"({"width":100,"height":50,"innerRadius":0.5})", 0,
       "M 0 25 A 50 25 0 1 1 100 25 A 50 25 0 1 1 0 25 Z M 25 25 A 25 12.5 0 1 0 75 25 A 25 12.5 0 1 0 25 25 Z",
       PI * 1250 * 0.75},
      {"ellipse", R"({"width":100,"height":50,"innerRadius":0.5,"arcSweep":3.141592653589793})", 0,
       "M 100 25 A 50 25 0 0 1 0 25 L 25 25 A 25 12.5 0 0 0 75 25 Z", PI * 1250 * 0.75 / 2},
      {"ellipse", R"({"width":100,"height":50,"arcSweep":1.5707963267948966})", 0,
       "M 50 25 L 100 25 A 50 25 0 0 1 50 50 Z", PI * 1250 / 4},
      {"ellipse", R"({"width":100,"height":50,"arcSweep":0})", 0, "M 50 25 L 100 25 A 50 25 0 0 1 100 25 Z", 0},
      {"ellipse", R"({"width":0,"height":50})", 0, "", SKIP},
      {"ellipse", R"({"width":100,"height":50})", 10, "M 10 25 A 40 15 0 1 1 90 25 A 40 15 0 1 1 10 25 Z",
       PI * 600},
      {"polygon", R"({"width":100,"height":100,"pointCount":2})", 0, "M 50 0 L 93.301 75 L 6.699 75 Z",
       0.5 * 86.60254 * 75},
      {"polygon", R"({"width":100,"height":100,"pointCount":5,"innerRadiusRatio":0.4})", 0, nullptr,
       10 * 0.5 * 50 * 20 * std::sin(PI / 5)},
      {"polygon", R"({"width":100,"height":100,"pointCount":4,"cornerRadius":[10,0,0,0]})", 0, nullptr,
       5000 - (4 - PI) * 100},
      {"polygon", R"({"width":100,"height":100,"pointCount":4,"cornerRadius":[10,0,0,0]})", 5, nullptr,
       (std::sqrt(5000.0) - 10) * (std::sqrt(5000.0) - 10) - (4 - PI) * 25},
      {"polygon", R"({"width":100,"height":100,"pointCount":4})", -5, nullptr,
       (std::sqrt(5000.0) + 10) * (std::sqrt(5000.0) + 10)},
      {"vector",
       R"({"width":10,"height":10,"paths":[{"data":"M0 0 L10 0 L10 10 L0 10 Z","closed":true,"fillRule":"nonzero","corners":[5,5,5,5]},{"data":"M20 0 h4 v4 h-4 z"}]})",
       3, nullptr, PI * 25 + 16},
  };
  for (const OutlineCase& c : cases) {
    Node node = createNode("n", c.type, parseJson(c.init));
    Path path = nodePath(node, c.inset);
    if (c.data) {
      EXPECT_EQ(pathToSvgData(path), c.data) << c.type << " " << c.init << " inset " << c.inset;
    }
    if (c.area != SKIP) {
      // The tolerance is relative for areas above 1 and absolute below, so the collapsed shapes
      // with area 0 can be compared too.
      EXPECT_NEAR(std::fabs(testing::pathArea(path)), c.area, 1e-3 * std::max(1.0, c.area))
          << c.type << " " << c.init << " inset " << c.inset;
    }
  }
}

TEST(NodePath, DrawsTextByItsGlyphsWhenThereAreAny) {
  Node text = createNode("t", "text", parseJson(R"({"width":40,"height":20})"));
  Node rect = createNode("r", "rectangle", parseJson(R"({"width":40,"height":20})"));
  Path glyphs = parsePathData("M2 2 L8 2 L5 9 Z");
  // Glyphs are returned as they are, ignoring the inset. An empty glyph path falls back to the
  // box, and nodes other than text ignore glyphs.
  EXPECT_EQ(nodePath(text, 3, glyphs), glyphs);
  EXPECT_EQ(pathToSvgData(nodePath(text, 0, Path{})), "M 0 0 H 40 V 20 H 0 Z");
  EXPECT_EQ(pathToSvgData(nodePath(rect, 0, glyphs)), "M 0 0 H 40 V 20 H 0 Z");
}

TEST(NodePath, StarPointsStartAtTheTopAndAlternate) {
  Node star = createNode("s", "polygon", parseJson(R"({"width":100,"height":100,"pointCount":5,"innerRadiusRatio":0.4})"));
  std::vector<PathPoint> points = polygonPoints(star);
  // Five tips and five inner points take turns, with the tips at even positions. The inner radius
  // is 0.4 of 50, which is 20.
  ASSERT_EQ(points.size(), 10u);
  EXPECT_NEAR(points[0].x, 50, 1e-9);
  EXPECT_NEAR(points[0].y, 0, 1e-9);
  for (std::size_t i = 0; i < points.size(); ++i)
    EXPECT_NEAR(std::hypot(points[i].x - 50, points[i].y - 50), i % 2 ? 20 : 50, 1e-9) << i;
  EXPECT_GT(points[1].x, 50);  // clockwise on screen
}

TEST(NodePath, ClampsCornerRadii) {
  Node rect = createNode("r", "rectangle", parseJson(R"({"width":100,"height":50,"cornerRadius":[100,0,3,60]})"));
  EXPECT_EQ(clampedCornerRadii(rect), (CornerRadii{25, 0, 3, 25}));
  // The inset is taken off after limiting: 25 becomes 20, and 3 becomes 0 rather than -2.
  EXPECT_EQ(clampedCornerRadii(rect, 5), (CornerRadii{20, 0, 0, 20}));
  EXPECT_EQ(insetBox(rect, 5), (Box{5, 5, 90, 40}));
  Node square = createNode("q", "rectangle", parseJson(R"({"width":10,"height":10})"));
  // A node without radii and a type that cannot have them both give no value, not four zeros.
  EXPECT_FALSE(clampedCornerRadii(square));
  Node ellipse = createNode("e", "ellipse", parseJson(R"({"width":10,"height":10,"cornerRadius":[4,4,4,4]})"));
  EXPECT_FALSE(clampedCornerRadii(ellipse));
}

TEST(NodePath, OffsetsPolygonsAlongBisectors) {
  // A square given either way round shrinks for a positive distance.
  std::vector<PathPoint> clockwise{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  std::vector<PathPoint> anticlockwise(clockwise.rbegin(), clockwise.rend());
  for (const auto& square : {clockwise, anticlockwise}) {
    // Every side moves by 1, so 10 becomes 8 (area 64), or 12 (area 144) for the negative
    // distance.
    EXPECT_NEAR(std::fabs(testing::signedArea(offsetPolygon(square, 1))), 64, 1e-9);
    EXPECT_NEAR(std::fabs(testing::signedArea(offsetPolygon(square, -1))), 144, 1e-9);
  }
  // A very sharp tip moves at most ten times the distance.
  std::vector<PathPoint> sliver{{0, 0}, {1000, 1}, {0, 2}};
  std::vector<PathPoint> moved = offsetPolygon(sliver, 1);
  // The tip's half angle is about 0.001, so an exact offset would move it about 1000 units; the
  // limit stops it at 10.
  EXPECT_NEAR(std::hypot(moved[1].x - 1000, moved[1].y - 1), 10, 1e-6);
  // Two points enclose nothing, but the call still has to return as many points as it was given.
  EXPECT_EQ(offsetPolygon({{0, 0}, {1, 1}}, 1).size(), 2u);
}

}  // namespace
}  // namespace kovra
