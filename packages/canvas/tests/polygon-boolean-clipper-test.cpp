// Boolean results against Clipper on the generated case table: the areas of the two
// results agree within 1e-6 of the input area (or, where Clipper misorients a ring, with
// a slab integration), and every result ring is closed and free of crossings.

#include <gtest/gtest.h>

#include "boolean-cases.hpp"
#include "boolean-checks.hpp"
#include "clipper-oracle.hpp"
#include "kovra/canvas/polygon-boolean.hpp"

namespace kovra {
namespace {

TEST(PolygonBooleanAgainstClipper, AreasAgreeOnTheCaseTable) {
  for (const boolean_cases::Case& c : boolean_cases::table()) {
    for (BooleanOp op : {BooleanOp::union_, BooleanOp::intersection, BooleanOp::difference, BooleanOp::exclusion}) {
      SCOPED_TRACE(c.name + " / " + booleanOpName(op));
      const MultiPolygon result = polygonBoolean(c.subject, c.clipping, op);
      const double ours = polygonArea(result);
      const double tolerance = 1e-6 * boolean_checks::inputArea(c.subject, c.clipping);
      const double expected = clipper_oracle::booleanArea(c.subject, c.clipping, op);
      // Clipper 6 misorients some rings touching others at a vertex; small inputs where
      // it disagrees are measured again by slab integration.
      const bool agrees = std::fabs(ours - expected) <= tolerance ||
                          (boolean_checks::edgeCount(c.subject, c.clipping) < 200 &&
                           std::fabs(ours - boolean_checks::slabArea(c.subject, c.clipping, op)) <= tolerance);
      EXPECT_TRUE(agrees) << "ours " << ours << " Clipper " << expected;
      EXPECT_EQ(boolean_checks::firstCrossing(result), "");
    }
  }
}

}  // namespace
}  // namespace kovra
