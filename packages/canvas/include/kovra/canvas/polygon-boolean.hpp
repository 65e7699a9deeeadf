#pragma once
// Polygon booleans: a sweep-line clipper over rings of points, with its own result
// assembly (chaining result edges into rings) and nesting (rings into polygons with
// holes).
//
// Contract:
//  - A ring is a closed contour; the closing edge from the last point back to the
//    first is implied. Rings with fewer than 3 points and zero-length edges are ignored.
//  - Each operand is read with the even-odd rule: every ring toggles inside/outside,
//    whatever its orientation and whether it crosses itself or other rings.
//  - Coordinates are compared exactly, and so are orientations. A crossing of two edges
//    is kept as its exact value beside its coordinates rounded to the nearest double:
//    the sweep orders every point and edge as the exact geometry does, and edges through
//    one point meet at one vertex. The result's vertices are the rounded coordinates;
//    where the inputs have features finer than that rounding (edges a few units in the
//    last place apart), a result edge that a rounded vertex crossed is bent through that
//    vertex, so result edges never cross or overlap.
//  - The result is a multipolygon whose first ring per polygon is its outer boundary
//    and the others its holes; ring orientation and starting points are not fixed,
//    the result is meant to be filled with the even-odd rule.
//  - The sweep is bounded by eventBudget(); past it polygonBoolean raises
//    BooleanComplexityError and nothing is returned.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kovra/canvas/path.hpp"
#include "kovra/document-model/errors.hpp"

namespace kovra {

using Ring = std::vector<PathPoint>;
using Polygon = std::vector<Ring>;
using MultiPolygon = std::vector<Polygon>;

/// The four operations; the values are the operation codes of the geometry core module.
enum class BooleanOp : std::uint8_t { intersection = 0, union_ = 1, difference = 2, exclusion = 3 };

/// "union", "intersection" and "exclusion" map to themselves; any other name is difference.
BooleanOp booleanOpFromName(std::string_view name) noexcept;
/// "union", "difference", "intersection" or "exclusion".
const char* booleanOpName(BooleanOp op) noexcept;

/// The sweep ran past its budget; the inputs cross each other too finely.
class BooleanComplexityError : public KovraError {
 public:
  BooleanComplexityError(std::size_t edges, std::size_t budget);
  std::size_t edges;
  std::size_t budget;
};

/// min(1,000,000, max(50,000, initial²)) events for `initial` events initially queued.
std::size_t eventBudget(std::size_t initial) noexcept;

/// How far a sweep got before its budget ran out.
struct SweepOverrun {
  std::size_t edges = 0;
  std::size_t budget = 0;
};

/// polygonBoolean without exceptions (for builds that have none): nothing when the
/// sweep exceeds its budget, with `overrun` filled in when given.
std::optional<MultiPolygon> polygonBooleanWithinBudget(const MultiPolygon& subject, const MultiPolygon& clipping,
                                                       BooleanOp op, SweepOverrun* overrun = nullptr);

/// subject op clipping. `difference` is subject minus clipping; `exclusion` is the
/// region of union(difference(A, B), difference(B, A)), computed in one sweep.
MultiPolygon polygonBoolean(const MultiPolygon& subject, const MultiPolygon& clipping, BooleanOp op);

/// Groups rings into polygons by containment: even depth starts a polygon, odd depth
/// becomes a hole of the deepest ring containing it.
MultiPolygon nestRings(std::vector<Ring> rings);

/// Signed shoelace area; positive for rings that turn clockwise on screen (y down).
double ringArea(const Ring& ring) noexcept;
/// Outer areas minus hole areas, all taken as absolute values.
double polygonArea(const MultiPolygon& polygons) noexcept;
/// All rings of all polygons, in order.
std::vector<Ring> flattenMultiPolygon(const MultiPolygon& polygons);

}  // namespace kovra
