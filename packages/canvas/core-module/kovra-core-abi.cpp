// The exports of the geometry core module over its scratch memory. Inputs are copied
// out of the memory before anything is allocated (an allocation may move it), and
// each result is copied in as one block at the end.

#include "kovra-core-abi.h"

#include <cstring>
#include <vector>

#include "arena.hpp"
#include "kovra/canvas/kovra-core-geometry.hpp"
#include "kovra/canvas/polygon-boolean.hpp"
#include "kovra/canvas/tessellate.hpp"

namespace {

using kovra::core_arena::allocate;
using kovra::core_arena::at;

// The count is in values of T, not bytes. Zero or a negative count gives an empty vector without
// touching the memory. Copying by memcpy puts no alignment demand on the offset, and the copy
// stays valid when a later allocation moves the memory.
template <typename T>
std::vector<T> readValues(std::int32_t offset, std::int32_t count) {
  std::vector<T> values(count > 0 ? static_cast<std::size_t>(count) : 0);
  if (!values.empty()) std::memcpy(values.data(), at(offset), values.size() * sizeof(T));
  return values;
}

// Writes the count and then the values: 6 values take 7 · 8 = 56 bytes, with the count at offset
// and the first value at offset + 8. An empty vector still gets a block, holding count 0, so
// callers can tell an empty result from offset 0, which means that no block was made.
std::int32_t resultBlock(const std::vector<double>& values) {
  const std::int32_t offset = allocate((values.size() + 1) * sizeof(double));
  if (offset == 0) return 0;
  const double count = static_cast<double>(values.size());
  // at() is called after allocate, since an address taken earlier could be stale once the memory
  // has moved.
  std::memcpy(at(offset), &count, sizeof(double));
  if (!values.empty()) std::memcpy(at(offset) + sizeof(double), values.data(), values.size() * sizeof(double));
  return offset;
}

// A payload that does not decode is treated as an empty multipolygon, so the caller gets a result
// for empty input instead of an error.
kovra::MultiPolygon readPayload(std::int32_t offset, std::int32_t length) {
  const std::vector<double> values = readValues<double>(offset, length);
  return kovra::decodePayload(values.data(), values.size()).value_or(kovra::MultiPolygon{});
}

// Codes other than 1 and 2, negative ones included, fall back to butt; joinOf falls back to miter
// in the same way.
kovra::CoreCap capOf(std::int32_t code) {
  return code == 1 ? kovra::CoreCap::round : code == 2 ? kovra::CoreCap::square : kovra::CoreCap::butt;
}

kovra::CoreJoin joinOf(std::int32_t code) {
  return code == 1 ? kovra::CoreJoin::round : code == 2 ? kovra::CoreJoin::bevel : kovra::CoreJoin::miter;
}

}  // namespace

extern "C" {

void reset(void) { kovra::core_arena::resetArena(); }

// A negative size has to be caught before the cast, which would turn -1 into the largest size_t.
int32_t alloc(int32_t bytes) { return bytes < 0 ? 0 : allocate(static_cast<std::size_t>(bytes)); }

int32_t boolean_op(int32_t subject, int32_t subjectLength, int32_t clipping, int32_t clippingLength, int32_t op) {
  const kovra::MultiPolygon a = readPayload(subject, subjectLength);
  const kovra::MultiPolygon b = readPayload(clipping, clippingLength);
  // The cast relies on the enumerators of BooleanOp keeping the numbers 0 to 3 of the interface.
  // An op outside that range is run as difference.
  const kovra::BooleanOp operation = op >= 0 && op <= 3 ? static_cast<kovra::BooleanOp>(op) : kovra::BooleanOp::difference;
  const std::optional<kovra::MultiPolygon> result = kovra::polygonBooleanWithinBudget(a, b, operation);
  // Past the budget there is no block at all, while an empty but finished result still goes
  // through resultBlock.
  if (!result) return 0;
  return resultBlock(kovra::encodePayload(*result));
}

// The float vertices are widened to double, which is exact, so that the result has the same block
// layout as the other operations.
int32_t tessellate(int32_t payload, int32_t length) {
  const std::vector<float> triangles = kovra::tessellatePolygons(readPayload(payload, length));
  return resultBlock(std::vector<double>(triangles.begin(), triangles.end()));
}

int32_t stroke_polyline(int32_t points, int32_t count, double width, int32_t closed, int32_t endCap, int32_t startCap,
                        int32_t join, double miterLimit) {
  // The count is in points, so 3 points read 6 doubles; a negative count becomes an empty
  // polyline.
  const std::vector<double> flat = readValues<double>(points, count > 0 ? 2 * count : 0);
  std::vector<kovra::PathPoint> polyline(flat.size() / 2);
  for (std::size_t i = 0; i < polyline.size(); ++i) polyline[i] = {flat[2 * i], flat[2 * i + 1]};
  return resultBlock(kovra::strokeTriangles(polyline, width, closed != 0, capOf(endCap), capOf(startCap), joinOf(join),
                                            miterLimit));
}

// Unlike its neighbours this allocates no block: it writes to the caller's output, which needs 8
// bytes for each point kept, and returns the number of points. A return of 0 therefore means that
// nothing was kept or written. The input has been copied out by then, so output may overlap it.
int32_t simplify_path(int32_t input, int32_t count, float epsilon, int32_t output) {
  const std::vector<float> flat = readValues<float>(input, count > 0 ? 2 * count : 0);
  std::vector<kovra::PathPoint> polyline(flat.size() / 2);
  for (std::size_t i = 0; i < polyline.size(); ++i) polyline[i] = {flat[2 * i], flat[2 * i + 1]};
  const std::vector<kovra::PathPoint> kept = kovra::simplifyPolyline(polyline, epsilon);
  std::vector<float> out;
  for (const kovra::PathPoint& p : kept) out.insert(out.end(), {static_cast<float>(p.x), static_cast<float>(p.y)});
  if (!out.empty()) std::memcpy(at(output), out.data(), out.size() * sizeof(float));
  return static_cast<int32_t>(kept.size());
}

}  // extern "C"
