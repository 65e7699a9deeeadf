// Boolean results against Clipper on the generated case table: the areas of the two
// results agree within 1e-6 of the input area, and every result ring is closed and
// free of crossings.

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
      const double expected = clipper_oracle::booleanArea(c.subject, c.clipping, op);
      const double inputArea = boolean_checks::inputArea(c.subject, c.clipping);
      EXPECT_LE(std::fabs(polygonArea(result) - expected), 1e-6 * inputArea)
          << "ours " << polygonArea(result) << " Clipper " << expected;
      EXPECT_EQ(boolean_checks::firstCrossing(result), "");
    }
  }
}

}  // namespace
}  // namespace kovra
