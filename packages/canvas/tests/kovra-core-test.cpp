/*
 * Runs the geometry operations of KovraCore: payload encoding, tessellation, stroking, simplifying
 * and polygon booleans. A default-built core has no module loaded and uses the portable code. When
 * the build defines a module library, the same shared case tables go through both and the results
 * must be exactly equal, so a change to one side's arithmetic has to be made on the other too.
 */
#include "kovra/canvas/kovra-core.hpp"

#include <gtest/gtest.h>

#include "../core-module/core-cases.hpp"
#include "boolean-cases.hpp"
#include "kovra/canvas/tessellate.hpp"

namespace kovra {
namespace {

// Reads six floats per triangle and adds up half the absolute cross product of two edges. Winding
// does not matter, and overlapping triangles count twice. The corners (0,0), (10,0), (0,10) give
// 50.
double trianglesArea(const std::vector<float>& t) {
  double area = 0;
  for (std::size_t i = 0; i + 5 < t.size(); i += 6) {
    area += std::abs(((t[i + 2] - t[i]) * (t[i + 5] - t[i + 1]) - (t[i + 4] - t[i]) * (t[i + 3] - t[i + 1])) / 2);
  }
  return area;
}

TEST(KovraCorePortable, EdgeCasesOfTheInterface) {
  KovraCore core;
  EXPECT_FALSE(core.loaded());
  EXPECT_EQ(encodePayload({{{{0, 0}, {1, 0}, {0, 1}}}}).size(), 9u);
  // A square splits into two triangles of three points each, hence 12 floats.
  EXPECT_EQ(core.tessellate({{core_cases::square(0, 0, 10, 10)}}).size(), 12u);
  const std::vector<float> bar = core.strokePolyline({{0, 0}, {10, 0}}, 2, false);
  // Length 10 times width 2. With the bounds checked below, this shows that the default caps add
  // nothing beyond the ends.
  EXPECT_DOUBLE_EQ(trianglesArea(bar), 20);
  for (std::size_t i = 0; i < bar.size(); i += 2) {
    EXPECT_TRUE(bar[i] >= 0 && bar[i] <= 10 && bar[i + 1] >= -1 && bar[i + 1] <= 1);
  }
  EXPECT_TRUE(core.strokePolyline({{0, 0}}, 2, false).empty());
  EXPECT_TRUE(core.strokePolyline({{0, 0}, {1, 1}}, 0, false).empty());
  EXPECT_EQ(core.simplifyPath({0, 0, 1, 0, 2, 0, 3, 0}, 0.1f), (std::vector<float>{0, 0, 3, 0}));
  EXPECT_TRUE(core.simplifyPath({}, 1).empty());
  EXPECT_EQ(decodePayload(std::vector<double>{2, 1}.data(), 2), std::nullopt);
}

#ifdef KOVRA_CORE_LIBRARY
TEST(KovraCoreNative, AgreesWithThePortableCodeOnTheCaseTable) {
  KovraCore portable;
  KovraCore module = KovraCore::load(KOVRA_CORE_LIBRARY);
  ASSERT_TRUE(module.loaded());
  for (const core_cases::BooleanCase& c : core_cases::booleanCases()) {
    const char* name = booleanOpName(c.op);
    EXPECT_EQ(module.polygonBoolean(c.subject, c.clipping, name), portable.polygonBoolean(c.subject, c.clipping, name))
        << name;
  }
  for (const MultiPolygon& polygons : core_cases::tessellateCases()) {
    EXPECT_EQ(module.tessellate(polygons), portable.tessellate(polygons));
  }
  const char* caps[] = {"butt", "round", "square"};
  const char* joins[] = {"miter", "round", "bevel"};
  for (const core_cases::StrokeCase& c : core_cases::strokeCases()) {
    // The enum values index the name tables, so the tables must keep the order of the enums.
    const char* cap = caps[static_cast<int>(c.endCap)];
    const char* join = joins[static_cast<int>(c.join)];
    const char* start = caps[static_cast<int>(c.startCap)];
    EXPECT_EQ(module.strokePolyline(c.points, c.width, c.closed, cap, join, c.miterLimit, start),
              portable.strokePolyline(c.points, c.width, c.closed, cap, join, c.miterLimit, start));
  }
  for (const core_cases::SimplifyCase& c : core_cases::simplifyCases()) {
    EXPECT_EQ(module.simplifyPath(c.points, c.epsilon), portable.simplifyPath(c.points, c.epsilon));
  }
}

TEST(KovraCoreNative, OverBudgetAndOutdatedModulesAreRefused) {
  KovraCore module = KovraCore::load(KOVRA_CORE_LIBRARY);
  const Ring combA = boolean_cases::comb(400, 2, 0.5, 900, false);
  const Ring combB = boolean_cases::comb(400, 2, 0.5, 900, true);
  EXPECT_THROW(module.polygonBoolean({{combA}}, {{combB}}, "union"), CoreComplexityError);
  try {
    // The missing export has to be noticed while loading, before any operation is called.
    KovraCore::load(KOVRA_CORE_INCOMPLETE_LIBRARY);
    FAIL() << "expected a refusal";
  } catch (const KovraError& error) {
    EXPECT_STREQ(error.what(), "kovra-core: the module lacks the export stroke_polyline");
  }
}
#endif

}  // namespace
}  // namespace kovra
