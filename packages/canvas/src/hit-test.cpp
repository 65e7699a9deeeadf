/*
 * Finds the drawn nodes under a world point. Both searches collect candidates around the point and
 * walk them backwards, so items later in the drawing list are found first, and nodeShapeContains
 * then tests each in its own local coordinates. hitTest also filters by exclusion, scope,
 * selectability and clipping, and unless a deep hit is asked for it climbs to an outer ancestor.
 * hitTestAll applies none of those filters.
 */
#include "kovra/canvas/hit-test.hpp"

#include <algorithm>
#include <cmath>

#include "scene-candidates.hpp"

namespace kovra {

namespace {

// Bounds the walks up the parents, so that a cycle in the parent links cannot loop forever.
constexpr int MAX_ANCESTOR_STEPS = 10000;

double square(double value) noexcept { return value * value; }

// Having no strokes counts as weight 1, while a zero, negative or non-finite weight counts as 0.
double firstStrokeWeight(const Node& node) noexcept {
  const Value& strokes = node.get(Field::strokes);
  if (strokes.size() == 0) return 1;
  double weight = strokes[std::size_t{0}]["weight"].numberOr(1);
  return std::isfinite(weight) && weight > 0 ? weight : 0;
}

bool ellipseContains(const Node& node, Point local, double tolerance) noexcept {
  double rx = node.number(Field::width) / 2, ry = node.number(Field::height) / 2;
  if (!(rx > 0) || !(ry > 0)) return false;
  double dx = local.x - rx, dy = local.y - ry;
  // The tolerance widens the outer edge only; the hole below keeps its exact size.
  if (square(dx / (rx + tolerance)) + square(dy / (ry + tolerance)) > 1) return false;
  // innerRadius is a fraction of the outer radii. With rx 50 and 0.5 the hole reaches 25, so a
  // point 20 to the right of the centre gives 0.64 and misses.
  double inner = node.number(Field::innerRadius);
  if (inner > 0 && square(dx / (rx * inner)) + square(dy / (ry * inner)) < 1) return false;
  return true;
}

bool lineContains(const Node& node, Point local, double tolerance) noexcept {
  // A line lies along the local x axis. The extra 2 units make thin lines easier to hit: weight 1
  // without tolerance still reaches 2.5 to each side.
  double half = firstStrokeWeight(node) / 2 + tolerance + 2;
  return local.y >= -half && local.y <= half && local.x >= -half && local.x <= node.number(Field::width) + half;
}

bool boxContains(const Node& node, Point local, double tolerance) noexcept {
  return local.x >= -tolerance && local.x <= node.number(Field::width) + tolerance && local.y >= -tolerance &&
         local.y <= node.number(Field::height) + tolerance;
}

// The node itself counts, so a search within a container can return that container.
bool isSelfOrAncestor(const KovraDocument& doc, const std::string& ancestorId, const Node& node) {
  const Node* current = &node;
  for (int step = 0; current != nullptr && step <= MAX_ANCESTOR_STEPS; ++step) {
    if (current->id == ancestorId) return true;
    current = current->parent ? doc.get(*current->parent) : nullptr;
  }
  return false;
}

// True when some clipper hides the point. Masks are tested by their shape, other clippers by their
// bounds. A clipper missing from the document is ignored, but one without a transform or bounds
// hides the item.
bool clippedAway(const KovraDocument& doc, SceneGraph& scene, const DrawItem& item, double x, double y,
                 const std::unordered_set<std::string>& unclipped) {
  for (const std::string& clipperId : item.clipChain) {
    if (unclipped.count(clipperId) != 0) continue;
    const Node* clipper = doc.get(clipperId);
    if (clipper == nullptr) continue;
    if (isActiveMask(*clipper)) {
      std::optional<Matrix> world = scene.worldTransform(clipperId);
      if (!world || !nodeShapeContains(*clipper, *world, x, y, 0)) return true;
      continue;
    }
    std::optional<Rectangle> bounds = scene.boundsOf(clipperId);
    if (!bounds || !rectContainsPoint(*bounds, x, y)) return true;
  }
  return false;
}

bool selectable(const Node& node) noexcept {
  return !node.flag(Field::locked) && node.get(Field::visible).boolOr(true) && !isActiveMask(node) &&
         node.type != NodeType::slice;
}

DrawItems candidatesAround(SceneGraph& scene, double x, double y, double tolerance) {
  // The query only has to be wide enough, as the exact shape test follows. A negative tolerance is
  // raised to 0 so that the area keeps at least the margin on each side.
  double reach = std::max(tolerance, 0.0) + HIT_QUERY_MARGIN;
  return drawnCandidates(scene, {x - reach, y - reach, 2 * reach, 2 * reach});
}

}  // namespace

bool nodeShapeContains(const Node& node, const Matrix& world, double worldX, double worldY, double tolerance) {
  std::optional<Matrix> inverse = invert(world);
  // A transform without an inverse, such as a scale of 0, leaves no local point to test. The
  // tolerance applies after the inverse, so it counts in local units: at scale 2, a tolerance of 3
  // reaches 6 world units.
  if (!inverse) return false;
  Point local = applyToPoint(*inverse, worldX, worldY);
  switch (node.type) {
    case NodeType::group:
      return false;
    case NodeType::ellipse:
      return ellipseContains(node, local, tolerance);
    case NodeType::line:
      return lineContains(node, local, tolerance);
    default:
      return boxContains(node, local, tolerance);
  }
}

// Climbs until the next parent is missing, a page or locked. A child of a locked group is
// therefore returned itself, not the group.
const Node& outermostSelectable(const KovraDocument& doc, const Node& node) {
  const Node* result = &node;
  for (int step = 0; step < MAX_ANCESTOR_STEPS && result->parent; ++step) {
    const Node* parent = doc.get(*result->parent);
    if (parent == nullptr || parent->isPage() || parent->flag(Field::locked)) break;
    result = parent;
  }
  return *result;
}

const Node* hitTest(const KovraDocument& doc, SceneGraph& scene, double worldX, double worldY,
                    const HitTestOptions& options) {
  if (!std::isfinite(worldX) || !std::isfinite(worldY)) return nullptr;
  DrawItems candidates = candidatesAround(scene, worldX, worldY, options.tolerance);
  for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
    const DrawItem& item = **it;
    const Node& node = *item.node;
    // The id and flag checks come before clipping and shape, which need transforms and bounds.
    if (options.exclude.count(item.id) != 0) continue;
    if (options.within && !isSelfOrAncestor(doc, *options.within, node)) continue;
    if (!selectable(node)) continue;
    if (clippedAway(doc, scene, item, worldX, worldY, options.unclipped)) continue;
    if (!nodeShapeContains(node, *item.world, worldX, worldY, options.tolerance)) continue;
    return options.deep ? &node : &outermostSelectable(doc, node);
  }
  return nullptr;
}

std::vector<const Node*> hitTestAll(const KovraDocument&, SceneGraph& scene, double worldX, double worldY) {
  std::vector<const Node*> hits;
  if (!std::isfinite(worldX) || !std::isfinite(worldY)) return hits;
  DrawItems candidates = candidatesAround(scene, worldX, worldY, 0);
  for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
    if (nodeShapeContains(*(*it)->node, *(*it)->world, worldX, worldY, 0)) hits.push_back((*it)->node);
  }
  return hits;
}

}  // namespace kovra
