/*
 * Builds small fixed inputs for four geometry operations: boolean, tessellation, stroking and
 * simplification. The tables hold inputs alone; whoever walks them computes the results, so a case
 * can be added without writing down an expected value. Each call returns a fresh table in a fixed
 * order. The functions are inline so that several sources can include them.
 */
#pragma once
// The case table on which the core module and the portable code must agree exactly:
// shared by the native wrapper test and the Node test of the wasm module.

#include <vector>

#include "kovra/canvas/kovra-core-geometry.hpp"

namespace kovra::core_cases {

struct BooleanCase {
  MultiPolygon subject;
  MultiPolygon clipping;
  BooleanOp op;
};

struct StrokeCase {
  std::vector<PathPoint> points;
  double width;
  bool closed;
  CoreCap endCap;
  CoreCap startCap;
  CoreJoin join;
  double miterLimit;
};

// Floats rather than PathPoint, because simplify_path takes 32-bit input; points holds x, y pairs,
// so its length must be even.
struct SimplifyCase {
  std::vector<float> points;
  float epsilon;
};

// Four corners starting at (x0, y0), going along x first; the first corner is not repeated at the
// end.
inline Ring square(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

inline std::vector<BooleanCase> booleanCases() {
  std::vector<BooleanCase> cases;
  const MultiPolygon a{{square(0, 0, 100, 100)}};
  const MultiPolygon b{{square(50, 50, 150, 150)}};
  // Both rings run in the same direction, so the hole is not marked by winding.
  const MultiPolygon holed{{square(0, 0, 100, 100), square(25, 25, 75, 75)}};
  // The diagonals (0,0)-(100,100) and (100,0)-(0,100) cross at (50,50), which makes this ring
  // intersect itself.
  const MultiPolygon bowtie{{{{0, 0}, {100, 100}, {100, 0}, {0, 100}}}};
  // Five pairs under four operations give 20 cases: a partial overlap, a subject with a hole, a
  // self-crossing subject, two squares sharing the edge x = 100, and two that lie apart.
  for (BooleanOp op : {BooleanOp::intersection, BooleanOp::union_, BooleanOp::difference, BooleanOp::exclusion}) {
    cases.push_back({a, b, op});
    cases.push_back({holed, b, op});
    cases.push_back({bowtie, MultiPolygon{{square(25, 10, 75, 90)}}, op});
    cases.push_back({a, MultiPolygon{{square(100, 0, 200, 100)}}, op});
    cases.push_back({a, MultiPolygon{{square(300, 300, 310, 310)}}, op});
  }
  return cases;
}

inline std::vector<MultiPolygon> tessellateCases() {
  return {
      {{square(0, 0, 10, 10)}},
      {{square(0, 0, 100, 100), square(25, 25, 75, 75)}},
      {{{{0, 0}, {50, 20}, {100, 0}, {80, 50}, {100, 100}, {50, 80}, {0, 100}, {20, 50}}}},
  };
}

// Covers each cap and join, an open and a closed line. In the case marked as past the limit the
// line turns back at about 5.7 degrees, so the usual miter ratio 1 / sin(2.85°) is about 20, far
// above 4; the closed square's right angles give about 1.41, under its limit of 10.
inline std::vector<StrokeCase> strokeCases() {
  const std::vector<PathPoint> zigzag{{0, 0}, {40, 0}, {40, 30}, {80, 10}};
  return {
      {{{0, 0}, {10, 0}}, 2, false, CoreCap::butt, CoreCap::butt, CoreJoin::miter, 4},
      {zigzag, 6, false, CoreCap::square, CoreCap::round, CoreJoin::miter, 4},
      {zigzag, 6, false, CoreCap::round, CoreCap::square, CoreJoin::round, 4},
      {zigzag, 6, false, CoreCap::butt, CoreCap::butt, CoreJoin::bevel, 4},
      {{{0, 0}, {50, 0}, {0, 5}}, 4, false, CoreCap::butt, CoreCap::butt, CoreJoin::miter, 4},  // past the limit
      {{{0, 0}, {30, 0}, {30, 30}, {0, 30}}, 3, true, CoreCap::butt, CoreCap::butt, CoreJoin::miter, 10},
  };
}

// Five points on one line, a line with small wobbles and a jump from -0.04 to 5, and a bare
// two-point line with nothing between its ends.
inline std::vector<SimplifyCase> simplifyCases() {
  return {
      {{0, 0, 1, 0, 2, 0, 3, 0, 4, 0}, 0.1f},
      {{0, 0, 1, 0.05f, 2, -0.04f, 3, 5, 4, 6, 5, 7, 6, 8.02f, 7, 9}, 0.25f},
      {{0, 0, 10, 10}, 1.0f},
  };
}

}  // namespace kovra::core_cases
