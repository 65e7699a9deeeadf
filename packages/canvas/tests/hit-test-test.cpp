/*
 * Builds one page of small scenes from JSON node records and probes it with points, comparing the
 * id of the node found with the one the geometry predicts. The node table feeds most of the tests,
 * and the page fixture turns it into a document plus a scene that is built on first use and then
 * kept. Single-node lookups, the unfiltered list of nodes under a point, and the climb from a node
 * to its selectable ancestor are checked separately. Some tests edit the document between probes,
 * so the order of their steps matters.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "hit-test-fixture.hpp"
#include "kovra/canvas/hit-test.hpp"

namespace kovra {
namespace {

using testing::NodeSpec;
using testing::PageFixture;

// One page holding a small scene per behaviour, each in its own region so the cases do
// not reach one another.
std::vector<NodeSpec> hitScene() {
  // A child's x and y are relative to its parent, while the probes use page coordinates: leaf
  // starts at 600+20+10 = 630 across and 0+20+10 = 30 down, so a probe at (640, 40) lands in it.
  // Moving a parent therefore moves the expected points of everything below it.
  return {
      // Nesting: frame > rect; a locked frame > rect; frame > frame > rect.
      {"frame", "frame", nullptr, R"({"x":0,"y":0,"width":200,"height":200})"},
      {"child", "rectangle", "frame", R"({"x":50,"y":50,"width":50,"height":50})"},
      {"lockedFrame", "frame", nullptr, R"({"x":300,"y":0,"width":200,"height":200,"locked":true})"},
      {"lockedChild", "rectangle", "lockedFrame", R"({"x":50,"y":50,"width":50,"height":50})"},
      {"outer", "frame", nullptr, R"({"x":600,"y":0,"width":200,"height":200})"},
      {"inner", "frame", "outer", R"({"x":20,"y":20,"width":150,"height":150})"},
      {"leaf", "rectangle", "inner", R"({"x":10,"y":10,"width":50,"height":50})"},
      // Clipping: a child sticking out of its clipping frame; a group masked by an ellipse.
      {"clipper", "frame", nullptr, R"({"x":0,"y":300,"width":100,"height":100})"},
      {"sticking", "rectangle", "clipper", R"({"x":50,"y":50,"width":100,"height":100})"},
      {"maskGroup", "group", nullptr, R"({"x":300,"y":300,"width":120,"height":100})"},
      {"mask", "ellipse", "maskGroup", R"({"x":0,"y":0,"width":100,"height":100,"isMask":true})"},
      {"masked", "rectangle", "maskGroup", R"({"x":0,"y":0,"width":120,"height":100})"},
      // Never hit.
      {"hidden", "rectangle", nullptr, R"({"x":0,"y":600,"width":50,"height":50,"visible":false})"},
      {"locked", "rectangle", nullptr, R"({"x":100,"y":600,"width":50,"height":50,"locked":true})"},
      {"slice", "slice", nullptr, R"({"x":200,"y":600,"width":50,"height":50})"},
      // A group with empty space between its children.
      {"group", "group", nullptr, R"({"x":300,"y":600,"width":100,"height":100})"},
      {"groupA", "rectangle", "group", R"({"x":0,"y":0,"width":20,"height":20})"},
      {"groupB", "rectangle", "group", R"({"x":80,"y":80,"width":20,"height":20})"},
      // Ellipse shapes.
      {"ring", "ellipse", nullptr, R"({"x":600,"y":300,"width":100,"height":100,"innerRadius":0.5})"},
      {"wedge", "ellipse", nullptr, R"({"x":600,"y":600,"width":100,"height":100,"arcSweep":1.5707963267948966})"},
      // A line of stroke weight 1 and one without strokes.
      {"line", "line", nullptr, R"({"x":0,"y":900,"width":100,"strokes":[{"type":"solid","weight":1}]})"},
      {"bareLine", "line", nullptr, R"({"x":300,"y":900,"width":100})"},
      // Turned nodes: a quarter turn about the centre and an eighth of a turn.
      {"quarter", "rectangle", nullptr, R"({"x":900,"y":0,"width":100,"height":20,"rotation":1.5707963267948966})"},
      {"eighth", "rectangle", nullptr, R"({"x":900,"y":200,"width":100,"height":100,"rotation":0.7853981633974483})"},
      // A rectangle for the tolerance cases.
      {"plain", "rectangle", nullptr, R"({"x":900,"y":600,"width":50,"height":50})"},
      // Last: an active mask clips every later sibling.
      {"loneMask", "rectangle", nullptr, R"({"x":0,"y":700,"width":50,"height":50,"isMask":true})"},
  };
}

// One probe in page coordinates. The expected id is compared as text with the found node's id, so
// it must match the table's spelling.
struct HitCase {
  const char* name;
  double x, y;
  HitTestOptions options;
  const char* expected;  // nullptr: nothing
};

// Asks for the node actually under the point. With default options the answer is raised to the
// page's child instead, so (60, 60) gives "frame" by default and "child" here.
HitTestOptions deep() {
  HitTestOptions options;
  options.deep = true;
  return options;
}

// Widens the reach of a shape by a distance on the page. The line, which reaches 2.5 by itself, is
// hit 4 away with a tolerance of 1.5.
HitTestOptions withTolerance(double tolerance) {
  HitTestOptions options;
  options.tolerance = tolerance;
  return options;
}

TEST(HitTest, FindsTheNodeUnderThePoint) {
  PageFixture fixture(hitScene());
  // The exclusion has to be combined with deep: a plain probe at (60, 60) answers "frame" whether
  // or not the child is skipped, and would prove nothing.
  HitTestOptions excludeChild = deep();
  excludeChild.exclude = {"child"};
  HitTestOptions insideFrame = deep();
  insideFrame.within = "frame";
  // The sticking rectangle spans 50 to 150 across but its frame ends at 100, so x = 120 finds it
  // just when the frame's clip is ignored.
  HitTestOptions unclipped = deep();
  unclipped.unclipped = {"clipper"};
  // Points sit close to the edge they test. The ring has radius 50 about (650, 350) and a hole of
  // radius 25, so x = 625 lies exactly on the hole's edge and still counts. The 100 × 20 box
  // turned a quarter about (950, 10) covers x 940 to 960 and y -40 to 60, which takes in (950, 50)
  // but not (910, 5). The square turned an eighth reaches up to about y = 179.3, just past the
  // probe at 180. A wedge is hit across its whole ellipse, not just along its arc.
  const HitCase cases[] = {
      {"child with deep", 60, 60, deep(), "child"},
      {"child without deep gives the page's child", 60, 60, {}, "frame"},
      {"frame's empty area", 10, 10, {}, "frame"},
      {"excluded child falls through to its frame", 60, 60, excludeChild, "frame"},
      {"within an ancestor", 60, 60, insideFrame, "child"},
      {"outside the within ancestor", 360, 60, insideFrame, nullptr},
      {"locked frame's child: the walk stops below it", 360, 60, {}, "lockedChild"},
      {"locked frame itself", 310, 10, {}, nullptr},
      {"nested without deep", 640, 40, {}, "outer"},
      {"nested with deep", 640, 40, deep(), "leaf"},
      {"child inside its clipping frame", 70, 370, deep(), "sticking"},
      {"child where it sticks out of its clipping frame", 120, 370, deep(), nullptr},
      {"clipper ignored", 120, 370, unclipped, "sticking"},
      {"masked node inside the ellipse", 350, 350, deep(), "masked"},
      {"masked node inside the ellipse without deep", 350, 350, {}, "maskGroup"},
      {"masked node in the ellipse's corner", 305, 305, deep(), nullptr},
      {"masked node beyond the ellipse", 415, 350, deep(), nullptr},
      {"hidden", 10, 610, {}, nullptr},
      {"locked", 110, 610, {}, nullptr},
      {"slice", 210, 610, {}, nullptr},
      {"active mask", 10, 710, {}, nullptr},
      {"group's empty area", 350, 650, {}, nullptr},
      {"group's child gives the group", 305, 605, {}, "group"},
      {"group's child with deep", 385, 685, deep(), "groupB"},
      {"ring's hole", 650, 350, {}, nullptr},
      {"ring's band", 610, 350, {}, "ring"},
      {"ring's hole edge", 625, 350, {}, "ring"},
      {"wedge outside its arc", 620, 620, {}, "wedge"},
      {"ellipse's corner", 603, 603, {}, nullptr},
      {"line: 2.5 below", 50, 902.5, {}, "line"},
      {"line: 2.5 above", 50, 897.5, {}, "line"},
      {"line: beyond 2.5", 50, 902.6, {}, nullptr},
      {"line: 2.5 before its start", -2.5, 900, {}, "line"},
      {"line: 2.5 after its end", 102.5, 900, {}, "line"},
      {"line: past its end", 103, 900, {}, nullptr},
      {"line without strokes counts weight 1", 350, 902.5, {}, "bareLine"},
      {"line with tolerance", 50, 904, withTolerance(1.5), "line"},
      {"quarter turn: inside the turned box", 950, 50, {}, "quarter"},
      {"quarter turn: inside the unturned box only", 910, 5, {}, nullptr},
      {"eighth turn: centre", 950, 250, {}, "eighth"},
      {"eighth turn: corner of its bounds", 890, 200, {}, nullptr},
      {"eighth turn: near a turned corner", 950, 180, {}, "eighth"},
      {"box edge", 950, 650, {}, "plain"},
      {"box just outside", 952, 625, {}, nullptr},
      {"box just outside with tolerance", 952, 625, withTolerance(3), "plain"},
      {"empty page", 5000, 5000, {}, nullptr},
  };
  for (const HitCase& test : cases) {
    SCOPED_TRACE(test.name);
    const Node* hit = hitTest(fixture.doc, fixture.scene(), test.x, test.y, test.options);
    if (test.expected == nullptr) {
      // The message reads the id only when the check fails, which is when the pointer is not null.
      EXPECT_EQ(hit, nullptr) << "hit " << hit->id;
    } else {
      // Must be fatal, since the next line dereferences the pointer; a failure here ends the test
      // and leaves the later cases unrun.
      ASSERT_NE(hit, nullptr);
      EXPECT_EQ(hit->id, test.expected);
    }
  }
}

TEST(HitTest, FollowsDocumentChanges) {
  PageFixture fixture(hitScene());
  // This probe also builds the scene before any edit. Without it the scene would first be made
  // from the changed document, and the test would no longer show that an existing scene follows
  // changes.
  ASSERT_NE(hitTest(fixture.doc, fixture.scene(), 60, 60, deep()), nullptr);
  fixture.set("child", "locked", true);
  EXPECT_EQ(hitTest(fixture.doc, fixture.scene(), 60, 60, deep())->id, "frame");
  fixture.set("frame", "visible", false);
  EXPECT_EQ(hitTest(fixture.doc, fixture.scene(), 60, 60, deep()), nullptr);
  // Turning the mask off uncovers the corner it hid.
  EXPECT_EQ(hitTest(fixture.doc, fixture.scene(), 305, 305, deep()), nullptr);
  // The corner point is about 64 from the ellipse's centre, beyond its radius of 50, but inside
  // the masked rectangle's box. That rectangle comes after the former mask among its siblings, so
  // it is on top and is the one found.
  fixture.set("mask", "isMask", false);
  EXPECT_EQ(hitTest(fixture.doc, fixture.scene(), 305, 305, deep())->id, "masked");
}

// Nodes of zero width, a NaN coordinate and an unknown ancestor id must all end in no hit rather
// than a stray match.
TEST(HitTest, SingularTransformsAndMissingIdsNeverHit) {
  PageFixture fixture({{"flat", "rectangle", nullptr, R"({"x":0,"y":0,"width":0,"height":50})"},
                       {"dot", "ellipse", nullptr, R"({"x":100,"y":0,"width":0,"height":50})"}});
  EXPECT_EQ(hitTest(fixture.doc, fixture.scene(), 100, 25), nullptr);
  EXPECT_EQ(hitTest(fixture.doc, fixture.scene(), NAN, 25), nullptr);
  HitTestOptions within;
  within.within = "missing";
  EXPECT_EQ(hitTest(fixture.doc, fixture.scene(), 0, 25, within), nullptr);
  // Maps every point to (5, 5), so it has no inverse to carry a probe back into the node. Even a
  // probe at exactly (5, 5) with a tolerance of 10 must miss.
  Matrix singular{0, 0, 0, 0, 5, 5};
  EXPECT_FALSE(nodeShapeContains(*fixture.doc.get("flat"), singular, 5, 5, 10));
}

// Locked nodes, slices, masks and clipped-off parts are listed here although the single-node
// lookup passes over them. A group's own box still does not count, so its empty area gives an
// empty list.
TEST(HitTest, AllNodesUnderThePointTopmostFirstWithoutFiltering) {
  PageFixture fixture(hitScene());
  // Collects ids in the order returned, so that comparing the vectors checks the stacking order as
  // well as the members.
  auto ids = [&](double x, double y) {
    std::vector<std::string> out;
    for (const Node* node : hitTestAll(fixture.doc, fixture.scene(), x, y)) out.push_back(node->id);
    return out;
  };
  EXPECT_EQ(ids(60, 60), (std::vector<std::string>{"child", "frame"}));
  EXPECT_EQ(ids(360, 60), (std::vector<std::string>{"lockedChild", "lockedFrame"}));
  EXPECT_EQ(ids(350, 350), (std::vector<std::string>{"masked", "mask"}));
  EXPECT_EQ(ids(120, 370), (std::vector<std::string>{"sticking"}));
  EXPECT_EQ(ids(210, 610), (std::vector<std::string>{"slice"}));
  EXPECT_EQ(ids(350, 650), (std::vector<std::string>{}));
}

TEST(HitTest, OutermostSelectableStopsBelowTheLowestLockedAncestor) {
  PageFixture fixture(hitScene());
  // A reference rather than a copy, so the lock changes made through the fixture below are seen by
  // the later calls.
  const KovraDocument& doc = fixture.doc;
  EXPECT_EQ(outermostSelectable(doc, *doc.get("leaf")).id, "outer");
  EXPECT_EQ(outermostSelectable(doc, *doc.get("outer")).id, "outer");
  EXPECT_EQ(outermostSelectable(doc, *doc.get("lockedChild")).id, "lockedChild");
  // With outer locked the climb from leaf ends one level lower, at inner. Locking inner as well
  // leaves leaf itself, because the lock nearest to the node decides.
  fixture.set("outer", "locked", true);
  EXPECT_EQ(outermostSelectable(doc, *doc.get("leaf")).id, "inner");
  fixture.set("inner", "locked", true);
  EXPECT_EQ(outermostSelectable(doc, *doc.get("leaf")).id, "leaf");
}

}  // namespace
}  // namespace kovra
