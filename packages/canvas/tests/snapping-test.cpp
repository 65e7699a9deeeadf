#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "hit-test-fixture.hpp"
#include "kovra/canvas/snapping.hpp"

namespace kovra {
namespace {

using testing::NodeSpec;
using testing::PageFixture;
using testing::WHOLE_TEST_PAGE;

SnapOptions searchEverywhere(double zoom = 1) {
  SnapOptions options;
  options.zoom = zoom;
  options.searchArea = WHOLE_TEST_PAGE;
  return options;
}

std::vector<SnapGuide> ofKind(const std::vector<SnapGuide>& guides, SnapKind kind) {
  std::vector<SnapGuide> out;
  for (const SnapGuide& guide : guides) {
    if (guide.kind == kind) out.push_back(guide);
  }
  return out;
}

const std::vector<NodeSpec> ONE_TARGET{{"target", "rectangle", nullptr, R"({"x":100,"y":100,"width":50,"height":50})"}};

TEST(ComputeSnap, EdgeSnapsWithinTheThresholdOnly) {
  struct Case {
    double zoom;
    double left;
    double dx;  // 0: no snap
  };
  // The moving box is 70 wide, so only its left edge comes near the target's edges.
  const Case cases[] = {
      {1, 104, -4},  // 4 pixels right of the target's left edge
      {1, 96, 4},    // 4 pixels left of it
      {1, 106, 0},   // 6 pixels: no snap
      {2, 102, -2},  // 4 pixels at zoom 2
      {2, 103, 0},   // 6 pixels at zoom 2
  };
  PageFixture fixture(ONE_TARGET);
  for (const Case& test : cases) {
    SCOPED_TRACE(::testing::Message() << "zoom " << test.zoom << ", left " << test.left);
    SnapResult snap = computeSnap(fixture.scene(), {test.left, 300, 70, 20}, searchEverywhere(test.zoom));
    EXPECT_EQ(snap.dx, test.dx);
    EXPECT_EQ(snap.dy, 0);
    if (test.dx == 0) {
      EXPECT_TRUE(snap.guides.empty());
    } else {
      // The indicator runs from the target's top to the moving box's bottom.
      EXPECT_EQ(snap.guides, (std::vector<SnapGuide>{{Axis::x, 100, 100, 320, SnapKind::edge, {}}}));
    }
  }
}

TEST(ComputeSnap, CentresSnapToCentresAndEarlierCandidatesWinTies) {
  PageFixture fixture(ONE_TARGET);
  SnapResult centre = computeSnap(fixture.scene(), {117, 400, 20, 20}, searchEverywhere());
  EXPECT_EQ(centre.dx, -2);
  EXPECT_EQ(centre.guides, (std::vector<SnapGuide>{{Axis::x, 125, 100, 420, SnapKind::center, {}}}));

  // A ruler guide 2 to the right and the target's edge 2 to the left: the guide came first.
  SnapOptions options = searchEverywhere();
  options.guides.x = {104};
  SnapResult tie = computeSnap(fixture.scene(), {102, 300, 60, 20}, options);
  EXPECT_EQ(tie.dx, 2);
  EXPECT_EQ(tie.guides, (std::vector<SnapGuide>{{Axis::x, 104, 300, 320, SnapKind::guide, {}}}));
  // A strictly nearer edge replaces the guide's indicator.
  SnapResult nearer = computeSnap(fixture.scene(), {101, 300, 60, 20}, options);
  EXPECT_EQ(nearer.dx, -1);
  EXPECT_EQ(nearer.guides, (std::vector<SnapGuide>{{Axis::x, 100, 100, 320, SnapKind::edge, {}}}));

  // Horizontal guides and edges snap the y axis the same way.
  options.guides = {{}, {303}};
  SnapResult vertical = computeSnap(fixture.scene(), {400, 300, 20, 20}, options);
  EXPECT_EQ(vertical.dy, 3);
  EXPECT_EQ(vertical.guides, (std::vector<SnapGuide>{{Axis::y, 303, 400, 420, SnapKind::guide, {}}}));
  SnapResult bottom = computeSnap(fixture.scene(), {400, 152, 20, 20}, searchEverywhere());
  EXPECT_EQ(bottom.dy, -2);
  EXPECT_EQ(bottom.guides, (std::vector<SnapGuide>{{Axis::y, 150, 100, 420, SnapKind::edge, {}}}));
}

TEST(ComputeSnap, OnlyDrawnUnexcludedNodesInTheSearchAreaAreTargets) {
  PageFixture fixture({{"target", "rectangle", nullptr, R"({"x":100,"y":100,"width":50,"height":50})"},
                       {"hidden", "rectangle", nullptr, R"({"x":500,"y":100,"width":50,"height":50,"visible":false})"},
                       {"parent", "frame", nullptr, R"({"x":800,"y":100,"width":50,"height":50,"visible":false})"},
                       {"inHidden", "rectangle", "parent", R"({"x":0,"y":0,"width":50,"height":50})"}});
  const Rectangle moving{104, 300, 60, 20};
  SnapOptions options = searchEverywhere();
  EXPECT_EQ(computeSnap(fixture.scene(), moving, options).dx, -4);
  options.exclude = {"target"};
  EXPECT_EQ(computeSnap(fixture.scene(), moving, options).dx, 0);
  options.exclude.clear();
  options.snapToObjects = false;
  EXPECT_EQ(computeSnap(fixture.scene(), moving, options).dx, 0);
  options.snapToObjects = true;
  options.searchArea = Rectangle{1000, 1000, 100, 100};
  EXPECT_EQ(computeSnap(fixture.scene(), moving, options).dx, 0);
  options.searchArea.reset();
  EXPECT_EQ(computeSnap(fixture.scene(), moving, options).dx, 0);
  // Hidden nodes, and visible nodes inside hidden ones, are never targets.
  for (double left : {504.0, 804.0}) {
    EXPECT_EQ(computeSnap(fixture.scene(), {left, 300, 60, 20}, searchEverywhere()).dx, 0) << left;
  }
}

// Two tall neighbours 200 apart; the moving box is 80 wide and far from their edges.
const std::vector<NodeSpec> NEIGHBOURS{{"left", "rectangle", nullptr, R"({"x":0,"y":0,"width":100,"height":200})"},
                                       {"right", "rectangle", nullptr, R"({"x":300,"y":0,"width":100,"height":200})"}};

TEST(ComputeSnap, EqualSpacingBetweenNeighbours) {
  PageFixture fixture(NEIGHBOURS);
  SnapResult snap = computeSnap(fixture.scene(), {158, 40, 80, 30}, searchEverywhere());
  EXPECT_EQ(snap.dx, 2);
  EXPECT_EQ(snap.dy, 0);
  EXPECT_EQ(snap.guides, (std::vector<SnapGuide>{{Axis::y, 55, 100, 160, SnapKind::spacing, 60},
                                                 {Axis::y, 55, 240, 300, SnapKind::spacing, 60}}));

  // Gaps of 50 and 70 want a move of 10: beyond the threshold.
  EXPECT_EQ(computeSnap(fixture.scene(), {150, 40, 80, 30}, searchEverywhere()).dx, 0);
  // The label rounds the wanted gap: 57.5 and 62 want 59.75.
  SnapResult half = computeSnap(fixture.scene(), {157.5, 40, 80.5, 30}, searchEverywhere());
  EXPECT_EQ(half.dx, 2.25);
  ASSERT_EQ(half.guides.size(), 2u);
  EXPECT_EQ(half.guides[0].distance, 60);

  // Any other x snap comes first and stops the spacing search.
  SnapOptions options = searchEverywhere();
  options.guides.x = {157};
  SnapResult guided = computeSnap(fixture.scene(), {158, 40, 80, 30}, options);
  EXPECT_EQ(guided.dx, -1);
  EXPECT_TRUE(ofKind(guided.guides, SnapKind::spacing).empty());

  // A box whose middle lies outside a neighbour's band [top − height, bottom + height].
  EXPECT_EQ(computeSnap(fixture.scene(), {158, 700, 80, 30}, searchEverywhere()).dx, 0);
  // With one neighbour only there is nothing to share.
  PageFixture lonely({NEIGHBOURS[0]});
  EXPECT_EQ(computeSnap(lonely.scene(), {158, 40, 80, 30}, searchEverywhere()).dx, 0);
}

TEST(ComputeSnap, PixelGridOnlyOnAnAxisWithoutAnotherSnap) {
  PageFixture fixture(ONE_TARGET);
  SnapOptions options = searchEverywhere();
  options.snapToGrid = true;
  options.gridSize = 8;
  // x snaps to the target's edge (-3); the grid would have moved it by +1. y has nothing
  // else and rounds its top 207.3 to 208.
  SnapResult snap = computeSnap(fixture.scene(), {103, 207.3, 60, 20}, options);
  EXPECT_EQ(snap.dx, -3);
  EXPECT_NEAR(snap.dy, 0.7, 1e-9);
  ASSERT_EQ(snap.guides.size(), 2u);
  EXPECT_EQ(snap.guides[0], (SnapGuide{Axis::x, 100, 100, 227.3, SnapKind::edge, {}}));
  EXPECT_EQ(snap.guides[1], (SnapGuide{Axis::y, 208, 103, 163, SnapKind::grid, {}}));

  // Far from everything: both axes round to the grid.
  SnapResult free = computeSnap(fixture.scene(), {1003, 1005, 10, 10}, options);
  EXPECT_EQ(free.dx, -3);
  EXPECT_EQ(free.dy, 3);
  EXPECT_EQ(ofKind(free.guides, SnapKind::grid).size(), 2u);

  // A grid step beyond the threshold does not pull.
  options.gridSize = 100;
  EXPECT_EQ(computeSnap(fixture.scene(), {1030, 1030, 10, 10}, options).dx, 0);
  options.snapToGrid = false;
  options.gridSize = 8;
  EXPECT_EQ(computeSnap(fixture.scene(), {1003, 1005, 10, 10}, options).dx, 0);
}

TEST(LayoutGridLines, StripeEdgesOfDrawnUnturnedFrames) {
  PageFixture fixture({
      {"columns", "frame", nullptr,
       R"({"x":1000,"y":0,"width":300,"height":100,"layoutGrids":[
           {"kind":"columns","visible":true,"count":3,"anchor":"stretch","margin":0,"gutter":0}]})"},
      {"rows", "component", nullptr,
       R"({"x":1000,"y":200,"width":100,"height":100,"layoutGrids":[
           {"kind":"rows","visible":true,"count":2,"anchor":"stretch","margin":10,"gutter":0}]})"},
      {"hiddenGrid", "frame", nullptr,
       R"({"x":0,"y":0,"width":100,"height":100,"layoutGrids":[
           {"kind":"columns","visible":false,"count":2,"anchor":"stretch","margin":0,"gutter":0}]})"},
      {"turned", "frame", nullptr,
       R"({"x":0,"y":200,"width":100,"height":100,"rotation":0.3,"layoutGrids":[
           {"kind":"columns","visible":true,"count":2,"anchor":"stretch","margin":0,"gutter":0}]})"},
      {"hiddenParent", "frame", nullptr, R"({"x":0,"y":400,"width":100,"height":100,"visible":false})"},
      {"inHidden", "frame", "hiddenParent",
       R"({"x":0,"y":0,"width":100,"height":100,"layoutGrids":[
           {"kind":"columns","visible":true,"count":2,"anchor":"stretch","margin":0,"gutter":0}]})"},
      {"instance", "instance", nullptr,
       R"({"x":400,"y":400,"width":100,"height":100,"layoutGrids":[
           {"kind":"columns","visible":true,"count":2,"anchor":"stretch","margin":0,"gutter":0}]})"},
  });
  Guides lines = layoutGridLines(fixture.scene(), WHOLE_TEST_PAGE);
  EXPECT_EQ(lines.x, (std::vector<double>{1000, 1100, 1200, 1300}));
  EXPECT_EQ(lines.y, (std::vector<double>{210, 250, 290}));
  EXPECT_EQ(layoutGridLines(fixture.scene(), WHOLE_TEST_PAGE, {"columns", "rows"}), Guides{});
  EXPECT_EQ(layoutGridLines(fixture.scene(), {0, 0, 500, 500}), Guides{});

  // The canvas passes the lines to computeSnap after the ruler guides.
  SnapOptions options = searchEverywhere();
  options.guides = lines;
  SnapResult snap = computeSnap(fixture.scene(), {1103, 600, 20, 20}, options);
  EXPECT_EQ(snap.dx, -3);
  EXPECT_EQ(snap.guides, (std::vector<SnapGuide>{{Axis::x, 1100, 600, 620, SnapKind::guide, {}}}));
}

const std::vector<NodeSpec> GUIDE_TARGETS{
    {"box", "rectangle", nullptr, R"({"x":100,"y":100,"width":50,"height":50})"},
    {"triangle", "polygon", nullptr, R"({"x":300,"y":100,"width":100,"height":100,"pointCount":3})"},
};

GuideSnapOptions searchingGuide() {
  GuideSnapOptions options;
  options.searchArea = WHOLE_TEST_PAGE;
  return options;
}

TEST(SnapGuide, GuidesPointsEdgesCentresThenTheGrid) {
  PageFixture fixture(GUIDE_TARGETS);
  SceneGraph& scene = fixture.scene();
  std::vector<Point> corners = nodeSnapPoints(scene, "triangle");
  ASSERT_EQ(corners.size(), 3u);
  const Point right = corners[1];  // the lower right corner of the triangle
  ASSERT_GT(right.x, 390);

  struct Case {
    const char* name;
    bool points;  // offer the nodes' outline points
    Axis axis;
    double position;
    std::optional<GuideSnap> expected;
  };
  const Case cases[] = {
      {"left edge", false, Axis::x, 103, GuideSnap{100, SnapKind::edge, 100, 150}},
      {"centre", false, Axis::x, 126, GuideSnap{125, SnapKind::center, 100, 150}},
      {"bottom edge", false, Axis::y, 147, GuideSnap{150, SnapKind::edge, 100, 150}},
      // Points come before edges, so a box's corner wins over its edge.
      {"corner before edge", true, Axis::x, 103, GuideSnap{100, SnapKind::point, 100, 100}},
      {"centre is no point", true, Axis::x, 126, GuideSnap{125, SnapKind::center, 100, 150}},
      {"polygon corner", true, Axis::x, right.x - 1, GuideSnap{right.x, SnapKind::point, right.y, right.y}},
      {"polygon corner on y", true, Axis::y, right.y + 2, GuideSnap{right.y, SnapKind::point, right.x, right.x}},
      {"polygon corner without points", false, Axis::x, right.x - 1, std::nullopt},
      {"nothing near", true, Axis::x, 220, std::nullopt},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    GuideSnapOptions options = searchingGuide();
    if (test.points) options.points = [&scene](const std::string& id) { return nodeSnapPoints(scene, id); };
    EXPECT_EQ(snapGuide(scene, test.axis, test.position, options), test.expected);
  }

  // The other guides come first and keep ties; a strictly nearer edge wins.
  GuideSnapOptions options = searchingGuide();
  options.guides = {105};
  EXPECT_EQ(snapGuide(scene, Axis::x, 102.5, options), (GuideSnap{105, SnapKind::guide, {}, {}}));
  EXPECT_EQ(snapGuide(scene, Axis::x, 102, options), (GuideSnap{100, SnapKind::edge, 100, 150}));
  options.guides.clear();

  // The grid only when nothing else was found.
  options.snapToGrid = true;
  options.gridSize = 1;
  EXPECT_EQ(snapGuide(scene, Axis::x, 220.4, options), (GuideSnap{220, SnapKind::grid, {}, {}}));
  EXPECT_EQ(snapGuide(scene, Axis::x, 103, options), (GuideSnap{100, SnapKind::edge, 100, 150}));
  // Without a search area only guides and the grid remain.
  options.searchArea.reset();
  EXPECT_EQ(snapGuide(scene, Axis::x, 103, options), (GuideSnap{103, SnapKind::grid, {}, {}}));
  // The threshold follows the zoom.
  options = searchingGuide();
  options.zoom = 4;
  EXPECT_EQ(snapGuide(scene, Axis::x, 103, options), std::nullopt);
  EXPECT_EQ(snapGuide(scene, Axis::x, 101, options), (GuideSnap{100, SnapKind::edge, 100, 150}));
}

TEST(SnapGuide, AsksForPointsOnlyOfNodesWhoseExtentReachesThePosition) {
  PageFixture fixture(GUIDE_TARGETS);
  std::set<std::string> asked;
  GuideSnapOptions options;
  options.searchArea = WHOLE_TEST_PAGE;
  options.points = [&asked](const std::string& id) {
    asked.insert(id);
    return std::vector<Point>{};
  };
  snapGuide(fixture.scene(), Axis::x, 155, options);
  EXPECT_EQ(asked, (std::set<std::string>{"box"}));
  asked.clear();
  snapGuide(fixture.scene(), Axis::x, 250, options);
  EXPECT_TRUE(asked.empty());
}

TEST(NodeWorldPath, OutlineInWorldSpaceWithOnlyMovesLinesAndCurves) {
  PageFixture fixture({
      {"frame", "frame", nullptr, R"({"x":100,"y":100,"width":200,"height":200})"},
      {"turned", "rectangle", "frame", R"({"x":0,"y":0,"width":100,"height":20,"rotation":1.5707963267948966})"},
      {"ring", "ellipse", nullptr, R"({"x":0,"y":0,"width":100,"height":50,"innerRadius":0.5})"},
  });
  SceneGraph& scene = fixture.scene();
  // A quarter turn about the box centre (50, 10), inside a frame at (100, 100).
  std::vector<Point> corners = nodeSnapPoints(scene, "turned");
  const Point expected[] = {{160, 60}, {160, 160}, {140, 160}, {140, 60}};
  ASSERT_EQ(corners.size(), 4u);
  for (std::size_t i = 0; i < corners.size(); ++i) {
    EXPECT_NEAR(corners[i].x, expected[i].x, 1e-9) << i;
    EXPECT_NEAR(corners[i].y, expected[i].y, 1e-9) << i;
  }
  Path ring = nodeWorldPath(scene, "ring");
  ASSERT_FALSE(ring.empty());
  for (PathVerb verb : ring.verbs) {
    EXPECT_TRUE(verb == PathVerb::move || verb == PathVerb::line || verb == PathVerb::cubic || verb == PathVerb::close);
  }
  EXPECT_TRUE(nodeWorldPath(scene, "missing").empty());
  EXPECT_TRUE(nodeSnapPoints(scene, "missing").empty());
}

}  // namespace
}  // namespace kovra
