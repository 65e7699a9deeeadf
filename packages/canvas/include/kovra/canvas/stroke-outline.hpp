#pragma once
// Stroke outlining: the filled area a stroke covers, as plain rings.
//
// The path is flattened to polylines (and cut into dashes when the pattern has
// an entry above 0); every segment becomes a rectangle, every interior vertex
// (every vertex of a closed polyline) a join piece (24-gon for round, miter
// quadrilateral within the miter limit, else a bevel triangle), and round caps
// discs; square caps extend the end segments. The pieces are united pairwise in
// a balanced tree. Inside and outside strokes are built twice as wide and then
// cut to the path's fill area (even-odd) or to what lies outside it. Marker caps
// (arrowheads and the like) are not part of the outline.

#include "kovra/canvas/path-boolean.hpp"
#include "kovra/canvas/path.hpp"
#include "kovra/canvas/polygon-boolean.hpp"
#include "kovra/document-model/value.hpp"

namespace kovra {

/// The result record of path booleans (data relative to the bounds, 3 decimals), with the
/// covered area itself in the input's coordinates (even-odd).
struct StrokeOutline : PathBooleanResult {
  MultiPolygon area;
};

/// Raises BooleanComplexityError when the clipper gives up.
StrokeOutline outlineStroke(const Path& path, const Value& stroke);

/// The pieces outlineStroke unites, one ring each; exposed for tests and the GPU renderer.
std::vector<Ring> strokePieces(const Path& path, const Value& stroke);

}  // namespace kovra
