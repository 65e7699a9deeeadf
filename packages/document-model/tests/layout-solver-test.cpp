// The auto-layout solver on small trees, one table of cases over the layout rules.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "layout-test-tree.hpp"

namespace kovra {
namespace {

using testing::LayoutTree;
using testing::NodeEntry;

// The box a node should have after solving. Positions are relative to the parent: in the case of
// the column inside a row, the column sits at x 100 while its own first child is at 5, 5.
struct Expect {
  std::string id;
  double x, y, width, height;
};

// One tree and the boxes to check in it. Only the listed nodes are checked, so a case can name
// just those that show its rule.
struct LayoutCase {
  std::string name;
  // Parents come before their children, and the first entry is the node handed to the solver.
  std::vector<NodeEntry> nodes;
  std::vector<Expect> expect;  // the first node is the root
};

constexpr std::string_view R50x20 = R"({"width":50,"height":20})";
constexpr std::string_view R20x20 = R"({"width":20,"height":20})";
// The width of 10 is only a starting value that filling replaces; the height is fixed and stays
// 10.
constexpr std::string_view FILL = R"({"width":10,"height":10,"layoutChild":{"widthMode":"fill"}})";

// How the less obvious row numbers come about. Hugging: 10 + 3 * 50 + 2 * 8 + 10 = 186. Grow 0 and
// 2 share 300 as 1 to 2, giving 100 and 200. A fill child capped at 50 leaves 250, or 125 for each
// of the others. Rounded shares of 33.33 also set the positions, so the third child starts at
// 66.66 and 0.01 stays unused. Space-between puts (200 - 60) / 2 = 70 between three children. A
// hidden or absolute child adds neither its size nor a gap: 50 + 10 + 50 = 110.
const std::vector<LayoutCase>& cases() {
  // For grids and wraps, gap runs along a line and gapCross between lines. Seven children in three
  // columns give 3 * 30 + 2 * 5 = 100 by 3 * 20 + 2 * 4 = 68. With gridRows 4, each row is 400 / 4
  // = 100 high although only three are occupied. In the wrap, 40 + 10 + 40 = 90 fits into 100 but
  // a third child would need 140, so five children make three rows: 3 * 20 + 2 * 5 = 70. Wrapping
  // vertically, the third child would reach 60 in a height of 50 and opens a second column.
  static const std::vector<LayoutCase> table = {
      {"row hugs padding, gaps and fixed children",
       {{"row", "", "frame",
         R"({"layout":{"mode":"horizontal","gap":8,"paddingTop":10,"paddingRight":10,"paddingBottom":10,"paddingLeft":10},
             "layoutChild":{"widthMode":"hug","heightMode":"hug"}})"},
        {"a", "row", "rectangle", R50x20}, {"b", "row", "rectangle", R50x20}, {"c", "row", "rectangle", R50x20}},
       {{"row", 0, 0, 186, 40}, {"a", 10, 10, 50, 20}, {"b", 68, 10, 50, 20}, {"c", 126, 10, 50, 20}}},
      {"fill children share by grow, 0 counting as 1",
       {{"row", "", "frame", R"({"width":300,"height":50,"layout":{"mode":"horizontal"}})"},
        {"f1", "row", "rectangle", R"({"width":10,"height":10,"layoutChild":{"widthMode":"fill","grow":0}})"},
        {"f2", "row", "rectangle", R"({"width":10,"height":10,"layoutChild":{"widthMode":"fill","grow":2}})"}},
       {{"f1", 0, 0, 100, 10}, {"f2", 100, 0, 200, 10}}},
      {"a max-bounded fill child leaves the rest to the others",
       {{"row", "", "frame", R"({"width":300,"height":50,"layout":{"mode":"horizontal"}})"},
        {"m", "row", "rectangle", R"({"width":10,"height":10,"layoutChild":{"widthMode":"fill","maxWidth":50}})"},
        {"p", "row", "rectangle", FILL}, {"q", "row", "rectangle", FILL}},
       {{"m", 0, 0, 50, 10}, {"p", 50, 0, 125, 10}, {"q", 175, 0, 125, 10}}},
      {"fill shares are rounded to two decimals",
       {{"row", "", "frame", R"({"width":100,"height":10,"layout":{"mode":"horizontal"}})"},
        {"a", "row", "rectangle", FILL}, {"b", "row", "rectangle", FILL}, {"c", "row", "rectangle", FILL}},
       {{"a", 0, 0, 33.33, 10}, {"b", 33.33, 0, 33.33, 10}, {"c", 66.66, 0, 33.33, 10}}},
      {"space-between with one child keeps it at the start",
       {{"row", "", "frame", R"({"width":300,"height":50,"layout":{"mode":"horizontal","justifyContent":"space-between"}})"},
        {"a", "row", "rectangle", R50x20}},
       {{"a", 0, 0, 50, 20}}},
      {"space-between spreads three children",
       {{"row", "", "frame", R"({"width":200,"height":50,"layout":{"mode":"horizontal","justifyContent":"space-between"}})"},
        {"a", "row", "rectangle", R20x20}, {"b", "row", "rectangle", R20x20}, {"c", "row", "rectangle", R20x20}},
       {{"a", 0, 0, 20, 20}, {"b", 90, 0, 20, 20}, {"c", 180, 0, 20, 20}}},
      {"justify center and align end",
       {{"row", "", "frame",
         R"({"width":200,"height":50,"layout":{"mode":"horizontal","justifyContent":"center","alignItems":"end"}})"},
        {"a", "row", "rectangle", R50x20}},
       {{"a", 75, 30, 50, 20}}},
      {"reverse places the last child first",
       {{"row", "", "frame", R"({"layout":{"mode":"horizontal","reverse":true},"layoutChild":{"widthMode":"hug","heightMode":"hug"}})"},
        {"a", "row", "rectangle", R50x20}, {"b", "row", "rectangle", R"({"width":30,"height":20})"}},
       {{"row", 0, 0, 80, 20}, {"b", 0, 0, 30, 20}, {"a", 30, 0, 50, 20}}},
      {"hidden children take no space; absolute ones keep their place and are not hugged",
       {{"row", "", "frame", R"({"layout":{"mode":"horizontal","gap":10},"layoutChild":{"widthMode":"hug","heightMode":"hug"}})"},
        {"a", "row", "rectangle", R50x20},
        {"h", "row", "rectangle", R"({"width":50,"height":20,"visible":false})"},
        {"abs", "row", "rectangle", R"({"x":200,"y":5,"width":40,"height":40,"layoutChild":{"absolute":true}})"},
        {"b", "row", "rectangle", R50x20}},
       {{"row", 0, 0, 110, 20}, {"a", 0, 0, 50, 20}, {"abs", 200, 5, 40, 40}, {"b", 60, 0, 50, 20}}},
      {"column centres across and stacks down",
       {{"col", "", "frame", R"({"width":100,"layout":{"mode":"vertical","alignItems":"center"},"layoutChild":{"heightMode":"hug"}})"},
        {"a", "col", "rectangle", R"({"width":40,"height":10})"}, {"b", "col", "rectangle", R"({"width":60,"height":10})"}},
       {{"col", 0, 0, 100, 20}, {"a", 30, 0, 40, 10}, {"b", 20, 10, 60, 10}}},
      {"stretch fills the cross axis; alignSelf overrides the container",
       {{"col", "", "frame", R"({"width":100,"height":100,"layout":{"mode":"vertical","alignItems":"stretch"}})"},
        {"a", "col", "rectangle", R"({"width":40,"height":10})"},
        {"b", "col", "rectangle", R"({"width":40,"height":10,"layoutChild":{"alignSelf":"end"}})"}},
       {{"a", 0, 0, 100, 10}, {"b", 60, 10, 40, 10}}},
      {"min and max bound hugged and fixed sizes",
       {{"row", "", "frame", R"({"layout":{"mode":"horizontal"},"layoutChild":{"widthMode":"hug","heightMode":"hug","minWidth":300,"maxHeight":15}})"},
        {"a", "row", "rectangle", R"({"width":50,"height":20,"layoutChild":{"maxWidth":30}})"}},
       {{"row", 0, 0, 300, 15}, {"a", 0, 0, 30, 20}}},
      {"a hugging column inside a fill child",
       {{"row", "", "frame", R"({"width":400,"height":100,"layout":{"mode":"horizontal"}})"},
        {"side", "row", "rectangle", R"({"width":100,"height":50})"},
        {"col", "row", "frame",
         R"({"width":10,"height":10,"layout":{"mode":"vertical","gap":5,"paddingTop":5,"paddingRight":5,"paddingBottom":5,"paddingLeft":5},
             "layoutChild":{"widthMode":"fill","heightMode":"hug"}})"},
        {"a", "col", "rectangle", R20x20}, {"b", "col", "rectangle", R20x20}},
       {{"col", 100, 0, 300, 55}, {"a", 5, 5, 20, 20}, {"b", 5, 30, 20, 20}}},
      {"grid with 7 children in 3 columns has 3 rows",
       {{"grid", "", "frame", R"({"layout":{"mode":"grid","columns":3,"gap":5,"gapCross":4},"layoutChild":{"widthMode":"hug","heightMode":"hug"}})"},
        {"g0", "grid", "rectangle", R"({"width":30,"height":20})"}, {"g1", "grid", "rectangle", R"({"width":30,"height":20})"},
        {"g2", "grid", "rectangle", R"({"width":30,"height":20})"}, {"g3", "grid", "rectangle", R"({"width":30,"height":20})"},
        {"g4", "grid", "rectangle", R"({"width":30,"height":20})"}, {"g5", "grid", "rectangle", R"({"width":30,"height":20})"},
        {"g6", "grid", "rectangle", R"({"width":30,"height":20})"}},
       {{"grid", 0, 0, 100, 68}, {"g4", 35, 24, 30, 20}, {"g6", 0, 48, 30, 20}}},
      {"grid rows share a fixed height when gridRows is set",
       {{"grid", "", "frame", R"({"width":200,"height":400,"layout":{"mode":"grid","columns":2,"gridRows":4}})"},
        {"c0", "grid", "rectangle", R"({"width":10,"height":10,"layoutChild":{"widthMode":"fill","heightMode":"fill"}})"},
        {"c1", "grid", "rectangle", R"({"width":10,"height":10,"layoutChild":{"widthMode":"fill","heightMode":"fill"}})"},
        {"c2", "grid", "rectangle", R"({"width":10,"height":10,"layoutChild":{"widthMode":"fill","heightMode":"fill"}})"},
        {"c3", "grid", "rectangle", R"({"width":10,"height":10,"layoutChild":{"widthMode":"fill","heightMode":"fill"}})"},
        {"c4", "grid", "rectangle", R"({"width":10,"height":10,"layoutChild":{"widthMode":"fill","heightMode":"fill"}})"},
        {"c5", "grid", "rectangle", R"({"width":10,"height":10,"layoutChild":{"widthMode":"fill","heightMode":"fill"}})"}},
       {{"c0", 0, 0, 100, 100}, {"c3", 100, 100, 100, 100}, {"c5", 100, 200, 100, 100}}},
      {"wrap breaks rows at the available width",
       {{"wrap", "", "frame", R"({"width":100,"layout":{"mode":"wrap","gap":10,"gapCross":5},"layoutChild":{"heightMode":"hug"}})"},
        {"w0", "wrap", "rectangle", R"({"width":40,"height":20})"}, {"w1", "wrap", "rectangle", R"({"width":40,"height":20})"},
        {"w2", "wrap", "rectangle", R"({"width":40,"height":20})"}, {"w3", "wrap", "rectangle", R"({"width":40,"height":20})"},
        {"w4", "wrap", "rectangle", R"({"width":40,"height":20})"}},
       {{"wrap", 0, 0, 100, 70}, {"w1", 50, 0, 40, 20}, {"w2", 0, 25, 40, 20}, {"w4", 0, 50, 40, 20}}},
      {"wrap-vertical breaks columns at the fixed height and hugs its width",
       {{"wrap", "", "frame", R"({"height":50,"layout":{"mode":"wrap-vertical","gapCross":10},"layoutChild":{"widthMode":"hug"}})"},
        {"v0", "wrap", "rectangle", R20x20}, {"v1", "wrap", "rectangle", R20x20}, {"v2", "wrap", "rectangle", R20x20}},
       {{"wrap", 0, 0, 50, 50}, {"v1", 0, 20, 20, 20}, {"v2", 30, 0, 20, 20}}},
      {"a text that hugs its width is measured by the estimate",
       {{"row", "", "frame", R"({"layout":{"mode":"horizontal"},"layoutChild":{"widthMode":"hug","heightMode":"hug"}})"},
        {"t", "row", "text", R"({"characters":"abcd","autoResize":"width","style":{"fontSize":10,"lineHeight":14,"lineHeightUnit":"px"}})"}},
       {{"row", 0, 0, 20.8, 14}, {"t", 0, 0, 20.8, 14}}},
      {"inside strokes take space when asked",
       {{"row", "", "frame",
         R"({"strokes":[{"paint":{"type":"solid","visible":true},"weight":2,"align":"inside"},
                        {"paint":{"type":"solid","visible":true},"weight":4,"align":"outside"}],
             "layout":{"mode":"horizontal","strokesTakeSpace":true},"layoutChild":{"widthMode":"hug","heightMode":"hug"}})"},
        {"a", "row", "rectangle", R50x20}},
       {{"row", 0, 0, 54, 24}, {"a", 2, 2, 50, 20}}},
      {"a rotated child is placed by its visual box",
       {{"row", "", "frame", R"({"layout":{"mode":"horizontal"},"layoutChild":{"widthMode":"hug","heightMode":"hug"}})"},
        {"r", "row", "rectangle", R"({"width":40,"height":20,"rotation":1.5707963267948966})"}},
       {{"row", 0, 0, 20, 40}, {"r", -10, 10, 40, 20}}},
  };
  // In the last two cases, the inside stroke of 2 adds 4 to each axis and offsets the child by 2,
  // while the outside stroke adds nothing. The quarter turn makes a 40 by 20 child look 20 by 40,
  // which is what the row hugs. The stored box is the unrotated one around the same centre, 10,
  // 20, so it starts at 10 - 20 = -10 and 20 - 10 = 10.
  return table;
}

TEST(LayoutSolver, SolvesEveryRuleOfTheTable) {
  for (const LayoutCase& c : cases()) {
    // Names the failing case in the output, as the assertions are shared by the whole table.
    SCOPED_TRACE(c.name);
    LayoutTree tree(c.nodes);
    // The result is written into the document, so the checks below read the nodes' stored boxes
    // and the second solve starts from solved values.
    tree.solveAndApply(c.nodes.front().id);
    for (const Expect& e : c.expect) {
      auto box = tree.box(e.id);
      // Sums such as 33.33 + 33.33 are not exact in binary, so the boxes are compared with a tiny
      // margin.
      EXPECT_NEAR(box[0], e.x, 1e-9) << e.id << ".x";
      EXPECT_NEAR(box[1], e.y, 1e-9) << e.id << ".y";
      EXPECT_NEAR(box[2], e.width, 1e-9) << e.id << ".width";
      EXPECT_NEAR(box[3], e.height, 1e-9) << e.id << ".height";
    }
    // A solved layout is stable: solving again changes nothing.
    EXPECT_TRUE(solveLayout(tree.doc, c.nodes.front().id).empty());
  }
}

// A hugging row whose divider stretches to the row's height, or a hugging grid with a filling
// cell: when the fixed child shrinks, the container shrinks with it instead of keeping the
// size the fill child was given.
TEST(LayoutSolver, HuggingContainersShrinkPastFillChildren) {
  // Only "tall" has a height of its own. The divider fills the row's height and may contribute no
  // more than its minimum of 8 to it.
  LayoutTree tree({{"row", "", "frame", R"({"layout":{"mode":"horizontal"},"layoutChild":{"widthMode":"hug","heightMode":"hug"}})"},
                   {"tall", "row", "rectangle", R"({"width":20,"height":60})"},
                   {"divider", "row", "rectangle", R"({"width":1,"height":5,"layoutChild":{"heightMode":"fill","minHeight":8}})"}});
  tree.solveAndApply("row");
  EXPECT_EQ(tree.box("divider")[3], 60);
  // The divider still stores 60 from the first solve. If that counted towards the row's height,
  // the row would stay at 60 and the divider would keep filling it.
  tree.doc.apply({Operation::set("tall", "height", Value(30))});
  tree.solveAndApply("row");
  EXPECT_EQ(tree.box("row")[3], 30);
  EXPECT_EQ(tree.box("divider")[3], 30);
  // Below the divider's minimum the larger value decides: 8 rather than 4.
  tree.doc.apply({Operation::set("tall", "height", Value(4))});
  tree.solveAndApply("row");
  EXPECT_EQ(tree.box("row")[3], 8);  // the divider's minimum still counts

  // The same rule across a grid column: its width comes from "a", and "b" follows it.
  LayoutTree grid({{"grid", "", "frame", R"({"layout":{"mode":"grid","columns":1},"layoutChild":{"widthMode":"hug","heightMode":"hug"}})"},
                   {"a", "grid", "rectangle", R"({"width":40,"height":20})"},
                   {"b", "grid", "rectangle", R"({"width":10,"height":10,"layoutChild":{"widthMode":"fill"}})"}});
  grid.solveAndApply("grid");
  EXPECT_EQ(grid.box("b")[2], 40);
  // At this point "b" stores a width of 40, which must not hold the column open once "a" needs
  // only 25.
  grid.doc.apply({Operation::set("a", "width", Value(25))});
  grid.solveAndApply("grid");
  EXPECT_EQ(grid.box("grid")[2], 25);
  EXPECT_EQ(grid.box("b")[2], 25);
}

TEST(LayoutSolver, WritesOnlyChangesAboveATolerance) {
  // The solved positions are x 10 for both children and y 0 and 20. "a" is off by 0.0004, which is
  // too little to write, while "b" is off by 7 across and by 0.002 down, which is enough.
  LayoutTree tree({{"col", "", "frame", R"({"width":100,"height":100,"layout":{"mode":"vertical","paddingLeft":10}})"},
                   {"a", "col", "rectangle", R"({"x":10.0004,"y":0,"width":20,"height":20})"},
                   {"b", "col", "rectangle", R"({"x":3,"y":20.002,"width":20,"height":20})"}});
  std::vector<Operation> ops = solveLayout(tree.doc, "col");
  // Stops the test here if the count is wrong, since the lines below index into the list.
  ASSERT_EQ(ops.size(), 2u);
  EXPECT_EQ(ops[0].id, "b");
  EXPECT_EQ(ops[0].keyName(), "x");
  // The written value is the solved one itself, so it can be compared exactly.
  EXPECT_EQ(ops[0].value.asNumber(), 10);
  EXPECT_EQ(ops[1].keyName(), "y");
  EXPECT_EQ(ops[1].value.asNumber(), 20);
}

TEST(LayoutSolver, SkipsMissingRootsAndKeepsEmptyContainers) {
  // The row hugs its width but has no children. It keeps its 70 instead of collapsing to 0, so
  // there is nothing to write.
  LayoutTree tree({{"row", "", "frame", R"({"width":70,"height":30,"layout":{"mode":"horizontal"},"layoutChild":{"widthMode":"hug"}})"}});
  EXPECT_TRUE(solveLayout(tree.doc, "row").empty());
  // An unknown root gives an empty list, so a caller may pass the id of a node that is already
  // gone.
  EXPECT_TRUE(solveLayout(tree.doc, "nowhere").empty());
}

TEST(LayoutHelpers, BoundsSharesAndLines) {
  Value child = parseJson(R"({"minWidth":40,"maxWidth":30,"maxHeight":10})");
  // The bounds contradict each other: 100 is cut to 30 by the maximum and then raised to 40 by the
  // minimum.
  EXPECT_EQ(clampToBounds(child, LayoutAxis::x, 100), 40);  // the minimum wins
  EXPECT_EQ(clampToBounds(child, LayoutAxis::y, 100), 10);
  // Without bounds the size passes through unchanged.
  EXPECT_EQ(clampToBounds(Value(Record{}), LayoutAxis::y, 7), 7);

  // Stands for a missing bound on either side.
  constexpr double INF = std::numeric_limits<double>::infinity();
  // Each entry is a grow weight, a minimum and a maximum. Weights of 0 count as 1, so the first
  // split of 200 is 50, 100 and 50. The third share is below its minimum and is fixed at 80, and
  // the other 120 are shared again as 1 to 2, giving 40 and 80.
  std::vector<double> shares = fillShares({{0, -INF, INF}, {2, -INF, INF}, {0, 80, INF}}, 200);
  EXPECT_EQ(shares, (std::vector<double>{40, 80, 80}));

  // Each pair is a length along the line and a size across it. 40 + 10 + 40 = 90 equals the limit,
  // and an exact fit stays on the line; the third item starts a new one.
  auto lines = wrapColumns({{40, 10}, {40, 30}, {40, 20}}, 90, 10);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].items, (std::vector<std::size_t>{0, 1}));
  // The length includes the gap between the items but none after the last, and the cross size is
  // that of the largest item.
  EXPECT_EQ(lines[0].length, 90);
  EXPECT_EQ(lines[0].cross, 30);
}

TEST(LayoutHelpers, EstimatesTextByParagraphs) {
  // The line break splits the text into paragraphs of ten and two characters.
  Node text = createNode("t", NodeType::text,
                         parseJson(R"({"characters":"abcdefghij\nab","style":{"fontSize":10,"lineHeight":20,"lineHeightUnit":"px"}})"));
  // With no width limit each paragraph is one line. The longest sets the width, 10 * 5.2 = 52, and
  // two lines of 20 give the height.
  LayoutSize free = estimateTextSize(text, std::nullopt);
  EXPECT_NEAR(free.width, 52, 1e-9);
  EXPECT_EQ(free.height, 40);
  // Each paragraph wraps by itself, so the two characters after the break do not fill up the line
  // before. The limit is returned as the width.
  LayoutSize bounded = estimateTextSize(text, 26);  // 5 characters a line: 2 + 1 lines
  EXPECT_EQ(bounded.width, 26);
  EXPECT_EQ(bounded.height, 60);
  // Only the trim is added to the style; the font size and line height must stay for the numbers
  // below. The trim is taken once above the first line and once below the last, not for each line,
  // so two lines give 40 - 12.6 = 27.4.
  text.set(Field::style, withMember(text.get(Field::style), "leadingTrim", "cap-height"));
  // top = (10 + 3.4) - 7.4 = 6, bottom = 20 - 13.4 = 6.6
  EXPECT_NEAR(estimateTextSize(text, std::nullopt).height, 40 - 6 - 6.6, 1e-9);
}

}  // namespace
}  // namespace kovra
