// Effects: drop and inner shadows, layer and background blurs (the surface's filter where it
// has one, the soft blur otherwise, on reduced copies for large radii), the own layer of
// nodes whose paints must not show through each other, and how far paint overhangs a box.

#include <algorithm>
#include <cmath>
#include <limits>

#include "canvas2d-renderer-internal.hpp"
#include "kovra/canvas/soft-blur.hpp"
#include "kovra/document-model/paint.hpp"

namespace kovra {
namespace {

// The first visible effect of the type with a positive radius wins and later ones are ignored. One
// with radius 0 is passed over, so it does not hide a usable effect after it.
double firstBlurRadius(const Node& node, std::string_view type) {
  for (const Value& effect : node.get(Field::effects).asList()) {
    if (!renderer::visibleRecord(effect) || effect["type"].asString() != type) continue;
    double radius = renderer::finiteNumber(effect["radius"], 0);
    if (radius > 0) return radius;
  }
  return 0;
}

}  // namespace

double layerBlurOf(const Node& node) { return firstBlurRadius(node, "layer-blur"); }
double backgroundBlurOf(const Node& node) { return firstBlurRadius(node, "background-blur"); }

// Two opaque paints each drawn at opacity 0.5 would cover 75% together and let the lower one show
// through the upper. Drawing them opaque on a layer and fading that once avoids this; a single
// paint needs no layer for opacity.
bool needsOwnLayer(const Node& node, double opacity) {
  if (layerBlurOf(node) > 0) return true;
  return opacity < 1 && renderer::visiblePaintCount(node) > 1;
}

// The result is kept in the item's memo, so strokes and effects are walked once until the memo is
// renewed. Infinity means no bound is known; updateClipStack then keeps the item's whole clip
// chain.
double renderer::overhangInNodeUnits(const DrawItem& item) {
  DrawItemMemo& memo = renderer::memoOf(item);
  if (memo.overhangKnown) return memo.overhang;
  double reach = 0;
  const Node* node = item.node;
  if (!node) {
    reach = 0;
  } else if (node->type == NodeType::text || backgroundBlurOf(*node) > 0) {
    reach = std::numeric_limits<double>::infinity();
  } else {
    for (const Value& stroke : node->get(Field::strokes).asList()) {
      if (!renderer::visibleRecord(stroke) || !renderer::visibleRecord(stroke["paint"])) continue;
      // The whole weight counts, wherever the stroke lies relative to the edge; a missing weight
      // counts as 1.
      double weight = std::max(0.0, stroke["weight"].numberOr(1));
      // Side weights replace the uniform weight, and the widest side decides: 1, 0, 4 and 0 give
      // 4.
      if (hasIndividualStrokes(stroke)) {
        weight = 0;
        for (std::string_view side : {"top", "right", "bottom", "left"})
          weight = std::max(weight, sideWeight(stroke, side));
      }
      reach = std::max(reach, weight);
    }
    for (const Value& effect : node->get(Field::effects).asList()) {
      if (!renderer::visibleRecord(effect)) continue;
      std::string_view type = effect["type"].asString();
      if (type == "layer-blur") {
        reach = std::max(reach, 2 * std::max(0.0, effect["radius"].numberOr(0)));
      } else if (type == "drop-shadow") {
        const Value& offset = effect["offset"];
        // |x| + |y| is never less than the offset's length, so the bound holds in every direction.
        // Offset (3, 4), blur 10 and spread 2 give 3 + 4 + 20 + 2 = 29.
        reach = std::max(reach, std::abs(offset["x"].numberOr(0)) + std::abs(offset["y"].numberOr(0)) +
                                    2 * std::max(0.0, effect["blur"].numberOr(0)) + effect["spread"].numberOr(0));
      }
    }
  }
  memo.overhang = std::isfinite(reach) || std::isinf(reach) ? reach : 0;
  memo.overhangKnown = true;
  return memo.overhang;
}

// The node's reach is kept per epoch, the scale is taken from the live world matrix: an
// ancestor's transform moves the world record in place without a new epoch.
double renderer::worldOverhang(const DrawItem& item, double nodeUnits) noexcept {
  // Zero and infinity mean the same at any scale, and returning them early avoids the NaN of zero
  // times infinity.
  if (nodeUnits <= 0 || std::isinf(nodeUnits) || !item.world) return nodeUnits;
  double reach = nodeUnits * renderer::largestScale(*item.world);
  return std::isfinite(reach) ? reach : std::numeric_limits<double>::infinity();
}

double overhangOf(const DrawItem& item) { return renderer::worldOverhang(item, renderer::overhangInNodeUnits(item)); }

}  // namespace kovra

namespace kovra::renderer {
namespace {

std::string shadowColour(const Value& effect) { return colourOf(effect["color"], effect["opacity"].numberOr(1)); }

// The clear-and-copy region of an item on the surface, grown by the margin in device pixels.
PixelRect itemRegion(const State& state, const DrawItem& item, double margin) {
  if (!item.bounds) return {};
  return devicePixels(state.frame, *item.bounds, margin, state.surface->width(), state.surface->height());
}

// Source and target use the same rectangle, so both must share device coordinates, and the
// target's transform must be the identity.
void copyRegion(DrawingSurface& target, const ImageSource& source, const PixelRect& r) {
  target.drawImage(source, r.x, r.y, r.width, r.height, r.x, r.y, r.width, r.height);
}

// The soft blur: the region reduced by f, blurred in software, drawn back scaled up.
void softBlurRegion(State& state, DrawingSurface& target, DrawingSurface& source, const PixelRect& r,
                    double sigma) {
  // Above sigma 4 the copy shrinks so that the blur left to do stays at 4, until f stops at 16:
  // sigma 20 gives f = 5 and a blur of 4, sigma 100 gives f = 16 and a blur of 6.25.
  const double f = sigma > 4 ? std::min(16.0, sigma / 4) : 1;
  const int w = std::max(1, static_cast<int>(std::ceil(r.width / f)));
  const int h = std::max(1, static_cast<int>(std::ceil(r.height / f)));
  DrawingSurface* work = workSurface(state, state.blur, w, h, false);
  if (!work || !work->canReadPixels()) {
    copyRegion(target, source, r);
    return;
  }
  work->save();
  work->setTransform(IDENTITY);
  // The work surface is reused and may be larger than w × h, so old pixels are cleared and only
  // this corner is used.
  work->clearRect(0, 0, w, h);
  work->setImageSmoothing(true, true);
  work->drawImage(source, r.x, r.y, r.width, r.height, 0, 0, w, h);
  work->restore();
  RgbaPixels pixels = work->getImageData(0, 0, w, h);
  blurRGBA(pixels.data, pixels.width, pixels.height, sigma / f);
  work->putImageData(pixels, 0, 0);
  target.setImageSmoothing(true);
  target.drawImage(*work, 0, 0, w, h, r.x, r.y, w * f, h * f);
}

}  // namespace

// The slot owns the surface and keeps it for later calls, so callers must clear what they use.
// Without `exact` it only grows, each side by itself: a 100 × 50 surface asked for 80 × 60 becomes
// 100 × 60. Null comes back when no surface could be created.
DrawingSurface* workSurface(State& state, std::unique_ptr<DrawingSurface>& slot, int width, int height, bool exact) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  if (!slot) {
    slot = state.surface->createSurface(width, height);
    return slot.get();
  }
  bool fits = exact ? slot->width() == width && slot->height() == height
                    : slot->width() >= width && slot->height() >= height;
  if (!fits) slot->resize(exact ? width : std::max(width, slot->width()), exact ? height : std::max(height, slot->height()));
  return slot.get();
}

// Expects the identity transform on the target; the target's alpha, composite operation and clip
// apply to the result. When blurring is impossible the region is copied sharp, so its content
// still appears.
void drawBlurredRegion(State& state, DrawingSurface& target, DrawingSurface& source, const PixelRect& r,
                       double sigma) {
  if (r.empty()) return;
  if (!(sigma > 0)) {
    copyRegion(target, source, r);
    return;
  }
  sigma = std::min(sigma, maxDeviceSigma(target));
  if (!target.canBlur()) {
    if (!source.canReadPixels()) {
      copyRegion(target, source, r);
      return;
    }
    softBlurRegion(state, target, source, r, sigma);
    return;
  }
  if (sigma > 12) {
    // Large radii blur a copy reduced by f, with a pixel of margin on every side.
    const double f = std::min(16.0, sigma / 10);
    // The two extra pixels are the margin: the source is drawn at (1, 1), and the copy back starts
    // at r.x - f because one reduced pixel spans f device pixels. Sigma 30 gives f = 3 and a
    // filter of 10.
    const int w = static_cast<int>(std::ceil(r.width / f)) + 2, h = static_cast<int>(std::ceil(r.height / f)) + 2;
    DrawingSurface* work = workSurface(state, state.blur, w, h, false);
    if (!work) {
      copyRegion(target, source, r);
      return;
    }
    work->save();
    work->setTransform(IDENTITY);
    work->clearRect(0, 0, w, h);
    work->setBlurFilter(sigma / f);
    work->drawImage(source, r.x, r.y, r.width, r.height, 1, 1, r.width / f, r.height / f);
    work->setBlurFilter(0);
    work->restore();
    target.setImageSmoothing(true);
    target.drawImage(*work, 0, 0, w, h, r.x - f, r.y - f, w * f, h * f);
    return;
  }
  target.setBlurFilter(sigma);
  copyRegion(target, source, r);
  // Switched off again so that later drawing on the target is not blurred.
  target.setBlurFilter(0);
}

void setDropShadow(DrawingSurface& s, const Frame& frame, const Matrix& world, const Value& effect) {
  const Matrix m = deviceMatrix(frame, world);
  const double ox = finiteNumber(effect["offset"]["x"], 0), oy = finiteNumber(effect["offset"]["y"], 0);
  const double blur = std::clamp(finiteNumber(effect["blur"], 0) * lengthScale(m), 0.0, 2 * maxDeviceSigma(s));
  // The offset is a direction, so only the matrix's linear part applies and its translation is
  // left out: at scale 2, (3, 4) becomes (6, 8).
  s.setShadow(shadowColour(effect), blur, std::clamp(m.a * ox + m.c * oy, -MAX_DEVICE_OFFSET, MAX_DEVICE_OFFSET),
              std::clamp(m.b * ox + m.d * oy, -MAX_DEVICE_OFFSET, MAX_DEVICE_OFFSET));
}

// Fills a large rectangle with the outline cut out of it, clipped to the outline, so that the
// shadow of the surrounding area falls inwards. Sizes are in node units, so `s` must already carry
// the item's transform.
void drawInnerShadows(State& state, DrawingSurface& s, const DrawItem& item) {
  if (!factsOf(state, item).innerShadows) return;
  const Node& node = *item.node;
  const double w = node.number(Field::width), h = node.number(Field::height);
  const FillRule rule = factsOf(state, item).rule;
  for (const Value& effect : node.get(Field::effects).asList()) {
    if (!visibleRecord(effect) || effect["type"].asString() != "inner-shadow") continue;
    const double ox = finiteNumber(effect["offset"]["x"], 0), oy = finiteNumber(effect["offset"]["y"], 0);
    const double blur = std::max(0.0, finiteNumber(effect["blur"], 0)), spread = finiteNumber(effect["spread"], 0);
    // Keeps the rectangle's outer edge too far away for its own shadow edge to show. A 100 × 50
    // node with offset (0, 4), blur 10 and no spread gets 100 + 28 + 100 = 228.
    const double reach = std::max(w, h) + 2 * (std::abs(ox) + std::abs(oy) + blur + spread) + 100;
    s.save();
    s.beginPath();
    traceItemOutline(state, s, item);
    s.clip(rule);
    s.beginPath();
    s.rect(-reach, -reach, w + 2 * reach, h + 2 * reach);
    traceOutline(state, s, node, spread);
    // Opaque, because a fill's alpha would also weaken its shadow.
    s.setFillColour("#000000");
    setDropShadow(s, state.frame, *item.world, effect);
    // Even-odd leaves the outline as a hole whichever way its path winds.
    s.fill(FillRule::evenOdd);
    s.clearShadow();
    s.restore();
  }
}

// Blurs what is already on the surface, so it must run before the node's own paint.
void drawBackgroundBlur(State& state, const DrawItem& item) {
  const double radius = factsOf(state, item).backgroundBlur;
  DrawingSurface& target = *state.surface;
  if (!(radius > 0) || !target.canBlur() || !item.world) return;
  const double sigma = blurSigma(radius) * state.frame.zoom * state.frame.dpr;
  PixelRect region = itemRegion(state, item, BACKGROUND_BLUR_MARGIN_PX + std::ceil(3 * sigma));
  if (region.empty()) return;
  DrawingSurface* scratch = nullptr;
  // Up to sigma 12 drawBlurredRegion draws straight from source to target, so the backdrop needs
  // its own copy. Above that it goes through the reduced work surface, and the target can be its
  // own source. The two thresholds must agree.
  if (!(sigma > 12)) {
    scratch = workSurface(state, state.scratch, target.width(), target.height(), true);
    if (!scratch) return;
    scratch->save();
    scratch->setTransform(IDENTITY);
    scratch->setGlobalAlpha(1);
    scratch->setCompositeOperation(CompositeOperation::sourceOver);
    scratch->clearRect(region.x, region.y, region.width, region.height);
    copyRegion(*scratch, target, region);
    scratch->restore();
  }
  target.save();
  target.setTransform(deviceMatrix(state.frame, *item.world));
  target.setGlobalAlpha(1);
  target.setCompositeOperation(CompositeOperation::sourceOver);
  target.beginPath();
  traceItemOutline(state, target, item);
  target.clip(factsOf(state, item).rule);
  // The clip keeps the shape it was given under the item's transform; the copy itself works in
  // device pixels.
  target.setTransform(IDENTITY);
  drawBlurredRegion(state, target, scratch ? *scratch : target, region, sigma);
  target.restore();
  // The calls above bypass useTransform, useAlpha and useComposite, so what those remember about
  // the surface no longer holds.
  state.forgetSurfaceState();
}

namespace {

// The node drawn on the scratch surface at full opacity, then copied at the item's opacity
// (blurred when it has a layer blur).
bool drawInOwnLayer(State& state, const DrawItem& item) {
  // Returns false only when there is no scratch surface, before the target is touched, so the
  // caller can still draw directly. An empty region counts as done.
  DrawingSurface& target = *state.surface;
  const double sigma = blurSigma(factsOf(state, item).layerBlur);
  const double deviceSigma = sigma * state.frame.zoom * state.frame.dpr;
  // The margin also takes in what the node paints beyond its box (a drop shadow offset
  // further than the margin would otherwise be cut off at the layer's edge).
  const double reach = overhangOf(item) * state.frame.k;
  // An unbounded reach, as for text, falls back to the fixed margin.
  const double margin = std::max(LAYER_MARGIN_PX, std::isfinite(reach) ? std::ceil(reach) : 0.0);
  PixelRect region = itemRegion(state, item, margin + std::ceil(3 * deviceSigma));
  if (region.empty()) return true;
  DrawingSurface* scratch = workSurface(state, state.scratch, target.width(), target.height(), true);
  if (!scratch) return false;
  scratch->save();
  scratch->setTransform(IDENTITY);
  scratch->setGlobalAlpha(1);
  scratch->setCompositeOperation(CompositeOperation::sourceOver);
  scratch->clearRect(region.x, region.y, region.width, region.height);
  scratch->setTransform(deviceMatrix(state.frame, *item.world));
  // Opacity is applied once, in the copy to the target; using it here too would fade the node
  // twice.
  state.nodeAlpha = 1;
  drawNode(state, *scratch, item);
  scratch->restore();
  target.save();
  target.setTransform(IDENTITY);
  target.setGlobalAlpha(item.opacity);
  target.setCompositeOperation(factsOf(state, item).composite);
  drawBlurredRegion(state, target, *scratch, region, deviceSigma);
  target.restore();
  state.forgetSurfaceState();
  return true;
}

}  // namespace

// Tries the cheapest way first: a plain block for a tiny item, then an own layer, then direct
// drawing. `item.node` must be set, since it is read unchecked. A small item without a single
// block colour is drawn in full.
void drawItemInFull(State& state, const DrawItem& item) {
  if (!item.world) return;
  const Node& node = *item.node;
  const Matrix device = deviceMatrix(state.frame, *item.world);
  const NodeFacts& facts = factsOf(state, item);
  const CompositeOperation composite = facts.composite;
  if (isSmallOnScreen(state, item)) {
    if (const std::string* colour = smallItemColour(state, item)) {
      useTransform(state, device);
      useAlpha(state, item.opacity);
      useComposite(state, composite);
      state.surface->setFillColour(*colour);
      state.surface->fillRect(0, 0, node.number(Field::width), node.number(Field::height));
      ++state.stats.blocks;
      return;
    }
  }
  drawBackgroundBlur(state, item);
  // needsOwnLayer from the memoised counts.
  const bool ownLayer = facts.layerBlur > 0 || (item.opacity < 1 && facts.paints > 1);
  if (ownLayer && drawInOwnLayer(state, item)) return;
  useTransform(state, device);
  useAlpha(state, item.opacity);
  useComposite(state, composite);
  state.nodeAlpha = item.opacity;
  drawNode(state, *state.surface, item);
}

}  // namespace kovra::renderer
