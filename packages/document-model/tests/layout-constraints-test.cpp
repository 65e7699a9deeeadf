// Constraints on resize, the resize pipeline, path scaling and layout inference.

#include <gtest/gtest.h>

#include <map>

#include "kovra/document-model/layout-constraints.hpp"
#include "kovra/document-model/layout-inference.hpp"
#include "layout-test-tree.hpp"

namespace kovra {
namespace {

using testing::LayoutTree;

// Gathers the numeric writes to one node as a map from key to value, so that a test compares them
// as a whole and a surplus write fails just as a missing one does. Values that are not numbers,
// such as path lists, are left out, and a later write to the same key replaces an earlier one.
std::map<std::string, double> byKey(const std::vector<Operation>& ops, const std::string& id) {
  std::map<std::string, double> out;
  for (const Operation& op : ops) {
    if (op.id == id && op.value.isNumber()) out[std::string(op.keyName())] = op.value.asNumber();
  }
  return out;
}

using Changes = std::map<std::string, double>;

TEST(LayoutConstraints, ChildrenFollowAResizedParent) {
  // The children start from the same box, so any difference in the results comes from their
  // constraints alone. "left" sets none and shows the default.
  LayoutTree tree({{"f", "", "frame", R"({"width":100,"height":100})"},
                   {"left", "f", "rectangle", R"({"x":10,"y":10,"width":20,"height":20})"},
                   {"right", "f", "rectangle", R"({"x":10,"y":10,"width":20,"height":20,"constraints":{"horizontal":"right","vertical":"bottom"}})"},
                   {"center", "f", "rectangle", R"({"x":10,"y":10,"width":20,"height":20,"constraints":{"horizontal":"center","vertical":"center"}})"},
                   {"scale", "f", "rectangle", R"({"x":10,"y":10,"width":20,"height":20,"constraints":{"horizontal":"scale","vertical":"scale"}})"},
                   {"stretch", "f", "rectangle", R"({"x":10,"y":10,"width":20,"height":20,"constraints":{"horizontal":"stretch","vertical":"stretch"}})"}});
  // The frame gains 100 across and 50 down. Right moves by the whole gain (10 + 100 = 110), center
  // by half of it (10 + 25 = 35 down), scale multiplies by 200/100 and 150/100, and stretch adds
  // the gain to its size. The operations are not applied, so the later calls start from the same
  // boxes.
  std::vector<Operation> grow = applyConstraints(tree.doc, "f", 100, 100, {200, 150});
  // A value that stays the same gets no operation, hence the empty map here and the missing x and
  // y for "stretch" below.
  EXPECT_EQ(byKey(grow, "left"), Changes{});
  EXPECT_EQ(byKey(grow, "right"), (Changes{{"x", 110}, {"y", 60}}));
  EXPECT_EQ(byKey(grow, "center"), (Changes{{"x", 60}, {"y", 35}}));
  EXPECT_EQ(byKey(grow, "scale"), (Changes{{"x", 20}, {"width", 40}, {"y", 15}, {"height", 30}}));
  EXPECT_EQ(byKey(grow, "stretch"), (Changes{{"width", 120}, {"height", 70}}));
  // Shrinking far: a stretched width stops at 1, a stretched height may reach 0.
  std::vector<Operation> shrink = applyConstraints(tree.doc, "f", 100, 100, {10, 10});
  // Both axes lose 90, so 20 - 90 = -70 lands on the floor of its axis.
  EXPECT_EQ(byKey(shrink, "stretch"), (Changes{{"width", 1}, {"height", 0}}));
  // An old size of 0 scales by 1.
  EXPECT_EQ(byKey(applyConstraints(tree.doc, "f", 0, 0, {50, 50}), "scale"), Changes{});
}

TEST(LayoutConstraints, PipelineBoundsCascadesAndKeepsWhatTheBatchSays) {
  LayoutTree tree({{"f", "", "frame", R"({"width":100,"height":100})"},
                   {"inner", "f", "frame", R"({"x":0,"y":0,"width":50,"height":50,"constraints":{"horizontal":"stretch"}})"},
                   {"deep", "inner", "rectangle", R"({"x":0,"y":0,"width":10,"height":10,"constraints":{"horizontal":"right"}})"},
                   {"mine", "f", "rectangle", R"({"x":5,"y":0,"width":10,"height":10,"constraints":{"horizontal":"right"}})"},
                   {"v", "f", "vector", R"({"x":0,"y":0,"width":10,"height":10,"constraints":{"horizontal":"stretch"},
                       "layoutChild":{"maxWidth":40},"paths":[{"data":"M0 0L10 10","windingRule":"nonzero"}]})"},
                   {"auto", "f", "frame", R"({"width":10,"height":10,"layout":{"mode":"horizontal"}})"},
                   {"flow", "auto", "rectangle", R"({"width":5,"height":5,"constraints":{"horizontal":"right"}})"}});
  // The document still holds the old sizes while the batch carries the new ones. Since f gains
  // 100, inner grows from 50 to 150, and that second gain of 100 is what moves deep from 0 to 100.
  std::vector<Operation> ops = resizeGeometryOps(
      tree.doc, {Operation::set("f", "width", Value(200)), Operation::set("mine", "x", Value(7)),
                 Operation::set("auto", "width", Value(30))});
  EXPECT_EQ(byKey(ops, "inner"), (Changes{{"width", 150}}));
  EXPECT_EQ(byKey(ops, "deep"), (Changes{{"x", 100}}));  // cascaded through the stretched frame
  // The result also holds the batch's own operations. Without the explicit x, the right constraint
  // would have moved this node to 5 + 100 = 105.
  EXPECT_EQ(byKey(ops, "mine"), (Changes{{"x", 7}}));    // the batch's own move wins
  EXPECT_EQ(byKey(ops, "v"), (Changes{{"width", 40}}));  // stretched to 110, bounded to 40
  EXPECT_EQ(byKey(ops, "flow"), Changes{});              // auto layout places flow children
  // The path rewrite comes last, and byKey cannot show it because its value is a list. It scales
  // by the bounded width, 40 / 10 = 4, and leaves the unchanged height at 1, so the point 10 10
  // becomes 40 10.
  const Operation& paths = ops.back();
  EXPECT_EQ(paths.keyName(), "paths");
  EXPECT_EQ(paths.value[0]["data"].asString(), "M 0 0 L 40 10");
  EXPECT_EQ(paths.value[0]["windingRule"].asString(), "nonzero");
}

TEST(LayoutConstraints, ScalesPathData) {
  struct Case {
    const char* data;
    double sx, sy;
    const char* expected;
  };
  // H takes only the horizontal factor and V only the vertical one, for relative commands too. An
  // arc scales its radii and end point but passes its rotation and two flags through: 5 6 30 1 0
  // 10 12 by 2 and 0.5 gives 10 3 30 1 0 20 6. Numbers are rounded to four decimals, and the
  // spacing is normalised even when both factors are 1.
  const Case cases[] = {
      {"M0 0L10 10C1,2 3,4 5,6Z", 2, 1, "M 0 0 L 20 10 C 2 2 6 4 10 6 Z"},
      {"M 1 1 H 5 V 7 h-2 v.5", 2, 3, "M 2 3 H 10 V 21 h -4 v 1.5"},
      {"A5 6 30 1 0 10 12 a1 1 0 0 1 2 2", 2, 0.5, "A 10 3 30 1 0 20 6 a 2 0.5 0 0 1 4 1"},
      {"M1e1 0.333333L-3 2", 3, 1, "M 30 0.3333 L -9 2"},
      {"m0.1 0.2", 1, 1, "m 0.1 0.2"},
  };
  for (const Case& c : cases) EXPECT_EQ(scalePathData(c.data, c.sx, c.sy), c.expected) << c.data;
}

TEST(LayoutInference, InfersModeGapsPaddingAndAlignment) {
  struct Case {
    const char* name;
    std::vector<LayoutBox> boxes;
    const char* expected;  // fields that must match
  };
  // The uneven row has gaps of 10 and 14: their mean of 12 is reported, and the difference turns
  // start into space-between. The wrapped boxes have gaps of 10 and 6 along the rows, giving 8,
  // and 28 - 20 = 8 between the rows. For the single box, the right padding is 100 - (10 + 30) =
  // 60.
  const Case cases[] = {
      {"no boxes", {}, R"({"mode":"vertical"})"},
      {"one box", {{10, 20, 30, 30}}, R"({"mode":"vertical","gap":0,"paddingTop":20,"paddingLeft":10,"paddingRight":60,"paddingBottom":50,"alignItems":"start"})"},
      {"row with equal gaps", {{0, 10, 20, 20}, {32, 10, 20, 20}, {64, 10, 20, 20}},
       R"({"mode":"horizontal","gap":12,"justifyContent":"start","alignItems":"start","paddingTop":10,"paddingRight":16})"},
      {"row with uneven gaps", {{0, 0, 20, 20}, {30, 5, 20, 10}, {64, 0, 20, 20}},
       R"({"mode":"horizontal","gap":12,"justifyContent":"space-between","alignItems":"center"})"},
      {"column aligned at the end", {{50, 0, 50, 20}, {70, 30, 30, 20}}, R"({"mode":"vertical","gap":10,"alignItems":"end"})"},
      {"two rows of boxes", {{0, 0, 20, 20}, {30, 0, 20, 20}, {0, 28, 20, 20}, {26, 28, 20, 20}},
       R"({"mode":"wrap","gap":8,"gapCross":8,"alignItems":"start","justifyContent":"start"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Value layout = inferAutoLayoutFromBoxes(c.boxes, {0, 0, 100, 100}, defaultAutoLayout());
    Value expected = parseJson(c.expected);
    // Only the fields a case names are compared, so a case says nothing about the others.
    for (const auto& entry : expected.asRecord()) {
      EXPECT_EQ(layout[entry.name()], entry.value) << entry.name();
    }
  }
}

TEST(LayoutInference, SetsReverseForChildrenPlacedLastToFirst) {
  // In tree order the x positions fall from 60 to 30, which is what makes the row reversed. The
  // absolute child at x 0 must not count: if it did, the left padding would be 0 instead of 30.
  LayoutTree tree({{"f", "", "frame", R"({"width":100,"height":40,"layout":{"mode":"none","strokesTakeSpace":true}})"},
                   {"a", "f", "rectangle", R"({"x":60,"y":0,"width":20,"height":20})"},
                   {"b", "f", "rectangle", R"({"x":30,"y":0,"width":20,"height":20})"},
                   {"abs", "f", "rectangle", R"({"x":0,"y":0,"width":5,"height":5,"layoutChild":{"absolute":true}})"},
                   {"r", "", "rectangle", "{}"}});
  Value layout = inferAutoLayout(tree.doc, "f");
  EXPECT_EQ(layout["mode"].asString(), "horizontal");
  EXPECT_EQ(layout["reverse"], Value(true));
  EXPECT_EQ(layout["strokesTakeSpace"], Value(false));
  EXPECT_EQ(layout["paddingLeft"], Value(30));
  // A plain rectangle and an unknown id both give null rather than a default layout.
  EXPECT_TRUE(inferAutoLayout(tree.doc, "r").isNull());
  EXPECT_TRUE(inferAutoLayout(tree.doc, "missing").isNull());
}

}  // namespace
}  // namespace kovra
