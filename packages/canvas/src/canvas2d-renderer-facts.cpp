// The per-item memo: what the frame loop reads of a node (visibility, blending, paint
// counts, blurs, fill colours, the outline without arcs) is read once per draw item and
// epoch, so an unchanged item costs no field look-ups or path building on the next frame.

#include <algorithm>
#include <cmath>

#include "canvas2d-renderer-internal.hpp"
#include "kovra/canvas/node-path.hpp"

namespace kovra::renderer {
namespace {

// Reads a node into a NodeFacts record once and hands the same record back until the item's epoch
// changes. factsOf goes through memoOf, which empties a stale memo, and calls readFacts when the
// memo holds no facts; readFacts ends with readOutline, which picks the shape. itemShape and
// traceItemOutline turn the stored record back into something a surface can trace. A reference to
// the facts stays good until memoOf next sees a new epoch for that item.
void readOutline(State& state, const Node& node, NodeFacts& facts) {
  switch (node.type) {
    case NodeType::ellipse: {
      EllipseGeometry e = ellipseGeometry(node);
      if (e.full && !(e.innerRadius > 0) && e.rx > 0 && e.ry > 0) {
        facts.shape = NodeFacts::Shape::ellipse;
        // For an ellipse, x and y hold the centre and width and height the radii. A ring, a
        // partial sweep or a zero radius leaves the switch and becomes a path.
        facts.x = e.cx, facts.y = e.cy, facts.width = e.rx, facts.height = e.ry;
        return;
      }
      break;
    }
    case NodeType::polygon:
    case NodeType::line:
    case NodeType::vector:
    case NodeType::text:
      break;
    default:
      if (!clampedCornerRadii(node)) {
        facts.shape = NodeFacts::Shape::rect;
        Box box = insetBox(node, 0);
        facts.x = box.x, facts.y = box.y, facts.width = box.width, facts.height = box.height;
        return;
      }
      break;
  }
  facts.shape = NodeFacts::Shape::path;
  // The facts keep their own flattened Path, so clearing the renderer's path cache does not affect
  // them.
  facts.path = flattenPath(*outlinePath(state, node));
}

std::shared_ptr<NodeFacts> readFacts(State& state, const Node& node) {
  auto facts = std::make_shared<NodeFacts>();
  facts->hidden = !node.get(Field::visible).boolOr(true);
  facts->activeMask = isActiveMask(node);
  std::string_view blend = node.get(Field::blendMode).stringOr("normal");
  facts->normalBlend = blend == "normal";
  facts->composite = blendToComposite(blend);
  facts->layerBlur = layerBlurOf(node);
  facts->backgroundBlur = backgroundBlurOf(node);
  facts->rule = fillRuleOf(node);
  if (std::optional<CornerRadii> radii = clampedCornerRadii(node))
    for (double r : *radii) facts->largestRadius = std::max(facts->largestRadius, r);
  facts->paints = visiblePaintCount(node);
  // Each fill adds one entry, empty when it is hidden or not solid, so an index here matches the
  // index in the node's fills.
  for (const Value& fill : node.get(Field::fills).asList()) {
    if (visibleRecord(fill) && fill["type"].asString() == "solid")
      facts->fillColours.emplace_back(colourOf(fill["color"], fill["opacity"].numberOr(1)));
    else
      facts->fillColours.emplace_back();
  }
  for (const Value& effect : node.get(Field::effects).asList()) {
    if (!visibleRecord(effect)) continue;
    std::string_view type = effect["type"].asString();
    if (type == "drop-shadow" && facts->firstShadow.isUndefined()) facts->firstShadow = effect;
    if (type == "inner-shadow") facts->innerShadows = true;
  }
  facts->strokes = readStrokeFacts(node);
  readOutline(state, node, *facts);
  return facts;
}

}  // namespace

DrawItemMemo& memoOf(const DrawItem& item) {
  DrawItemMemo& memo = item.memo;
  // Replacing the whole memo drops the facts and the fast paths' colours together, so no part of
  // it can outlive the epoch it was read in.
  if (memo.epoch != item.epoch) {
    memo = DrawItemMemo{};
    memo.epoch = item.epoch;
  }
  return memo;
}

const NodeFacts& factsOf(State& state, const DrawItem& item) {
  DrawItemMemo& memo = memoOf(item);
  if (!memo.facts) memo.facts = readFacts(state, *item.node);
  // The memo holds the pointer without its type; the cast relies on readFacts having made the
  // object.
  return *static_cast<const NodeFacts*>(memo.facts.get());
}

StepShape itemShape(const NodeFacts& facts) noexcept {
  switch (facts.shape) {
    case NodeFacts::Shape::rect:
      return {StepShape::Kind::rect, facts.x, facts.y, facts.width, facts.height, nullptr};
    case NodeFacts::Shape::ellipse:
      return {StepShape::Kind::ellipse, facts.x, facts.y, facts.width, facts.height, nullptr};
    case NodeFacts::Shape::path:
      break;
  }
  return {StepShape::Kind::path, 0, 0, 0, 0, &facts.path};
}

void traceItemOutline(State& state, DrawingSurface& surface, const DrawItem& item) {
  traceShape(surface, itemShape(factsOf(state, item)));
}

}  // namespace kovra::renderer
