/*
 * Checks the conversion between SVG path text and Path in both directions. The grammar table
 * parses each text and writes it back, so a row passes when reader and writer agree. The writer is
 * then tested alone on a Path built by calls, and a text already in written form must come back
 * unchanged.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kovra/canvas/path-data.hpp"

namespace kovra {
namespace {

struct ReadCase {
  const char* data;
  const char* expected;  // written back with 3 decimals
};

TEST(PathData, ReadsTheGrammar) {
  // An error ends the reading but keeps the complete commands before it. A quadratic becomes a
  // cubic with controls two thirds of the way to its own control: for Q 10 10 20 0 from the
  // origin, x is 2/3 * 10 = 6.667 and 20 - 2/3 * 10 = 13.333.
  const ReadCase cases[] = {
      {"M0 0 10 0 10 10z", "M 0 0 L 10 0 L 10 10 Z"},
      {"m1 1 l2 0", "M 1 1 L 3 1"},
      {"M0 0 L10", "M 0 0"},
      {"M0 0 X 5 5", "M 0 0"},
      {"10 10 L 5 5", ""},
      {"", ""},
      {"M0 0 Q 10 10 20 0", "M 0 0 C 6.667 6.667 13.333 6.667 20 0"},
      {"M1.5.5 L-3-4", "M 1.5 0.5 L -3 -4"},
      {"M0,0h10v5H2V1", "M 0 0 H 10 V 5 H 2 V 1"},
      {"m5 5 h2 v3 z l1 1", "M 5 5 H 7 V 8 Z L 6 6"},
      {"M0 0 C1 1 2 1 3 0 S 5 -1 6 0", "M 0 0 C 1 1 2 1 3 0 C 4 -1 5 -1 6 0"},
      {"M0 0 L3 0 S 5 -1 6 0", "M 0 0 L 3 0 C 3 0 5 -1 6 0"},
      {"M0 0 c1 1 2 1 3 0 s 2 -1 3 0", "M 0 0 C 1 1 2 1 3 0 C 4 -1 5 -1 6 0"},
      {"M0 0 Q3 3 6 0 T 12 0", "M 0 0 C 2 2 4 2 6 0 C 8 -2 10 -2 12 0"},
      {"M0 0 T 6 0", "M 0 0 C 0 0 2 0 6 0"},
      {"M10 10 a5 5 0 1 1 10 0", "M 10 10 A 5 5 0 1 1 20 10"},
      {"M10 10 a5 5 0 0110 0", "M 10 10"},  // the joined flags read as one number
      {"M10 10 a5 5 30 0 0 10 0", "M 10 10 A 5 5 30 0 0 20 10"},
      {"M0 0 L1e1 2E-1", "M 0 0 L 10 0.2"},
      {"M0 0 Z 5 5", "M 0 0 Z"},
      {"M0 0 L 1e999 0 L 2 2", "M 0 0"},
      {"M0 0 L 5 # 5", "M 0 0"},
      {"M0 0 L 5. 5", "M 0 0"},
      {"M 0 0 L 1 1 L 2", "M 0 0 L 1 1"},
  };
  for (const ReadCase& c : cases) EXPECT_EQ(pathToSvgData(parsePathData(c.data)), c.expected) << c.data;
}

TEST(PathData, WritesRoundedShortestNumbers) {
  Path path;
  path.moveTo(1.23456, -0.0001);
  path.lineTo(10.0004, 0.5);
  // Both values are ties at three decimals, and ties go upwards: -62.5 thousandths become -62,
  // 62.5 become 63.
  path.lineTo(-0.0625, 0.0625);
  // NaN and infinity have no spelling in path data and are expected as 0.
  path.lineTo(std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity());
  path.arcTo(2.5, 3, 45.12345, true, false, 1e6, -7);
  EXPECT_EQ(pathToSvgData(path), "M 1.235 0 L 10 0.5 L -0.062 0.063 L 0 0 A 2.5 3 45.123 1 0 1000000 -7");
  EXPECT_EQ(pathToSvgData(path, 1), "M 1.2 0 L 10 0.5 L -0.1 0.1 L 0 0 A 2.5 3 45.1 1 0 1000000 -7");
}

TEST(PathData, RoundTripsThroughText) {
  const char* data = "M 0 0 L 10 0 H 20 V 5 C 1 2 3 4 5 6 A 5 6 7 0 1 8 9 Z L 3 3";
  EXPECT_EQ(pathToSvgData(parsePathData(data)), data);
}

}  // namespace
}  // namespace kovra
