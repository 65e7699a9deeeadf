// Prints the case table with the portable code's results as JSON, for the Node test of
// the wasm module: [{"kind": ..., inputs..., "expected": [...]}, ...].

#include <cstdio>
#include <string>

#include "core-cases.hpp"
#include "kovra/canvas/tessellate.hpp"

using namespace kovra;

namespace {

// Seventeen significant digits let a double be read back bit for bit, which the exact comparison
// depends on; fewer could turn a rounding difference into a mismatch. The comma goes before each
// value but the first, so an empty vector prints as [].
void printDoubles(const std::vector<double>& values) {
  std::printf("[");
  for (std::size_t i = 0; i < values.size(); ++i) std::printf("%s%.17g", i ? "," : "", values[i]);
  std::printf("]");
}

// Nine significant digits are enough for a float to read back as the same float; the widening to
// double is exact.
void printFloats(const std::vector<float>& values) {
  std::printf("[");
  for (std::size_t i = 0; i < values.size(); ++i) std::printf("%s%.9g", i ? "," : "", static_cast<double>(values[i]));
  std::printf("]");
}

// Lays points out as x, y, x, y, the order in which stroke_polyline reads its input.
std::vector<double> flat(const std::vector<PathPoint>& points) {
  std::vector<double> out;
  for (const PathPoint& p : points) out.insert(out.end(), {p.x, p.y});
  return out;
}

}  // namespace

int main() {
  // Empty before the first record and a comma with a newline from then on. Just the boolean loop
  // changes it, so the later loops rely on booleanCases() yielding at least one case.
  const char* separator = "";
  std::printf("[");
  for (const core_cases::BooleanCase& c : core_cases::booleanCases()) {
    std::printf("%s{\"kind\":\"boolean\",\"op\":%d,\"subject\":", separator, static_cast<int>(c.op));
    printDoubles(encodePayload(c.subject));
    std::printf(",\"clipping\":");
    printDoubles(encodePayload(c.clipping));
    std::printf(",\"expected\":");
    // A sweep that runs past its budget is printed as the encoding of an empty multipolygon,
    // whereas boolean_op reports the same event as offset 0.
    printDoubles(encodePayload(polygonBooleanWithinBudget(c.subject, c.clipping, c.op).value_or(MultiPolygon{})));
    std::printf("}");
    separator = ",\n";
  }
  for (const MultiPolygon& polygons : core_cases::tessellateCases()) {
    std::printf("%s{\"kind\":\"tessellate\",\"payload\":", separator);
    printDoubles(encodePayload(polygons));
    std::printf(",\"expected\":");
    printFloats(tessellatePolygons(polygons));
    std::printf("}");
  }
  for (const core_cases::StrokeCase& c : core_cases::strokeCases()) {
    std::printf("%s{\"kind\":\"stroke\",\"points\":", separator);
    printDoubles(flat(c.points));
    std::printf(",\"width\":%.17g,\"closed\":%d,\"endCap\":%d,\"startCap\":%d,\"join\":%d,\"miterLimit\":%.17g,\"expected\":",
                c.width, c.closed ? 1 : 0, static_cast<int>(c.endCap), static_cast<int>(c.startCap),
                static_cast<int>(c.join), c.miterLimit);
    printDoubles(strokeTriangles(c.points, c.width, c.closed, c.endCap, c.startCap, c.join, c.miterLimit));
    std::printf("}");
  }
  for (const core_cases::SimplifyCase& c : core_cases::simplifyCases()) {
    std::vector<PathPoint> points;
    // Testing i + 1 stops before a trailing unpaired value and also copes with an empty list,
    // where size() - 1 would wrap around.
    for (std::size_t i = 0; i + 1 < c.points.size(); i += 2) points.push_back({c.points[i], c.points[i + 1]});
    std::vector<float> kept;
    // The kept points are narrowed to float just as simplify_path does it, so both sides are
    // compared at the same precision.
    for (const PathPoint& p : simplifyPolyline(points, c.epsilon)) {
      kept.insert(kept.end(), {static_cast<float>(p.x), static_cast<float>(p.y)});
    }
    std::printf("%s{\"kind\":\"simplify\",\"points\":", separator);
    printFloats(c.points);
    std::printf(",\"epsilon\":%.9g,\"expected\":", static_cast<double>(c.epsilon));
    printFloats(kept);
    std::printf("}");
  }
  std::printf("]\n");
  return 0;
}
