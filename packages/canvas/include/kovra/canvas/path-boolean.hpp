#pragma once
// Path booleans: union, subtraction, intersection and exclusion of closed outlines,
// and the builders that replace the combined nodes with one new vector node.
//
// Outlines become rings by flattening their curves (DEFAULT_FLATNESS); each ring is
// a polygon of its own, so the rings of one shape combine by parity (even-odd),
// whatever the shape's fill rule. Shapes fold from the left: difference subtracts
// every further shape from the first, exclusion of three is ((A xor B) xor C).
// Degenerate contours (fewer than 3 points, |area| ≤ 1e-9) are dropped on the way in.
// BooleanComplexityError is the only failure of the geometry; the builders turn it
// into "{operation}: these shapes are too complex to combine" and change nothing.

#include <optional>
#include <string>
#include <vector>

#include "kovra/canvas/node-path.hpp"
#include "kovra/canvas/path-data.hpp"
#include "kovra/canvas/path.hpp"
#include "kovra/canvas/polygon-boolean.hpp"
#include "kovra/canvas/polylines.hpp"
#include "kovra/document-model/document.hpp"
#include "kovra/document-model/geometry.hpp"

namespace kovra {

/// Closed rings of the path's contours (an unclosed contour is closed implicitly).
std::vector<Ring> pathToRings(const Path& path, double flatness = DEFAULT_FLATNESS);

/// "M x y L x y … Z" per ring of at least 3 points, numbers with `precision` decimals.
std::string ringsToPathData(const std::vector<Ring>& rings, int precision = DEFAULT_PATH_PRECISION);

struct PathBooleanResult {
  std::string data;  // the rings relative to bounds' top-left corner, even-odd
  Box bounds;        // the rings' bounding box in the input's coordinates
  bool empty = true;
};

PathBooleanResult pathsBoolean(const std::vector<Path>& shapes, BooleanOp op, double flatness = DEFAULT_FLATNESS);

/// The node's outline (no inset) with arcs converted and every point mapped through
/// the matrix: only move, line, cubic and close remain.
Path nodeWorldPath(const Node& node, const Matrix& matrix);

/// "Union", "Subtract", "Intersect" or "Exclude".
const char* booleanCommandWord(BooleanOp op) noexcept;

/// A commit the caller applies as one history step, and what to show afterwards.
struct BooleanEdit {
  std::vector<Operation> ops;
  std::string label;
  std::string selection;  // the new vector node
  std::string status;
};

/// Whether the selection can be combined: two or more nodes, each a rectangle,
/// ellipse, polygon, vector, line or frame.
bool canCombine(const KovraDocument& doc, const std::vector<std::string>& ids);

/// Replaces the selected nodes with one vector node of their combined outlines (world
/// space, selection order), placed in the first node's parent at its position with
/// copies of its fills, strokes, effects, opacity and blend mode. Raises KovraError
/// with the sentence for the user when the selection cannot be combined, the shapes
/// are too complex or nothing is left; the document is never touched.
BooleanEdit combineShapes(KovraDocument& doc, const std::vector<std::string>& ids, BooleanOp op);

/// Whether exactly one node of a combinable type other than vector is selected.
bool canFlatten(const KovraDocument& doc, const std::vector<std::string>& ids);

/// Replaces the node with a vector node of its own outline (even-odd), keeping its
/// name and the copied properties. Raises KovraError ("That shape encloses no area").
BooleanEdit flattenShape(KovraDocument& doc, const std::string& id);

}  // namespace kovra
