// Fast paths for upright, opaque, normally blended items, drawn in screen space without a
// transform of their own: greeked text, and plain boxes (tiny items, and unrounded
// rectangles with one solid fill and nothing else). The colours are memoised per item.

#include <algorithm>
#include <cmath>

#include "canvas2d-renderer-internal.hpp"
#include "kovra/canvas/node-path.hpp"
#include "kovra/document-model/paint.hpp"
#include "kovra/document-model/text.hpp"

namespace kovra::renderer {
namespace {

// Draws an item straight away as filled rectangles when it is simple enough, and otherwise returns
// false from tryFastPaths so that the caller can draw it another way. Text below the greeking size
// becomes bars, an item small on screen becomes one box in its first fill colour, and a larger one
// becomes a box if readPlainBoxColour accepts it. Both colours are kept in the item's memo, where
// a negative marker means not read yet. Positions are multiplied by the zoom here, while
// screenMatrix adds the dpr.
bool isPlainBoxType(NodeType type) noexcept {
  return type == NodeType::rectangle || type == NodeType::frame || type == NodeType::component;
}

std::optional<std::string> readPlainBoxColour(const Node& node) {
  if (!isPlainBoxType(node.type) || clampedCornerRadii(node) || hasVisibleEffects(node) || hasVisibleStroke(node))
    return std::nullopt;
  const Value* only = nullptr;
  for (const Value& paint : node.get(Field::fills).asList()) {
    if (!visibleRecord(paint)) continue;
    // A second visible paint rules the box out, whereas hidden paints are passed over and do not
    // count.
    if (only) return std::nullopt;
    only = &paint;
  }
  if (!only || (*only)["type"].asString() != "solid") return std::nullopt;
  return colourOf((*only)["color"], (*only)["opacity"].numberOr(1));
}

void fillScreenBox(State& state, const DrawItem& item, const std::string& colour) {
  const Frame& f = state.frame;
  const Rectangle& b = *item.bounds;
  double x = (b.x - f.x) * f.zoom, y = (b.y - f.y) * f.zoom;
  // The minimum keeps tiny boxes from fading away: 2 units at zoom 0.1 would be 0.2 px and is
  // drawn 0.75 px wide. The extra size goes right and down, as x and y stay put.
  double w = std::max(b.width * f.zoom, SMALL_BOX_MIN_PX), h = std::max(b.height * f.zoom, SMALL_BOX_MIN_PX);
  useTransform(state, screenMatrix(f));
  useAlpha(state, 1);
  useComposite(state, CompositeOperation::sourceOver);
  state.surface->setFillColour(colour);
  state.surface->fillRect(x, y, w, h);
}

void drawGreekBars(State& state, const DrawItem& item, const TextDrawing& drawing) {
  const Frame& f = state.frame;
  const Matrix& w = *item.world;
  useTransform(state, screenMatrix(f));
  useAlpha(state, 1);
  useComposite(state, CompositeOperation::sourceOver);
  for (const TextDrawBar& bar : drawing.bars) {
    // Leaving out w.b and w.c is right only because tryFastPaths has already turned away matrices
    // where either is not zero.
    double x = (w.a * bar.x + w.e - f.x) * f.zoom, y = (w.d * bar.y + w.f - f.y) * f.zoom;
    double width = w.a * bar.width * f.zoom, height = w.d * bar.height * f.zoom;
    // A mirrored matrix gives negative sizes, so the bar is turned round: x 50 with width -20
    // becomes x 30 with width 20.
    if (width < 0) x += width, width = -width;
    if (height < 0) y += height, height = -height;
    state.surface->setFillColour(textColourCss(bar.colour));
    state.surface->fillRect(x, y, width, height);
  }
}

}  // namespace

bool isSmallOnScreen(const State& state, const DrawItem& item) {
  if (!item.bounds) return false;
  double threshold = state.frame.options->detailThresholdPx;
  // Both sides must be under the threshold, so a long thin item does not count as small.
  return item.bounds->width * state.frame.zoom < threshold && item.bounds->height * state.frame.zoom < threshold;
}

const std::string* smallItemColour(State& state, const DrawItem& item) {
  DrawItemMemo& memo = memoOf(item);
  // The marker is 0 for no colour and 1 for a colour, so a node without one is not searched again
  // in the same epoch and fillsComputed rises once.
  if (memo.smallColour < 0) {
    ++state.stats.fillsComputed;
    std::optional<std::string> colour = firstFillColour(*item.node);
    memo.smallColour = colour ? 1 : 0;
    memo.firstColour = colour.value_or("");
  }
  return memo.smallColour == 1 ? &memo.firstColour : nullptr;
}

bool tryFastPaths(State& state, const DrawItem& item) {
  if (!item.world || !item.bounds) return false;
  const Matrix& w = *item.world;
  const Node& node = *item.node;
  // Mirroring and uneven scaling pass this test; rotation and skew do not. The opacity must be
  // exactly 1 because the boxes and bars are drawn at alpha 1.
  if (w.b != 0 || w.c != 0 || item.opacity != 1) return false;
  if (!factsOf(state, item).normalBlend) return false;
  const Frame& f = state.frame;
  if (node.type == NodeType::text) {
    double fontSize = node.get(Field::style)["fontSize"].numberOr(16);
    // Font size 16 at zoom 0.2 and scale 1 is 3.2 px, which is greeked when greekBelowPx is 4. The
    // negated comparison also sends a NaN size to the full drawing.
    if (!(fontSize * f.zoom * largestScale(w) < f.options->greekBelowPx)) return false;
    TextDrawOptions options{f.zoom * largestScale(w), f.options->greekBelowPx, false};
    drawGreekBars(state, item, safeTextDrawing(state.measure(), node, options));
    return true;
  }
  if (isSmallOnScreen(state, item)) {
    // Corners, strokes and effects are ignored at this size; only the lack of a fill colour sends
    // the item on to be drawn in full.
    const std::string* colour = smallItemColour(state, item);
    if (!colour) return false;
    fillScreenBox(state, item, *colour);
    ++state.stats.blocks;
    return true;
  }
  const std::string* colour = plainBoxColour(state, item);
  if (!colour) return false;
  fillScreenBox(state, item, *colour);
  ++state.stats.blocks;
  return true;
}

const std::string* plainBoxColour(State& state, const DrawItem& item) {
  DrawItemMemo& memo = memoOf(item);
  if (memo.plainBox < 0) {
    ++state.stats.fillsComputed;
    std::optional<std::string> colour = readPlainBoxColour(*item.node);
    memo.plainBox = colour ? 1 : 0;
    memo.plainColour = colour.value_or("");
  }
  // The pointer leads into the memo, so use it before the item's epoch moves on.
  return memo.plainBox == 1 ? &memo.plainColour : nullptr;
}

bool isCulled(const Frame& frame, const DrawItem& item, double reach) noexcept {
  // Without bounds or a finite reach there is nothing to test against, so the item is kept.
  if (!item.bounds || !std::isfinite(reach)) return false;
  Rectangle painted = expand(*item.bounds, reach);
  // An item is culled only when both tests fail, so one lying inside the area is kept even if the
  // intersection test alone says no.
  return !rectIntersects(painted, frame.area) && !rectContainsRect(frame.area, painted);
}

}  // namespace kovra::renderer
