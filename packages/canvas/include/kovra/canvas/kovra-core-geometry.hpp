#pragma once
// The portable geometry behind the geometry core module (kovra-core): the flat
// multipolygon payload, stroke triangles and polyline simplification. The module
// compiles these same functions; KovraCore calls them directly when no module is
// loaded, so both roads give the same numbers.
//
// Multipolygon payload (64-bit floats): the number of polygons; per polygon the
// number of its rings; per ring the number of its points followed by x and y of each
// point. Rings are not closed; the first ring of a polygon is its outer boundary.

#include <cstddef>
#include <optional>
#include <vector>

#include "kovra/canvas/polygon-boolean.hpp"

namespace kovra {

enum class CoreCap : int { butt = 0, round = 1, square = 2 };
enum class CoreJoin : int { miter = 0, round = 1, bevel = 2 };

std::vector<double> encodePayload(const MultiPolygon& polygons);
/// Nothing when the values do not form a payload (counts negative, not whole, or
/// running past the end).
std::optional<MultiPolygon> decodePayload(const double* values, std::size_t count);

/// The area a stroke of full width `width` covers, as triangles (x, y of three vertices
/// each): a rectangle per segment, square caps extending the end segments by width/2,
/// joins (miter within the limit, else bevel, or round) at interior vertices (every
/// vertex when closed), discs for round caps. Triangles of adjacent pieces overlap.
/// Fewer than 2 distinct points or a width ≤ 0 give nothing.
std::vector<double> strokeTriangles(const std::vector<PathPoint>& points, double width, bool closed, CoreCap capEnd,
                                    CoreCap capStart, CoreJoin join, double miterLimit);

/// Douglas–Peucker: the first and last points stay, and within each span between two
/// kept points the point farthest from the span's segment stays while its distance
/// exceeds epsilon; kept points in input order.
std::vector<PathPoint> simplifyPolyline(const std::vector<PathPoint>& points, double epsilon);

}  // namespace kovra
