// Drawing one node under the surface's current transform: fills with the first drop shadow,
// image nodes through their picture's pattern, then strokes and inner shadows; and the
// outline view, which strokes outlines only.

#include <cmath>

#include "canvas2d-renderer-internal.hpp"

namespace kovra::renderer {
namespace {

// One screen pixel in the node's units.
double screenPixel(const Frame& frame, const Matrix& world) {
  // Zoom times the world matrix's length scale gives the screen pixels per node unit, so at zoom 2
  // and scale 3 the result is 1/6. A collapsed matrix gives 1 instead of an infinite line width.
  double scale = frame.zoom * lengthScale(world);
  return scale > 0 ? 1 / scale : 1;
}

void drawImageNode(State& state, DrawingSurface& s, const DrawItem& item) {
  const Node& node = *item.node;
  // Packing the node's own fields as an image paint lets imagePaintFor serve both image nodes and
  // image fills.
  Value paint = Record{{"type", "image"},
                       {"assetId", node.get(Field::assetId)},
                       {"scaleMode", node.get(Field::scaleMode)},
                       {"crop", node.get(Field::crop)},
                       {"adjustments", node.get(Field::adjustments)}};
  const double w = node.number(Field::width), h = node.number(Field::height);
  bool placeholder = true;
  SurfacePaint fill = imagePaintFor(state, s, paint, w, h, true, placeholder);
  s.save();
  s.beginPath();
  traceItemOutline(state, s, item);
  s.clip();
  s.setFillStyle(fill);
  s.beginPath();
  traceItemOutline(state, s, item);
  s.fill();
  // The clip must be gone before the lines below are stroked, because half their width falls
  // outside the outline.
  s.restore();
  // The size test is in node units, so zooming does not make the border appear or vanish.
  if (placeholder && w > PLACEHOLDER_OUTLINE_MIN && h > PLACEHOLDER_OUTLINE_MIN) {
    s.setStrokeColour(PLACEHOLDER_STROKE);
    s.setLineWidth(screenPixel(state.frame, *item.world));
    s.setLineDash({});
    s.beginPath();
    traceItemOutline(state, s, item);
    s.stroke();
  }
  drawStrokes(state, s, item);
}

void drawFills(State& state, DrawingSurface& s, const DrawItem& item) {
  const Node& node = *item.node;
  const NodeFacts& facts = factsOf(state, item);
  const Value* shadow = facts.firstShadow.isUndefined() ? nullptr : &facts.firstShadow;
  // Solid fills come from the memo; the node's list is read only for other paints.
  const List* fills = nullptr;
  for (std::size_t i = 0; i < facts.fillColours.size(); ++i) {
    double alpha = 1;
    std::optional<SurfacePaint> paint;
    // An empty memo entry marks a paint that isn't solid; the same index then finds it in the
    // node's list.
    if (facts.fillColours[i]) {
      paint = SurfacePaint{*facts.fillColours[i], nullptr, nullptr};
    } else {
      if (!fills) fills = &node.get(Field::fills).asList();
      if (i >= fills->size()) break;
      const Value& fill = (*fills)[i];
      if (visibleRecord(fill)) paint = surfacePaintFor(state, s, fill, node, false, alpha);
    }
    if (!paint) continue;
    // Only image paints bring an alpha other than 1, since solids and gradients carry opacity in
    // their colours. Opacity 0.5 on a node at 0.8 sets 0.4, and the restore below brings the
    // node's alpha back.
    if (alpha != 1) {
      s.save();
      s.setGlobalAlpha(alpha * state.nodeAlpha);
    }
    if (shadow) setDropShadow(s, state.frame, *item.world, *shadow);
    s.setFillStyle(*paint);
    s.beginPath();
    traceItemOutline(state, s, item);
    s.fill(facts.rule);
    // With alpha 1 there is no restore, so the shadow has to be cleared here or later strokes
    // would cast it too.
    if (shadow) s.clearShadow();
    if (alpha != 1) s.restore();
  }
}

}  // namespace

// The surface must already hold the node's transform. Later steps paint over earlier ones, so
// strokes cover fills and inner shadows come last. Image nodes draw their strokes inside
// drawImageNode; groups and slices paint nothing here.
void drawNode(State& state, DrawingSurface& s, const DrawItem& item) {
  const Node& node = *item.node;
  switch (node.type) {
    case NodeType::text:
      drawText(state, s, item);
      return;
    case NodeType::image:
      drawImageNode(state, s, item);
      return;
    case NodeType::group:
    case NodeType::slice:
      return;
    default:
      break;
  }
  drawFills(state, s, item);
  drawStrokes(state, s, item);
  drawInnerShadows(state, s, item);
}

// Unlike drawNode, this sets the transform, alpha and composite mode itself. The frame's outlines
// option must be set, as it is dereferenced unchecked.
void drawOutlineView(State& state, const DrawItem& item) {
  if (!item.world) return;
  const Node& node = *item.node;
  if (node.type == NodeType::group || node.type == NodeType::section) return;
  DrawingSurface& s = *state.surface;
  const OutlineView& view = *state.frame.options->outlines;
  const bool hidden = factsOf(state, item).hidden;
  if (hidden && !view.includeHidden) return;
  useTransform(state, deviceMatrix(state.frame, *item.world));
  useAlpha(state, hidden ? 0.4 : 1);
  useComposite(state, CompositeOperation::sourceOver);
  const double pixel = screenPixel(state.frame, *item.world);
  s.setStrokeColour(OUTLINE_INK);
  s.setLineWidth(pixel);
  s.setLineDash({});
  s.beginPath();
  // Without a shaper there are no glyph outlines to trace, so text falls back to its box.
  if (node.type == NodeType::text && state.options.textShaper) {
    s.tracePath(textOutlineFor(state, *state.options.textShaper, node));
  } else if (node.type == NodeType::text) {
    s.rect(0, 0, node.number(Field::width), node.number(Field::height));
  } else {
    traceItemOutline(state, s, item);
  }
  s.stroke();
  if (view.includeBounds) {
    // Dashes are in node units like the line width: at four screen pixels per unit, pixel is 0.25
    // and each dash 0.5. They are reset afterwards so that the next outline is solid.
    s.setLineDash({2 * pixel, 2 * pixel});
    s.beginPath();
    s.rect(0, 0, node.number(Field::width), node.number(Field::height));
    s.stroke();
    s.setLineDash({});
  }
}

void drawStructureOutlines(State& state) {
  const RenderOptions& options = *state.frame.options;
  if (!options.frameOutlines && !options.maskOutlines) return;
  DrawingSurface& s = *state.surface;
  for (const DrawItem* item : *state.frame.items) {
    if (!item || !item->node || !item->world) continue;
    const Node& node = *item->node;
    const bool frame = options.frameOutlines && (node.type == NodeType::frame || node.type == NodeType::component);
    const bool mask = options.maskOutlines && factsOf(state, *item).activeMask;
    if (!frame && !mask) continue;
    const double pixel = screenPixel(state.frame, *item->world);
    s.setTransform(deviceMatrix(state.frame, *item->world));
    // An item that is both a frame and an active mask gets the mask's colour and dashes.
    s.setStrokeColour(mask ? MASK_OUTLINE : FRAME_OUTLINE);
    s.setLineWidth(pixel);
    s.setLineDash(mask ? std::vector<double>{4 * pixel, 3 * pixel} : std::vector<double>{});
    s.beginPath();
    traceItemOutline(state, s, *item);
    s.stroke();
  }
  // The loop leaves the last item's dashes and transform behind, so both are put back for whatever
  // is drawn next in screen space.
  s.setLineDash({});
  s.setTransform(screenMatrix(state.frame));
}

}  // namespace kovra::renderer
