#pragma once
// Which node lies under a world point.
//
// Candidates come only from the scene's spatial index around the point, topmost (latest
// painted) first; nodes without a draw item (hidden, or inside a hidden ancestor) are never
// candidates. The first candidate that passes every rule wins:
//  - not excluded, and inside `within` when given (the node itself or an ancestor);
//  - not locked, visible, not an active mask, not a slice;
//  - not clipped away: for each clipper of its clip chain not listed in `unclipped`, an
//    active mask clips where the point is outside the mask's shape, any other clipper
//    where the point is outside its own world bounds;
//  - its shape holds the point within the tolerance (nodeShapeContains).
// Ids missing from the document, missing bounds and singular transforms never hit.

#include <kovra/canvas/scene.hpp>
#include <kovra/document-model/document.hpp>
#include <kovra/document-model/geometry.hpp>

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace kovra {

struct HitTestOptions {
  double tolerance = 0;  // world units
  /// Return the deepest node hit instead of its outermost selectable ancestor.
  bool deep = false;
  std::unordered_set<std::string> exclude;
  /// An ancestor id the hit must lie inside (or be).
  std::optional<std::string> within;
  /// Clippers whose clipping is ignored.
  std::unordered_set<std::string> unclipped;
};

/// How far beyond the tolerance the index is asked around the point, world units. A line's
/// own bounds have no height (or no width), and the spatial index only meets rectangles
/// with positive overlap, so a zero-size query square would never find one; the wider
/// square also reaches a line's hit band (half its stroke weight plus 2) for strokes up to
/// 28 units. The shape test decides every candidate, so the result is the same as with an
/// exact query for every other node.
inline constexpr double HIT_QUERY_MARGIN = 16;

const Node* hitTest(const KovraDocument& doc, SceneGraph& scene, double worldX, double worldY,
                    const HitTestOptions& options = {});

/// Every node whose shape holds the point (tolerance 0), topmost first, with no other rule
/// applied: hidden-by-flag nodes are still dropped as they have no draw item.
std::vector<const Node*> hitTestAll(const KovraDocument& doc, SceneGraph& scene, double worldX, double worldY);

/// The highest ancestor reached walking up while the parent exists, is not the page and is
/// not locked (at most 10,000 steps): the page's direct child holding the node, or the node
/// just below the lowest locked ancestor.
const Node& outermostSelectable(const KovraDocument& doc, const Node& node);

/// The shape test in the node's local space (through the inverse of `world`):
///  - ellipse: inside the ellipse of half the box grown by the tolerance on each radius
///    (a zero radius never hits), outside the hole of a ring (radii times innerRadius, no
///    tolerance); the arc is not considered;
///  - line: a band of half-width (first stroke's weight, else 1) / 2 + tolerance + 2 around
///    the segment and as far beyond its ends;
///  - group: never (its children are hit instead);
///  - every other type: the box grown by the tolerance.
bool nodeShapeContains(const Node& node, const Matrix& world, double worldX, double worldY, double tolerance);

}  // namespace kovra
