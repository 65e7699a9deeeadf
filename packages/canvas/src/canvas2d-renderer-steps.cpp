// The frame loop through dense per-item records on a surface that draws paint steps: an
// unchanged item costs a read of its record, its geometry and one call to the surface,
// instead of walks through its memo, facts and node between the canvas calls. Items that
// are not simple take the loop's usual drawing, in painting order.

#include <algorithm>
#include <cmath>

#include "canvas2d-renderer-internal.hpp"

namespace kovra::renderer {
namespace {

bool finite(double a, double b, double c, double d) noexcept {
  return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d);
}

bool finiteShape(const StepShape& shape) noexcept {
  if (shape.kind != StepShape::Kind::path) return finite(shape.x, shape.y, shape.width, shape.height);
  for (const PathPoint& p : shape.path->points)
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
  return true;
}

/// 1 when the colour parses, 2 when only the canvas calls can draw it.
std::int8_t parsed(const std::string& text, css::Rgba& out) {
  std::optional<css::Rgba> colour = css::parseColour(text);
  if (!colour) return 2;
  out = *colour;
  return 1;
}

/// The item's record when it is current: made for this item at this epoch by this renderer.
ItemStep* currentRecord(State& state, const DrawItem& item) noexcept {
  const DrawItemMemo& memo = item.memo;
  if (memo.stepOwner != &state || memo.epoch != item.epoch || memo.stepIndex >= state.steps.size()) return nullptr;
  ItemStep& step = state.steps[memo.stepIndex];
  return step.item == &item && step.epoch == item.epoch && step.token == memo.stepToken ? &step : nullptr;
}

/// A new record of the item: in the place of its outdated one, else at the end.
ItemStep& readStep(State& state, const DrawItem& item) {
  // Where the old record is, read before memoOf empties a memo of an older epoch.
  const DrawItemMemo& old = item.memo;
  std::size_t index = state.steps.size();
  if (old.stepOwner == &state && old.stepIndex < index && state.steps[old.stepIndex].item == &item &&
      state.steps[old.stepIndex].token == old.stepToken)
    index = old.stepIndex;
  DrawItemMemo& memo = memoOf(item);
  if (index == state.steps.size()) state.steps.emplace_back();
  ItemStep& step = state.steps[index];
  step = ItemStep{};
  step.item = &item;
  step.epoch = item.epoch;
  step.token = ++state.stepSerial;
  memo.stepOwner = &state;
  memo.stepToken = step.token;
  memo.stepIndex = index;
  const NodeFacts& facts = factsOf(state, item);
  step.skip = item.node->type == NodeType::slice || facts.activeMask || facts.hidden;
  step.text = item.node->type == NodeType::text;
  step.normalBlend = facts.normalBlend;
  step.paints = facts.paints;
  if (item.bounds) step.overhang = overhangInNodeUnits(item);
  return step;
}

/// Whether the item is drawn in full as fills and one stroke, all solid, of one outline
/// (and the stroke's own), with nothing else: no effects, blurs or other blending.
void readSimple(State& state, ItemStep& step, const DrawItem& item) {
  step.simple = 0;
  const Node& node = *item.node;
  switch (node.type) {
    case NodeType::text:
    case NodeType::image:
    case NodeType::group:
    case NodeType::slice:
      return;
    default:
      break;
  }
  const NodeFacts& facts = factsOf(state, item);
  if (!facts.normalBlend || facts.backgroundBlur > 0 || facts.layerBlur > 0 || !facts.firstShadow.isUndefined() ||
      facts.innerShadows)
    return;
  const List& fills = node.get(Field::fills).asList();
  for (std::size_t i = 0; i < facts.fillColours.size(); ++i) {
    if (!facts.fillColours[i]) {
      if (i < fills.size() && visibleRecord(fills[i])) return;  // a paint other than a colour
      continue;
    }
    if (step.hasFill || parsed(*facts.fillColours[i], step.fill) != 1) return;
    step.hasFill = true;
  }
  if (facts.strokes.size() > 1) return;
  step.shape = itemShape(facts);
  if (!finiteShape(step.shape)) return;
  if (!facts.strokes.empty()) {
    const StrokeFacts& stroke = facts.strokes.front();
    if (!stroke.colour || !stroke.dash.empty() || stroke.sides || stroke.bands || !stroke.marks.empty() ||
        stroke.cap != LineCap::butt || !(stroke.miterLimit > 0) || !std::isfinite(stroke.miterLimit))
      return;
    if (parsed(*stroke.colour, step.stroke) != 1) return;
    if (stroke.inset != 0) {
      step.strokeShape = outlineShape(state, node, stroke.inset, step.keepStroke);
      if (!finiteShape(step.strokeShape)) return;
    }
    step.hasStroke = true;
    step.weight = stroke.weight;
    step.join = stroke.join;
    step.miterLimit = stroke.miterLimit;
  }
  step.rule = facts.rule;
  step.keep = memoOf(item).facts;
  step.simple = 1;
}

/// Fills the item's bounds on screen, at least SMALL_BOX_MIN_PX a side, as fillScreenBox does.
bool paintBox(State& state, PaintStepSurface& direct, const DrawItem& item, const css::Rgba& colour) {
  const Frame& f = state.frame;
  const Rectangle& b = *item.bounds;
  PaintStep box;
  box.shape = {StepShape::Kind::rect, (b.x - f.x) * f.zoom, (b.y - f.y) * f.zoom,
               std::max(b.width * f.zoom, SMALL_BOX_MIN_PX), std::max(b.height * f.zoom, SMALL_BOX_MIN_PX), nullptr};
  box.fill = &colour;
  useTransform(state, screenMatrix(f));
  useAlpha(state, 1);
  useComposite(state, CompositeOperation::sourceOver);
  return direct.paintStep(box);
}

/// The fast paths of tryFastPaths through the record: plain boxes as paint steps, the rest
/// (greeking, colours only the canvas calls take) through tryFastPaths itself.
bool fastPaths(State& state, PaintStepSurface& direct, ItemStep& step, const DrawItem& item) {
  if (!item.world || !item.bounds) return false;
  const Matrix& w = *item.world;
  if (w.b != 0 || w.c != 0 || item.opacity != 1 || !step.normalBlend) return false;
  if (step.text) return tryFastPaths(state, item);
  const css::Rgba* colour = nullptr;
  if (isSmallOnScreen(state, item)) {
    if (step.small < 0) {
      const std::string* text = smallItemColour(state, item);
      step.small = text ? parsed(*text, step.smallColour) : 0;
    }
    if (step.small == 0) return false;
    if (step.small == 1) colour = &step.smallColour;
  } else {
    if (step.plain < 0) {
      const std::string* text = plainBoxColour(state, item);
      step.plain = text ? parsed(*text, step.plainColour) : 0;
    }
    if (step.plain == 0) return false;
    if (step.plain == 1) colour = &step.plainColour;
  }
  if (!colour || !paintBox(state, direct, item, *colour)) return tryFastPaths(state, item);
  ++state.stats.blocks;
  return true;
}

/// drawItemInFull for a simple item in an upright transform without scaling of its own
/// (|a| = |d|), drawn in screen space; false when the item needs drawItemInFull.
bool drawSimple(State& state, PaintStepSurface& direct, ItemStep& step, const DrawItem& item) {
  if (!item.world) return false;
  const Matrix& w = *item.world;
  if (w.b != 0 || w.c != 0 || std::abs(w.a) != std::abs(w.d) || !finite(w.a, w.d, w.e, w.f)) return false;
  // Small items are drawn as their box, and partial opacity over several paints in a layer.
  if (isSmallOnScreen(state, item) || (item.opacity < 1 && step.paints > 1)) return false;
  if (step.simple < 0) readSimple(state, step, item);
  if (step.simple != 1) return false;
  const Frame& f = state.frame;
  PaintStep paint;
  paint.sx = f.zoom * w.a;
  paint.tx = f.zoom * (w.e - f.x);
  paint.sy = f.zoom * w.d;
  paint.ty = f.zoom * (w.f - f.y);
  paint.shape = step.shape;
  paint.rule = step.rule;
  paint.fill = step.hasFill ? &step.fill : nullptr;
  if (step.hasStroke) {
    paint.stroke = &step.stroke;
    paint.strokeShape = step.strokeShape;
    paint.lineWidth = step.weight * f.zoom * std::abs(w.a);
    paint.join = step.join;
    paint.miterLimit = step.miterLimit;
    if (!(paint.lineWidth > 0) || !std::isfinite(paint.lineWidth)) return false;
  }
  useTransform(state, screenMatrix(f));
  useAlpha(state, item.opacity);
  useComposite(state, CompositeOperation::sourceOver);
  state.nodeAlpha = item.opacity;
  return direct.paintStep(paint);
}

/// Asks for the item a few positions on, and the record and geometry of a nearer one, so
/// that the loop finds them in the cache (measured: about 1 % of a full repaint).
void prefetchAhead(const State& state, std::size_t position) {
  const DrawItems& items = *state.frame.items;
  if (position + 4 < items.size()) {
    const char* item = reinterpret_cast<const char*>(items[position + 4]);
    for (int line = 0; line < 3; ++line) __builtin_prefetch(item + 64 * line);
  }
  if (position + 2 < items.size() && items[position + 2]) {
    const DrawItem& near = *items[position + 2];
    if (near.memo.stepIndex < state.steps.size()) {
      const char* record = reinterpret_cast<const char*>(&state.steps[near.memo.stepIndex]);
      for (int line = 0; line < 3; ++line) __builtin_prefetch(record + 64 * line);
    }
    __builtin_prefetch(near.world);
    __builtin_prefetch(near.bounds);
  }
}

}  // namespace

void prepareSteps(State& state, std::size_t count) {
  // Records hold nothing that depends on the view (what does is worked out per frame from
  // the live geometry), so only their number drops them.
  state.stepsLargestList = std::max(state.stepsLargestList, count);
  if (state.steps.size() > STEP_RECORDS_PER_ITEM * state.stepsLargestList + STEP_RECORDS_SPARE) {
    state.steps.clear();
    state.steps.shrink_to_fit();
    state.stepsLargestList = count;
  }
}

void drawItemWithStep(State& state, PaintStepSurface& direct, std::size_t position, const DrawItem& item) {
  prefetchAhead(state, position);
  ItemStep* current = currentRecord(state, item);
  ItemStep& step = current ? *current : readStep(state, item);
  if (step.skip || !(item.opacity > 0)) return;
  RenderStats& stats = state.stats;
  if (isCulled(state.frame, item, worldOverhang(item, step.overhang))) {
    ++stats.culled;
    return;
  }
  updateClipStack(state, item);
  ++stats.drawn;
  if (fastPaths(state, direct, step, item)) {
    ++stats.simplified;
    return;
  }
  if (!drawSimple(state, direct, step, item)) drawItemInFull(state, item);
}

}  // namespace kovra::renderer
