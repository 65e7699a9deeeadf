#pragma once
// Result edges that rounding made cross. The sweep works on exact points, but the
// result's vertices are those points rounded to doubles; where features of the input are
// finer than that rounding (edges a few units in the last place apart), a rounded vertex
// can land on the wrong side of an edge that passes it, and the result edges drawn
// between the rounded points cross or overlap. Such an edge is bent through the vertex
// that rounding moved across it (the vertex lies within rounding distance of it), until
// no two result edges share more than an end point.

#include <vector>

#include "polygon-boolean-internal.hpp"

namespace kovra::boolean_detail {

/// Divides result edges where they cross, touch or overlap others, at the vertices that
/// cause it, so that afterwards edges meet only at shared end points (coincident edges
/// then share both ends). Edges without a divided end are only checked against those
/// with one: edges between input vertices lie exactly on the input lines.
void separateResultEdges(std::vector<ResultEdge>& edges);

}  // namespace kovra::boolean_detail
