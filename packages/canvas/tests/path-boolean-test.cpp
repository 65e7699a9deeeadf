/*
 * Checks boolean operations on shapes at two levels. The first tests turn paths into rings,
 * combine them and measure the resulting path data by its area, since the order and starting point
 * of the contours are not fixed. The later ones work on a document: combineShapes and flattenShape
 * return an edit holding operations, a label, a status and the new selection, and the document
 * changes when the test applies those operations. Selections that cannot be combined end in a
 * KovraError whose text is compared word for word.
 */
#include "kovra/canvas/path-boolean.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "boolean-cases.hpp"
#include "kovra/canvas/path-data.hpp"
#include "kovra/document-model/errors.hpp"

namespace kovra {
namespace {

Path square(double x0, double y0, double x1, double y1) {
  return parsePathData("M " + std::to_string(x0) + " " + std::to_string(y0) + " H " + std::to_string(x1) + " V " +
                       std::to_string(y1) + " H " + std::to_string(x0) + " Z");
}

// Nesting the rings first attaches each hole to the contour around it, so that holes are
// subtracted instead of added.
double areaOfData(const std::string& data) {
  double total = 0;
  const std::vector<Ring> rings = pathToRings(parsePathData(data));
  for (const Polygon& polygon : nestRings(rings)) total += polygonArea({polygon});
  return total;
}

TEST(PathToRings, FlattensAndDropsDegenerateContours) {
  struct Row {
    const char* data;
    std::size_t rings;
    std::size_t pointsOfFirst;
  };
  const Row rows[] = {
      {"M 0 0 L 10 0 L 10 10 Z", 1, 3},
      {"M 0 0 L 10 0 L 10 10", 1, 3},                      // unclosed: closed implicitly
      {"M 0 0 L 10 0 L 10 0 L 10 10 L 10 10 Z", 1, 3},     // repeated points are not added
      {"M 0 0 L 10 0 Z M 0 0 L 5 0 L 10 0 Z", 0, 0},      // too short, then zero area
      {"M 0 0 C 10 0 20 0 30 0 L 30 10 Z", 1, 3},          // control points on the chord: end point alone
      {"M 0 0 H 10 V 10 H 0 Z M 2 2 H 4 V 4 H 2 Z", 2, 4},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.data);
    const std::vector<Ring> rings = pathToRings(parsePathData(row.data));
    ASSERT_EQ(rings.size(), row.rings);
    // Rows that expect no rings must not look at the first one.
    if (row.rings > 0) {
      EXPECT_EQ(rings[0].size(), row.pointsOfFirst);
    }
  }
  // A circle from arcs flattens to within the flatness of its true area.
  const std::vector<Ring> circle = pathToRings(parsePathData("M 0 -50 A 50 50 0 0 1 0 50 A 50 50 0 0 1 0 -50 Z"));
  ASSERT_EQ(circle.size(), 1u);
  // The allowed error is a strip along the whole circumference, 2π * 50, as wide as the flatness.
  EXPECT_NEAR(std::abs(ringArea(circle[0])), PI * 2500, 2 * PI * 50 * DEFAULT_FLATNESS);
}

TEST(PathsBoolean, ResultsAsPathDataRelativeToBounds) {
  const PathBooleanResult u = pathsBoolean({square(0, 0, 100, 100), square(50, 50, 150, 150)}, BooleanOp::union_);
  EXPECT_FALSE(u.empty);
  EXPECT_EQ(u.bounds, (Box{0, 0, 150, 150}));
  // Two squares of 10000 less the shared 50 by 50 corner: 20000 - 2500.
  EXPECT_DOUBLE_EQ(areaOfData(u.data), 17'500);

  const PathBooleanResult hole = pathsBoolean({square(0, 0, 100, 100), square(25, 25, 75, 75)}, BooleanOp::difference);
  EXPECT_EQ(pathToRings(parsePathData(hole.data)).size(), 2u);  // outer contour and hole, even-odd
  EXPECT_DOUBLE_EQ(areaOfData(hole.data), 7'500);

  const PathBooleanResult moved = pathsBoolean({square(10, 20, 30, 40), square(20, 30, 50, 60)}, BooleanOp::intersection);
  // The squares overlap from 20 to 30 across and from 30 to 40 down. The area does not depend on
  // position, so the bounds are checked on their own.
  EXPECT_EQ(moved.bounds, (Box{20, 30, 10, 10}));
  EXPECT_EQ(moved.data.substr(0, 1), "M");
  EXPECT_DOUBLE_EQ(areaOfData(moved.data), 100);

  // Shapes that do not touch have no intersection, identical shapes cancel out under exclusion,
  // and an empty list is accepted; each case reports an empty result and does not throw.
  EXPECT_TRUE(pathsBoolean({square(0, 0, 10, 10), square(20, 0, 30, 10)}, BooleanOp::intersection).empty);
  EXPECT_TRUE(pathsBoolean({square(0, 0, 10, 10), square(0, 0, 10, 10)}, BooleanOp::exclusion).empty);
  EXPECT_TRUE(pathsBoolean({}, BooleanOp::union_).empty);
  // Folding from the left: A minus B minus C.
  const PathBooleanResult folded =
      pathsBoolean({square(0, 0, 30, 10), square(0, 0, 10, 10), square(20, 0, 30, 10)}, BooleanOp::difference);
  // The strip of 300 loses 100 at each end, leaving the middle 100. Subtracting just the first
  // shape would leave 200.
  EXPECT_DOUBLE_EQ(areaOfData(folded.data), 100);
  // Coordinates are written with at most three decimals, so 1.23456 becomes 1.235.
  EXPECT_EQ(ringsToPathData({{{0, 0}, {1.23456, 0}, {1, 1}}}), "M 0 0 L 1.235 0 L 1 1 Z");
}

// Provides a page with two squares that overlap between 50 and 100 both ways, and a line that has
// no area. Tests refer to them by id, because nodes may be replaced when an edit is applied.
class BooleanEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    page = doc.createPage().id;
    a = add(NodeType::rectangle, 0, 0, 100, 100);
    b = add(NodeType::rectangle, 50, 50, 100, 100);
    line = add(NodeType::line, 0, 0, 100, 0);
  }
  std::string add(NodeType type, double x, double y, double w, double h) {
    Record init{{"x", Value(x)}, {"y", Value(y)}, {"width", Value(w)}, {"height", Value(h)}};
    Node node = doc.make(type, Value(std::move(init)));
    // The id is copied before the node is moved into the insert operation.
    const std::string id = node.id;
    doc.apply({Operation::insert(std::move(node), page)}, "Add");
    return id;
  }
  KovraDocument doc;
  std::string page, a, b, line;
};

TEST_F(BooleanEditTest, UnionReplacesTheShapesWithOneVector) {
  const BooleanEdit edit = combineShapes(doc, {a, b}, BooleanOp::union_);
  EXPECT_EQ(edit.label, "Union");
  EXPECT_EQ(edit.status, "Union of 2 shapes");
  // Until this call the edit is just a plan; afterwards both source shapes are gone and the
  // selection names the new vector.
  doc.apply(edit.ops, edit.label);
  EXPECT_EQ(doc.get(a), nullptr);
  EXPECT_EQ(doc.get(b), nullptr);
  const Node* result = doc.get(edit.selection);
  // The pointer is null when the id is unknown, so the test stops here before reading through it.
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->type, NodeType::vector);
  EXPECT_EQ(result->get(Field::name).asString(), "Union");
  EXPECT_EQ(result->get(Field::width).asNumber(), 150);
  // The result stands first among the page's children, with the untouched line still on the page.
  EXPECT_EQ(doc.get(page)->children.front(), edit.selection);
  const Value& path = result->get(Field::paths)[0];
  // The even-odd rule makes an inner ring a hole whichever way round it is drawn.
  EXPECT_EQ(path["fillRule"].asString(), "evenodd");
  EXPECT_DOUBLE_EQ(areaOfData(std::string(path["data"].asString())), 17'500);
}

TEST_F(BooleanEditTest, RefusalsCarryTheSentenceAndChangeNothing) {
  const std::string far = add(NodeType::rectangle, 500, 500, 10, 10);
  struct Row {
    std::vector<std::string> ids;
    BooleanOp op;
    const char* message;
  };
  // The page does not count as a shape, so the second row has just one. In the last row the line
  // has no area to subtract from, which leaves nothing. The rows share one document, so a refused
  // call must leave it usable for the next.
  const Row rows[] = {
      {{a}, BooleanOp::union_, "Select two or more shapes to combine"},
      {{a, page}, BooleanOp::union_, "Select two or more shapes to combine"},
      {{a, far}, BooleanOp::intersection, "Intersect produced an empty shape — nothing changed"},
      {{line, far}, BooleanOp::difference, "Subtract produced an empty shape — nothing changed"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.message);
    try {
      combineShapes(doc, row.ids, row.op);
      ADD_FAILURE() << "expected a refusal";
    } catch (const KovraError& error) {
      EXPECT_STREQ(error.what(), row.message);
    }
  }
  // A line contributes no area: union with a rectangle is the rectangle alone.
  const BooleanEdit edit = combineShapes(doc, {line, a}, BooleanOp::union_);
  doc.apply(edit.ops, edit.label);
  // The width is that of the rectangle alone.
  EXPECT_EQ(doc.get(edit.selection)->get(Field::width).asNumber(), 100);
}

TEST_F(BooleanEditTest, TooComplexShapesAreRefused) {
  // Two combs of 400 teeth each cross 640,000 times, far past the sweep budget.
  const std::string combA = ringsToPathData({boolean_cases::comb(400, 2, 0.5, 900, false)});
  const std::string combB = ringsToPathData({boolean_cases::comb(400, 2, 0.5, 900, true)});
  auto vectorNode = [&](const std::string& data) {
    Record path{{"data", Value(data)}, {"closed", Value(true)}, {"fillRule", Value("nonzero")}};
    Record init{{"width", Value(900)}, {"height", Value(900)}, {"paths", Value(List{Value(std::move(path))})}};
    Node node = doc.make(NodeType::vector, Value(std::move(init)));
    const std::string id = node.id;
    doc.apply({Operation::insert(std::move(node), page)}, "Add");
    return id;
  };
  const std::string first = vectorNode(combA), second = vectorNode(combB);
  try {
    combineShapes(doc, {first, second}, BooleanOp::exclusion);
    FAIL() << "expected a refusal";
  } catch (const KovraError& error) {
    // The message starts with the label of the operation, so the user sees which command was
    // refused.
    EXPECT_STREQ(error.what(), "Exclude: these shapes are too complex to combine");
  }
}

TEST_F(BooleanEditTest, FlattenKeepsTheNameAndRefusesEmptyOutlines) {
  EXPECT_TRUE(canFlatten(doc, {a}));
  // Flattening takes exactly one shape.
  EXPECT_FALSE(canFlatten(doc, {a, b}));
  // The name is copied out before the edit is applied, so the comparison does not rely on the
  // original node still being there.
  const std::string name(doc.get(a)->get(Field::name).asString());
  const BooleanEdit edit = flattenShape(doc, a);
  EXPECT_EQ(edit.status, "Flattened to an editable path");
  doc.apply(edit.ops, edit.label);
  EXPECT_EQ(doc.get(edit.selection)->get(Field::name).asString(), name);
  EXPECT_EQ(doc.get(edit.selection)->type, NodeType::vector);
  try {
    // A line would flatten to a vector with no contour, so the call throws instead of returning an
    // edit.
    flattenShape(doc, line);
    FAIL() << "expected a refusal";
  } catch (const KovraError& error) {
    EXPECT_STREQ(error.what(), "That shape encloses no area");
  }
}

}  // namespace
}  // namespace kovra
