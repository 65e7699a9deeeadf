#pragma once
// Tessellation of polygons with holes into triangles (the portable triangulator).
//
// Per polygon: rings of fewer than 3 points are skipped; the outer ring is
// turned to positive area (clockwise on screen) and holes to negative; repeated
// consecutive points and trailing copies of the first point are dropped. Holes
// are bridged into the outer ring, largest first, from their rightmost point to
// the nearest outer vertex whose bridge properly crosses no edge; a hole with no
// such vertex is left out. The merged ring is cut by ear clipping: a vertex is an
// ear when its triangle turns the positive way and holds no other remaining
// vertex (boundary included; copies of a corner do not count).
//
// Never fails: rings that cannot be cut completely (self-intersections) yield the
// triangles found before the cutting stalled. Triangles are emitted as x, y of
// each vertex, three vertices per triangle, each turning the positive way.

#include <vector>

#include "kovra/canvas/polygon-boolean.hpp"

namespace kovra {

std::vector<float> tessellatePolygons(const MultiPolygon& polygons);

}  // namespace kovra
