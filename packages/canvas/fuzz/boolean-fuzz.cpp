// Feeds random polygon pairs to the clipper under every operation. Each result must be
// well formed (rings closed, no two edges crossing or overlapping) and enclose the same
// area as Clipper's result on the same inputs, or as Clipper's unions and
// intersections give through inclusion-exclusion, or as a clipper-free slab
// integration gives (boolean-checks.hpp) where Clipper misorients a ring; the sweep may only fail with
// BooleanComplexityError. Coordinates come either from a small integer grid (shared
// vertices, collinear and coincident edges) or as free doubles (slivers, near misses).

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "../tests/boolean-checks.hpp"
#include "../tests/clipper-oracle.hpp"
#include "kovra/canvas/polygon-boolean.hpp"

using namespace kovra;

namespace {

MultiPolygon readOperand(FuzzedDataProvider& data, bool grid) {
  MultiPolygon polygons;
  const int rings = data.ConsumeIntegralInRange(0, 3);
  for (int r = 0; r < rings; ++r) {
    Ring ring;
    const int points = data.ConsumeIntegralInRange(0, 12);
    for (int i = 0; i < points; ++i) {
      if (grid) {
        ring.push_back({static_cast<double>(data.ConsumeIntegralInRange(0, 8)),
                        static_cast<double>(data.ConsumeIntegralInRange(0, 8))});
      } else {
        ring.push_back({data.ConsumeFloatingPointInRange(-1000.0, 1000.0),
                        data.ConsumeFloatingPointInRange(-1000.0, 1000.0)});
      }
    }
    polygons.push_back({std::move(ring)});
  }
  return polygons;
}

double boundsArea(const MultiPolygon& a, const MultiPolygon& b) {
  double minX = 0, minY = 0, maxX = 0, maxY = 0;
  bool any = false;
  for (const MultiPolygon* operand : {&a, &b}) {
    for (const Ring& ring : flattenMultiPolygon(*operand)) {
      for (const PathPoint& p : ring) {
        minX = any ? std::min(minX, p.x) : p.x;
        maxX = any ? std::max(maxX, p.x) : p.x;
        minY = any ? std::min(minY, p.y) : p.y;
        maxY = any ? std::max(maxY, p.y) : p.y;
        any = true;
      }
    }
  }
  return (maxX - minX) * (maxY - minY);
}

// Whether every result ring is one of the input rings, as the shortcuts for empty or
// far apart operands return them.
bool untouched(const MultiPolygon& result, const MultiPolygon& a, const MultiPolygon& b) {
  const std::vector<Ring> inputs = [&] {
    std::vector<Ring> all = flattenMultiPolygon(a);
    for (Ring& ring : flattenMultiPolygon(b)) all.push_back(std::move(ring));
    return all;
  }();
  for (const Ring& ring : flattenMultiPolygon(result)) {
    if (std::find(inputs.begin(), inputs.end(), ring) == inputs.end()) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  FuzzedDataProvider data(bytes, size);
  const bool grid = data.ConsumeBool();
  const MultiPolygon a = readOperand(data, grid);
  const MultiPolygon b = readOperand(data, grid);
  // Self-crossing rings can have a signed area near zero: the tolerance scales with
  // the area of the inputs' bounding box instead.
  const double scale = std::max(boolean_checks::inputArea(a, b), boundsArea(a, b));
  for (BooleanOp op : {BooleanOp::union_, BooleanOp::intersection, BooleanOp::difference, BooleanOp::exclusion}) {
    MultiPolygon result;
    try {
      result = polygonBoolean(a, b, op);
    } catch (const BooleanComplexityError&) {
      continue;
    }
    const std::string fault = boolean_checks::firstCrossing(result);
    // Inputs returned untouched (an operand empty or the boxes apart) keep their own
    // crossings; everything that went through the sweep must be clean.
    const bool swept = !untouched(result, a, b);
    if (swept && !fault.empty()) {
      std::fprintf(stderr, "boolean-fuzz: %s result is malformed: %s\n", booleanOpName(op), fault.c_str());
      std::abort();
    }
    // An untouched operand may cross itself; its region is read even-odd by Clipper.
    const double ours = swept ? polygonArea(result) : clipper_oracle::booleanArea(result, {}, BooleanOp::union_);
    const clipper_oracle::AreaPair expected = clipper_oracle::areas(a, b, op);
    const double tolerance = 1e-6 * scale + 1e-9;
    if (std::fabs(ours - expected.direct) > tolerance && std::fabs(ours - expected.identity) > tolerance &&
        std::fabs(ours - boolean_checks::slabArea(a, b, op)) > tolerance) {
      std::fprintf(stderr, "boolean-fuzz: %s area %.17g, Clipper %.17g (by identity %.17g, by slabs %.17g)\n",
                   booleanOpName(op), ours, expected.direct, expected.identity, boolean_checks::slabArea(a, b, op));
      std::abort();
    }
  }
  return 0;
}
