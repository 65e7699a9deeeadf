// The renderer's life cycle and its frame loop: background, grids, the items in painting
// order through the clip stack, fast paths and full drawing, then structure outlines and
// statistics.

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "canvas2d-renderer-internal.hpp"
#include "kovra/document-model/paint.hpp"

namespace kovra {

using namespace renderer;

// Milliseconds from an arbitrary start, so only differences mean anything. The steady clock cannot
// jump backwards within a frame.
double Canvas2DRenderer::State::now() const {
  if (options.clock) return options.clock();
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

Canvas2DRenderer::Canvas2DRenderer(std::shared_ptr<DrawingSurface> surface, RendererOptions options)
    : state_(std::make_unique<State>()) {
  // Checked before the measure below dereferences the surface.
  if (!surface) throw std::runtime_error("Could not acquire a 2D rendering context");
  state_->surface = std::move(surface);
  state_->options = std::move(options);
  state_->surfaceMeasure = std::make_unique<ContextMeasure>(*state_->surface);
  // Reads the shaper from the state, because `options` has been moved from by now.
  state_->fonts = std::make_unique<FontAvailability>(state_->options.textShaper);
}

Canvas2DRenderer::~Canvas2DRenderer() = default;

// A ratio that is zero, negative or not finite counts as 1. Sizes are rounded to whole pixels and
// kept from 1 to 1,000,000: 800.4 at ratio 1.5 gives 1201, while 0 and infinity give 1.
void Canvas2DRenderer::resize(double width, double height, double dpr) {
  if (!(dpr > 0) || !std::isfinite(dpr)) dpr = 1;
  auto pixels = [&](double v) {
    double p = std::round(v * dpr);
    return std::isfinite(p) ? static_cast<int>(std::clamp(p, 1.0, 1e6)) : 1;
  };
  state_->surface->resize(pixels(width), pixels(height));
  state_->dpr = dpr;
  state_->gradients.clear();
  state_->steps.clear();
  state_->stepsLargestList = 0;
  // Otherwise useTransform, useAlpha and useComposite could skip a call because of a value the
  // surface held before it was resized.
  state_->forgetSurfaceState();
}

// Copy compositing replaces the old pixels, transparent ones included, and the identity transform
// places the image at the device pixel origin. The save and restore keep the state remembered by
// the use functions true.
void Canvas2DRenderer::present(const ImageSource& source) {
  DrawingSurface& s = *state_->surface;
  s.save();
  s.setTransform(IDENTITY);
  s.setGlobalAlpha(1);
  s.setCompositeOperation(CompositeOperation::copy);
  s.drawImage(source, 0, 0);
  s.restore();
}

DrawingSurface& Canvas2DRenderer::element() noexcept { return *state_->surface; }
const std::shared_ptr<DrawingSurface>& Canvas2DRenderer::surface() const noexcept { return state_->surface; }
Canvas2DRenderer::Size Canvas2DRenderer::size() const noexcept {
  return {state_->surface->width(), state_->surface->height(), state_->dpr};
}
RenderStats& Canvas2DRenderer::stats() noexcept { return state_->stats; }

// Cached layouts and outlines were made with the fonts known then, so they go together with the
// answers about which fonts are available.
void Canvas2DRenderer::invalidateTextLayout() {
  state_->texts.clear();
  state_->textOutlines.clear();
  state_->fonts->resetFontAvailability();
}

// Text caches stay; destroy clears those as well.
void Canvas2DRenderer::releaseDrawingCaches() {
  state_->gradients.clear();
  // Items' memos may still name a dropped record. currentRecord turns them down, as the index is
  // past the end or the token differs; stepSerial must therefore not restart here.
  state_->steps = {};
  state_->stepsLargestList = 0;
  state_->paths.clear();
  releaseRasterCaches();
}

void Canvas2DRenderer::releaseRasterCaches() {
  state_->adjustedImages.clear();
  state_->previews.clear();
  state_->scratch.reset();
  state_->blur.reset();
}

// The surface stays owned and reachable through element(); only render stops doing anything.
void Canvas2DRenderer::destroy() {
  releaseDrawingCaches();
  state_->texts.clear();
  state_->textOutlines.clear();
  state_->destroyed = true;
}

// The frame keeps pointers to `items` and `options`, so both must stay alive and unchanged during
// the call.
void Canvas2DRenderer::render(const DrawItems& items, const Viewport& viewport, const RenderOptions& options) {
  State& state = *state_;
  if (state.destroyed) return;
  const double started = state.now();
  DrawingSurface& s = *state.surface;
  Frame& frame = state.frame;
  frame = Frame{};
  frame.options = &options;
  frame.items = &items;
  frame.x = viewport.x();
  frame.y = viewport.y();
  // Zoom is a divisor below, so zero, negative and NaN values become 1.
  frame.zoom = viewport.zoom() > 0 ? viewport.zoom() : 1;
  frame.dpr = state.dpr;
  // Device pixels per world unit: ratio 2 at zoom 1.5 gives 3.
  frame.k = frame.dpr * frame.zoom;
  frame.outlineView = options.outlines.has_value();
  RenderStats& stats = state.stats;
  // Only the counts per frame restart; the frame number and the timings run on.
  stats.drawn = stats.culled = stats.simplified = stats.blocks = stats.fillsComputed = 0;

  // The surface is open to callers through element(), so nothing remembered from the last frame
  // can be relied on.
  state.forgetSurfaceState();
  state.appliedClips.clear();
  s.save();
  s.setTransform(screenMatrix(frame));
  s.setGlobalAlpha(1);
  s.setCompositeOperation(CompositeOperation::sourceOver);
  // The surface's size is in device pixels, while the screen transform counts in units of dpr
  // pixels: 1600 at ratio 2 is 800 wide.
  const double screenWidth = s.width() / frame.dpr, screenHeight = s.height() / frame.dpr;

  // Everything outside this world rectangle is culled: the partial clip, else the surface.
  Rectangle area{frame.x, frame.y, screenWidth / frame.zoom, screenHeight / frame.zoom};
  bool partial = options.clip.has_value();
  if (partial) {
    Rectangle snapped = snapRectToDevicePixels(*options.clip, viewport);
    // Edges are rounded to whole device pixels so that the clip cuts no pixel in part. With
    // frame.x 10, snapped.x 20 and k 3, left is 30, which is 15 in screen units at ratio 2.
    double left = std::round((snapped.x - frame.x) * frame.k), top = std::round((snapped.y - frame.y) * frame.k);
    double right = std::round((snapped.x + snapped.width - frame.x) * frame.k);
    double bottom = std::round((snapped.y + snapped.height - frame.y) * frame.k);
    // A second save, only for a partial repaint; the matching restore near the end has the same
    // condition.
    s.save();
    s.beginPath();
    s.rect(left / frame.dpr, top / frame.dpr, (right - left) / frame.dpr, (bottom - top) / frame.dpr);
    s.clip();
    // Worked back from the rounded edges, so culling uses the same rectangle as the clip.
    area = Rectangle{frame.x + left / frame.k, frame.y + top / frame.k, (right - left) / frame.k,
                     (bottom - top) / frame.k};
  }

  if (state.options.alpha) {
    // Cleared first, as a translucent background would otherwise let the previous frame show
    // through.
    s.clearRect(0, 0, screenWidth, screenHeight);
    s.setFillColour(options.background);
  } else {
    s.setFillColour(opaqueCanvasBackground(options.background));
  }
  s.fillRect(0, 0, screenWidth, screenHeight);
  drawGrids(state);

  frame.area = area;
  // Simple items go to a surface that draws paint steps as one call each.
  auto* direct = frame.outlineView ? nullptr : dynamic_cast<PaintStepSurface*>(&s);
  // Called before the loop because it may drop all records, and drawItemWithStep holds a reference
  // to one while it draws.
  if (direct) prepareSteps(state, items.size());
  for (std::size_t position = 0; position < items.size(); ++position) {
    const DrawItem* item = items[position];
    if (!item || !item->node) continue;
    if (direct) {
      drawItemWithStep(state, *direct, position, *item);
      continue;
    }
    const Node& node = *item->node;
    if (node.type == NodeType::slice) continue;
    // The outline view skips this test, so hidden and fully transparent items appear there too.
    if (!frame.outlineView) {
      const NodeFacts& facts = factsOf(state, *item);
      if (facts.activeMask || facts.hidden || !(item->opacity > 0)) continue;
    }
    // An item without bounds cannot be tested and is drawn.
    if (item->bounds && isCulled(frame, *item, overhangOf(*item))) {
      ++stats.culled;
      continue;
    }
    // After culling, so skipped items cause no clip changes, and before drawing of either kind,
    // which relies on the item's clips being in force.
    updateClipStack(state, *item);
    ++stats.drawn;
    if (!frame.outlineView && tryFastPaths(state, *item)) {
      ++stats.simplified;
      continue;
    }
    if (frame.outlineView)
      drawOutlineView(state, *item);
    else
      drawItemInFull(state, *item);
  }

  // The items' clips must be undone before the restores below, which belong to the saves made at
  // the start of the frame. The state is then set directly, not through the remembered values.
  unwindClips(state);
  s.setTransform(screenMatrix(frame));
  s.setGlobalAlpha(1);
  s.setCompositeOperation(CompositeOperation::sourceOver);
  state.forgetSurfaceState();
  drawStructureOutlines(state);
  if (partial) s.restore();
  s.restore();
  // From here itemForId no longer searches the list, which the caller may free after the call.
  frame.items = nullptr;
  frame.lookup.clear();

  // Runs before the frame number goes up, so that the number still matches the one stamped on
  // texts used in this frame.
  if (stats.frames % TEXT_CACHE_IDLE_FRAMES == TEXT_CACHE_IDLE_FRAMES - 1) dropIdleTexts(state);
  stats.lastFrameMs = state.now() - started;
  ++stats.frames;
  stats.recentFrameMs.push_back(stats.lastFrameMs);
  // The average covers the last 60 frames at most; the 61st time pushes out the oldest.
  if (stats.recentFrameMs.size() > 60) stats.recentFrameMs.erase(stats.recentFrameMs.begin());
  double sum = 0;
  for (double ms : stats.recentFrameMs) sum += ms;
  stats.avgFrameMs = sum / static_cast<double>(stats.recentFrameMs.size());
}

}  // namespace kovra

namespace kovra::renderer {

// The caller's own lookup takes precedence. Otherwise the index over the frame's items is built at
// the first request, so a frame that asks for none does not pay for it.
const DrawItem* itemForId(State& state, std::string_view id) {
  Frame& frame = state.frame;
  if (frame.options && frame.options->itemFor) return frame.options->itemFor(id);
  if (!frame.items) return nullptr;
  if (!frame.lookupBuilt) {
    frame.lookup.reserve(frame.items->size());
    for (const DrawItem* item : *frame.items)
      if (item) frame.lookup.emplace(item->id, item);
    frame.lookupBuilt = true;
  }
  auto found = frame.lookup.find(id);
  return found == frame.lookup.end() ? nullptr : found->second;
}

// Code that changes the surface's transform directly must call forgetSurfaceState afterwards, or a
// later call with the remembered matrix is skipped and the wrong transform stays. The same holds
// for useAlpha and useComposite.
void useTransform(State& state, const Matrix& m) {
  const std::optional<Matrix>& last = state.lastTransform;
  if (last && last->a == m.a && last->b == m.b && last->c == m.c && last->d == m.d && last->e == m.e &&
      last->f == m.f)
    return;
  state.surface->setTransform(m);
  state.lastTransform = m;
}

void useAlpha(State& state, double alpha) {
  if (state.lastAlpha && *state.lastAlpha == alpha) return;
  state.surface->setGlobalAlpha(alpha);
  state.lastAlpha = alpha;
}

void useComposite(State& state, CompositeOperation operation) {
  if (state.lastComposite && *state.lastComposite == operation) return;
  state.surface->setCompositeOperation(operation);
  state.lastComposite = operation;
}

}  // namespace kovra::renderer
