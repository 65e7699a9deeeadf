/*
 * Checks the geometry derived from a node's stroke: how far it is inset, how it splits into bands
 * or separate sides, and what marks sit on the open ends of a path. Strokes and nodes are built
 * from short JSON texts, so each case names just the fields it depends on. Path ends found by
 * pathEnds have a position and an outward angle, and capMark and arrowBarbs draw in the frame that
 * such an end defines. Y grows downwards, so positive angles turn clockwise on screen.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "kovra/canvas/node-geometry.hpp"
#include "kovra/canvas/path-data.hpp"
#include "kovra/document-model/json.hpp"
#include "kovra/document-model/paint.hpp"

namespace kovra {
namespace {

constexpr double PI = 3.14159265358979323846;

Value stroke(const char* json) { return createStroke(parseJson(json)); }

// Points must match in order as well as position. A wrong count ends this helper before it indexes
// past the shorter list, but the calling test carries on.
void expectPoints(const std::vector<PathPoint>& actual, const std::vector<PathPoint>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) {
    EXPECT_NEAR(actual[i].x, expected[i].x, 1e-9) << i;
    EXPECT_NEAR(actual[i].y, expected[i].y, 1e-9) << i;
  }
}

TEST(NodeGeometry, PlacesStrokesByAlignment) {
  Node rect = createNode("r", "rectangle", parseJson(R"({"width":10,"height":10})"));
  Node line = createNode("l", "line", parseJson(R"({"width":10})"));
  // The inset is how far the stroke's centre line moves inwards: half the weight for inside, minus
  // half for outside. A line has no interior, so its inset is 0 whatever the alignment.
  const std::pair<const char*, double> cases[] = {{"inside", 5}, {"center", 0}, {"outside", -5}};
  for (const auto& [align, inset] : cases) {
    Value s = stroke((std::string(R"({"weight":10,"align":")") + align + "\"}").c_str());
    EXPECT_EQ(insetForWeight(s, 10), inset) << align;
    EXPECT_EQ(strokeInset(s, rect), inset) << align;
    EXPECT_EQ(strokeInset(s, line), 0) << align;
  }
}

TEST(NodeGeometry, SplitsDoubleGrooveAndRidgeStrokesIntoBands) {
  auto bands = [](const char* json) { return strokeBands(stroke(json)); };
  auto d = bands(R"({"weight":9,"style":"double"})");
  ASSERT_TRUE(d);
  ASSERT_EQ(d->size(), 2u);
  // A weight of 9 is cut into three parts of 3: a band, a gap and a band. The bands are centred at
  // -3 and 3, so their outer edges lie at -4.5 and 4.5, the edges of the whole stroke.
  EXPECT_EQ((*d)[0].offset, -3);
  EXPECT_EQ((*d)[0].weight, 3);
  EXPECT_EQ((*d)[1].offset, 3);
  auto g = bands(R"({"weight":8,"style":"groove"})");
  ASSERT_TRUE(g);
  // Groove has no gap: two halves of 4 are centred at -2 and 2. Ridge uses the same relief with
  // the opposite sign.
  EXPECT_EQ((*g)[0].offset, -2);
  EXPECT_EQ((*g)[0].weight, 4);
  EXPECT_EQ((*g)[0].shade, -RELIEF);
  EXPECT_EQ((*g)[1].shade, RELIEF);
  auto r = bands(R"({"weight":8,"style":"ridge"})");
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)[0].shade, RELIEF);
  EXPECT_FALSE(bands(R"({"weight":8,"style":"solid"})"));
  EXPECT_FALSE(bands(R"({"weight":0,"style":"double"})"));
}

TEST(NodeGeometry, ClipsIndividualSides) {
  Node rect = createNode("r", "rectangle", parseJson(R"({"width":100,"height":50})"));
  // Four equal sides need no splitting, and an ellipse has no separate sides; both give no result.
  EXPECT_FALSE(strokeSideGeometry(rect, stroke(R"({"sides":{"top":2,"right":2,"bottom":2,"left":2}})")));
  Node ellipse = createNode("e", "ellipse", parseJson(R"({"width":100,"height":50})"));
  EXPECT_FALSE(strokeSideGeometry(ellipse, stroke(R"({"sides":{"top":2,"right":0,"bottom":0,"left":0}})")));

  auto single = strokeSideGeometry(rect, stroke(R"({"align":"center","sides":{"top":0,"right":0,"bottom":0,"left":4}})"));
  ASSERT_TRUE(single);
  ASSERT_EQ(single->size(), 1u);
  EXPECT_EQ((*single)[0].side, "left");
  EXPECT_EQ((*single)[0].inset, 0);
  // A lone side gets a plain rectangle: the centred weight of 4 reaches from -2 to 2 across the
  // left edge, over the full height.
  expectPoints((*single)[0].clip, {{-2, 0}, {2, 0}, {2, 50}, {-2, 50}});

  auto wedges = strokeSideGeometry(rect, stroke(R"({"sides":{"top":2,"right":4,"bottom":0,"left":0}})"));
  ASSERT_TRUE(wedges);
  ASSERT_EQ(wedges->size(), 2u);
  EXPECT_EQ((*wedges)[0].side, "top");
  EXPECT_EQ((*wedges)[0].inset, 1);
  EXPECT_EQ((*wedges)[1].inset, 2);
  double f = 1 + 6.0 / 25;  // heaviest side 4, half the smaller side 25
  // With f = 1.24 the outer corners land at -12 and 112 across and at -6 and 56 down. Both wedges
  // start at the centre and share the edge to (112, -6), so neighbouring sides meet there without
  // overlapping.
  expectPoints((*wedges)[0].clip, {{50, 25}, {50 - 50 * f, 25 - 25 * f}, {50 + 50 * f, 25 - 25 * f}});
  expectPoints((*wedges)[1].clip, {{50, 25}, {50 + 50 * f, 25 - 25 * f}, {50 + 50 * f, 25 + 25 * f}});
}

TEST(NodeGeometry, FindsTheOpenEndsOfTheFirstContour) {
  auto ends = pathEnds(parsePathData("M0 0 C 0 0 10 10 10 0 M 50 50 L 60 60"));
  ASSERT_TRUE(ends);
  EXPECT_EQ(ends->start.x, 0);
  // The first control point coincides with the start, so the direction comes from the next one,
  // (10,10). Ends point away from the path, which gives the direction (-10,-10) and thus -3π/4.
  EXPECT_NEAR(ends->start.angle, -3 * PI / 4, 1e-12);
  EXPECT_EQ(ends->end.x, 10);
  EXPECT_NEAR(ends->end.angle, -PI / 2, 1e-12);
  // A closed contour has no ends, and a single point has no direction.
  EXPECT_FALSE(pathEnds(parsePathData("M0 0 L10 0 L10 10 Z")));
  EXPECT_FALSE(pathEnds(parsePathData("M0 0")));
  auto arc = pathEnds(parsePathData("M0 0 A 5 5 0 0 1 10 0"));
  ASSERT_TRUE(arc);
  EXPECT_NEAR(arc->end.angle, PI / 2, 1e-9);  // the half circle arrives going down on screen
}

TEST(NodeGeometry, BuildsCapMarksInTheEndFrame) {
  PathEnd end{10, 0, 0};
  struct Case {
    const char* cap;
    std::vector<PathPoint> points;
  };
  // The end is at x = 10, facing right. The square cap reaches half the weight, 1, past the end,
  // while the triangle has its tip on the end and its base 7 behind it.
  const Case cases[] = {
      {"square", {{10, -1}, {11, -1}, {11, 1}, {10, 1}}},
      {"triangle", {{10, 0}, {3, -4}, {3, 4}}},
      {"reversed-triangle", {{3, 0}, {10, -4}, {10, 4}}},
      {"diamond", {{14, 0}, {10, -2.5}, {6, 0}, {10, 2.5}}},
  };
  for (const Case& c : cases) {
    auto mark = capMark(c.cap, end, 2);
    ASSERT_TRUE(mark) << c.cap;
    EXPECT_EQ(mark->kind, CapMark::Kind::fill);
    expectPoints(mark->points, c.points);
  }
  auto round = capMark("round", end, 2);
  ASSERT_TRUE(round);
  // Twenty-five points make 24 steps around a half circle, so point 12 is the foremost, half the
  // weight beyond the end.
  ASSERT_EQ(round->points.size(), 25u);
  EXPECT_NEAR(round->points[12].x, 11, 1e-12);
  auto disc = capMark("circle", end, 2);
  ASSERT_TRUE(disc);
  EXPECT_EQ(disc->kind, CapMark::Kind::disc);
  EXPECT_EQ(disc->radius, 3);
  auto arrow = capMark("line-arrow", end, 2);
  ASSERT_TRUE(arrow);
  ASSERT_EQ(arrow->lines.size(), 2u);
  // The barb is 8 long at 45 degrees, so it goes back 8/√2, about 5.66.
  EXPECT_NEAR(arrow->lines[0][1].x, 10 - 8 / std::sqrt(2.0), 1e-9);
  EXPECT_FALSE(capMark("none", end, 2));
  EXPECT_FALSE(capMark("sparkle", end, 2));
  // The across axis is the along axis turned clockwise on screen.
  auto down = capMark("square", PathEnd{0, 0, PI / 2}, 2);
  expectPoints(down->points, {{1, 0}, {1, 1}, {-1, 1}, {-1, 0}});
}

TEST(NodeGeometry, ChoosesWhichContoursGetCapMarks) {
  Path two = parsePathData("M0 0 L10 0 M0 10 L10 10");
  // Both contours are open, yet a cap at the end alone gives one mark, and differing caps give one
  // at each end of a single contour. Round caps at both ends mark all four ends.
  EXPECT_EQ(capMarks(two, stroke(R"({"cap":"triangle"})")).size(), 1u);
  EXPECT_EQ(capMarks(two, stroke(R"({"cap":"round","capStart":"square"})")).size(), 2u);
  EXPECT_EQ(capMarks(two, stroke(R"({"cap":"round","capStart":"round"})")).size(), 4u);
  EXPECT_TRUE(capMarks(two, stroke(R"({"cap":"round","capStart":"round","weight":0})")).empty());
  EXPECT_TRUE(capMarks(two, stroke("{}")).empty());
  // A contour of no length has no direction, so the two caps merge into one mark around the point,
  // reaching half the weight (2) each way.
  auto dot = capMarks(parsePathData("M5 5 L5 5"), stroke(R"({"cap":"round","capStart":"round","weight":4})"));
  ASSERT_EQ(dot.size(), 1u);
  EXPECT_EQ(dot[0].kind, CapMark::Kind::disc);
  EXPECT_EQ(dot[0].radius, 2);
  auto square = capMarks(parsePathData("M5 5 L5 5"), stroke(R"({"cap":"square","capStart":"square","weight":4})"));
  ASSERT_EQ(square.size(), 1u);
  expectPoints(square[0].points, {{3, 3}, {7, 3}, {7, 7}, {3, 7}});
}

TEST(NodeGeometry, DrawsArrowBarbs) {
  auto barbs = arrowBarbs(PathEnd{0, 0, 0}, 0.5);
  double k = 4 / std::sqrt(2.0);
  EXPECT_NEAR(barbs[0].x2, -k, 1e-9);
  // The absolute value leaves open which barb comes first; the next check makes sure they mirror
  // each other.
  EXPECT_NEAR(std::fabs(barbs[0].y2), k, 1e-9);
  EXPECT_NEAR(barbs[0].y2, -barbs[1].y2, 1e-9);
}

}  // namespace
}  // namespace kovra
