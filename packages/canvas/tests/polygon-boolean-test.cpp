/*
 * Tests polygonBoolean on small shapes whose results can be worked out by hand. A MultiPolygon is
 * a list of polygons, each a list of rings with the outer one first and its holes after it, hence
 * the nested braces. Results are judged by counts, area and vertices that must be present, so the
 * tests do not depend on where a ring starts. The remaining tests cover the limit on sweep events
 * and the helper functions.
 */
#include "kovra/canvas/polygon-boolean.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "boolean-cases.hpp"

namespace kovra {
namespace {

using boolean_cases::rect;

bool hasVertex(const Ring& ring, PathPoint p) { return std::find(ring.begin(), ring.end(), p) != ring.end(); }

TEST(PolygonBoolean, UnionOfOverlappingSquaresIsOneEightPointRing) {
  const MultiPolygon result = polygonBoolean({{rect(0, 0, 100, 100)}}, {{rect(50, 50, 150, 150)}}, BooleanOp::union_);
  ASSERT_EQ(result.size(), 1u);
  ASSERT_EQ(result[0].size(), 1u);
  // Each square loses the one corner that lies inside the other, and two crossings are added: 4 +
  // 4 - 2 + 2 = 8. A repeated closing point would make it nine.
  EXPECT_EQ(result[0][0].size(), 8u);
  EXPECT_TRUE(hasVertex(result[0][0], {100, 50}));
  EXPECT_TRUE(hasVertex(result[0][0], {50, 100}));
  // Two squares of 10,000 less the 50 by 50 overlap counted twice.
  EXPECT_DOUBLE_EQ(polygonArea(result), 17'500);
}

TEST(PolygonBoolean, KnownShapesOfResults) {
  struct Row {
    const char* name;
    MultiPolygon a, b;
    BooleanOp op;
    std::size_t polygons;
    std::size_t ringsOfFirst;
    double area;
  };
  // Areas are net of holes: the first row expects 100 * 100 - 50 * 50 = 7,500. A row expecting no
  // polygons gives 0 for its ring count, which is then not compared.
  const Row rows[] = {
      {"inner square subtracted leaves a hole", {{rect(0, 0, 100, 100)}}, {{rect(25, 25, 75, 75)}},
       BooleanOp::difference, 1, 2, 7'500},
      {"shared edge disappears", {{rect(0, 0, 100, 100)}}, {{rect(100, 0, 200, 100)}}, BooleanOp::union_, 1, 1,
       20'000},
      {"identical squares exclude to nothing", {{rect(0, 0, 10, 10)}}, {{rect(0, 0, 10, 10)}},
       BooleanOp::exclusion, 0, 0, 0},
      {"disjoint squares intersect to nothing", {{rect(0, 0, 10, 10)}}, {{rect(20, 0, 30, 10)}},
       BooleanOp::intersection, 0, 0, 0},
      {"touching corners intersect to nothing", {{rect(0, 0, 10, 10)}}, {{rect(10, 10, 20, 20)}},
       BooleanOp::intersection, 0, 0, 0},
      {"disjoint union keeps both", {{rect(0, 0, 10, 10)}}, {{rect(20, 0, 30, 10)}}, BooleanOp::union_, 2, 1, 200},
      {"empty subject: union is the clipping", {}, {{rect(0, 0, 10, 10)}}, BooleanOp::union_, 1, 1, 100},
      {"empty clipping: difference is the subject", {{rect(0, 0, 10, 10)}}, {}, BooleanOp::difference, 1, 1, 100},
      {"a two-point ring counts as no operand", {{rect(0, 0, 10, 10)}}, {{{{0, 0}, {5, 5}}}}, BooleanOp::union_, 1,
       1, 100},
      {"a collinear ring encloses nothing", {{{{0, 0}, {10, 0}, {20, 0}}}}, {{rect(0, -5, 30, 5)}},
       BooleanOp::intersection, 0, 0, 0},
      {"a ring retracing itself encloses nothing", {{{{0, 0}, {10, 10}, {20, 0}, {10, 10}}}},
       {{rect(0, 0, 30, 30)}}, BooleanOp::intersection, 0, 0, 0},
      {"bowtie is read even-odd", {{{{0, 0}, {10, 10}, {10, 0}, {0, 10}}}}, {{rect(20, 20, 21, 21)}},
       BooleanOp::intersection, 0, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const MultiPolygon result = polygonBoolean(row.a, row.b, row.op);
    // A wrong count ends the whole test here, before result[0] could be read from an empty list,
    // so later rows do not run.
    ASSERT_EQ(result.size(), row.polygons);
    if (row.polygons > 0) {
      EXPECT_EQ(result[0].size(), row.ringsOfFirst);
    }
    EXPECT_NEAR(polygonArea(result), row.area, 1e-9);
  }
}

TEST(PolygonBoolean, SelfCrossingSubjectIsResolvedByTheSweep) {
  // A bowtie (two triangles of 2,500 meeting at (50, 50)) united with a strip that
  // covers 50 of each triangle: the crossing becomes a vertex.
  const MultiPolygon result =
      polygonBoolean({{{{0, 0}, {100, 100}, {100, 0}, {0, 100}}}}, {{rect(0, 0, 100, 10)}}, BooleanOp::union_);
  // The triangles give 5,000 and the strip 1,000, less the two parts of 50 that they share.
  EXPECT_NEAR(polygonArea(result), 5'900, 1e-9);
  bool crossingIsVertex = false;
  for (const Polygon& polygon : result) {
    for (const Ring& ring : polygon) crossingIsVertex = crossingIsVertex || hasVertex(ring, {50, 50});
  }
  EXPECT_TRUE(crossingIsVertex);
}

TEST(PolygonBoolean, ExceedingTheBudgetRaisesTheSentence) {
  // Two combs of 400 teeth cross 640,000 times: far more events than the budget allows.
  const MultiPolygon a = {{boolean_cases::comb(400, 2, 0.5, 900, false)}};
  const MultiPolygon b = {{boolean_cases::comb(400, 2, 0.5, 900, true)}};
  try {
    polygonBoolean(a, b, BooleanOp::union_);
    // Without this line the test would pass when no error is thrown at all.
    FAIL() << "expected BooleanComplexityError";
  } catch (const BooleanComplexityError& error) {
    EXPECT_EQ(error.budget, 1'000'000u);
    // The edge count is taken from the error itself, so this checks the wording and not how many
    // edges a comb has.
    EXPECT_EQ(std::string(error.what()), "the shapes cross each other too finely to combine: " +
                                             std::to_string(error.edges) +
                                             " edges produced 1000000 sweep events without finishing");
  }
}

TEST(PolygonBoolean, HelpersFollowTheirDefinitions) {
  // The three values fit the square of the argument held between 50,000 and 1,000,000: 100 is
  // raised, 90,000 is kept and 25,000,000 is cut.
  EXPECT_EQ(eventBudget(10), 50'000u);
  EXPECT_EQ(eventBudget(300), 90'000u);
  EXPECT_EQ(eventBudget(5'000), 1'000'000u);
  EXPECT_DOUBLE_EQ(ringArea(rect(0, 0, 10, 20)), 200);  // clockwise on screen
  EXPECT_DOUBLE_EQ(ringArea({{0, 0}, {0, 20}, {10, 20}, {10, 0}}), -200);
  // Both rings of the first polygon run the same way, so the second is subtracted for its place in
  // the list and not for its direction: 100 - 4 + 1.
  EXPECT_DOUBLE_EQ(polygonArea({{rect(0, 0, 10, 10), rect(2, 2, 4, 4)}, {rect(20, 0, 21, 1)}}), 97);
  EXPECT_EQ(booleanOpFromName("union"), BooleanOp::union_);
  EXPECT_EQ(booleanOpFromName("intersection"), BooleanOp::intersection);
  EXPECT_EQ(booleanOpFromName("exclusion"), BooleanOp::exclusion);
  // An unknown name is not reported but read as difference.
  EXPECT_EQ(booleanOpFromName("anything else"), BooleanOp::difference);
  // The three rings are equal and still counted separately: flattening drops the grouping, not
  // duplicates.
  EXPECT_EQ(flattenMultiPolygon({{rect(0, 0, 1, 1), rect(0, 0, 1, 1)}, {rect(0, 0, 1, 1)}}).size(), 3u);
}

TEST(PolygonBoolean, NestingFindsHolesAndIslands) {
  // Square, hole inside it, island inside the hole, and a separate square.
  const MultiPolygon nested =
      nestRings({rect(30, 30, 70, 70), rect(0, 0, 100, 100), rect(40, 40, 60, 60), rect(200, 0, 210, 10)});
  // The hole is passed before the square around it, so nesting cannot rely on input order. The
  // island starts a polygon of its own, which gives three with the outer and the separate square.
  ASSERT_EQ(nested.size(), 3u);
  EXPECT_EQ(nested[0].size(), 2u);  // outer square with its hole
  EXPECT_DOUBLE_EQ(polygonArea(nested), 10'000 - 1'600 + 400 + 100);
}

}  // namespace
}  // namespace kovra
