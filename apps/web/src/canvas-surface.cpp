/*
 * Keeps a scene surface and an overlay surface in step with a document, its viewport and the host
 * element. Changes, host resizes and callers' requests join one scheduled refresh; onRefresh
 * measures the host first if needed, then draws the scene with the overlay, or the overlay alone.
 * The shared State holds all of this, and refresh and timer callbacks refer to it weakly, so they
 * do nothing once the canvas is gone. Suspensions are counted: while one is open, drawing is only
 * noted as wanted, and the last to end asks for a single frame.
 */
#include "canvas-surface.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace kovra {

namespace {

/// Device pixels of a surface side: as the renderer sizes its own surface.
int devicePixels(double cssPixels, double dpr) {
  double pixels = std::round(cssPixels * dpr);
  // Finiteness is tested before the cast, which is undefined for NaN and infinity. A side of 0
  // still gives 1 pixel; 100.4 at a ratio of 1.5 gives 151.
  return std::isfinite(pixels) ? static_cast<int>(std::clamp(pixels, 1.0, 1e6)) : 1;
}

double finiteOr(double value, double fallback) { return std::isfinite(value) ? value : fallback; }

/// A CSS family name compared as the platform does: without quotes, surrounding spaces or case.
std::string familyKey(std::string_view name) {
  std::string key;
  for (char c : name) {
    if (c == '"' || c == '\'') continue;
    // Only ASCII letters are folded; the bytes of other characters pass through unchanged.
    key += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  std::size_t first = key.find_first_not_of(' ');
  // A name of nothing but quotes and spaces gives an empty key, which namesAny skips so that it
  // matches nothing.
  if (first == std::string::npos) return {};
  return key.substr(first, key.find_last_not_of(' ') - first + 1);
}

/// Every family a font-family value names (a CSS list counts each entry).
bool namesAny(std::string_view value, const std::vector<std::string>& keys) {
  while (true) {
    std::size_t comma = value.find(',');
    // Without a comma, find gives npos and substr takes the whole rest, so the last entry is
    // tested before the loop ends.
    std::string key = familyKey(value.substr(0, comma));
    if (!key.empty() && std::find(keys.begin(), keys.end(), key) != keys.end()) return true;
    if (comma == std::string_view::npos) return false;
    value.remove_prefix(comma + 1);
  }
}

/// Calls a cancel function at most once.
void cancelOnce(std::function<void()>& cancel) {
  if (!cancel) return;
  // The member is emptied before the call, so a cancel that leads back here finds nothing to do,
  // and the local copy keeps the function alive while it runs.
  std::function<void()> call = std::move(cancel);
  cancel = nullptr;
  call();
}

}  // namespace

bool documentUsesFontFamily(const KovraDocument& document, const std::vector<std::string>& families) {
  std::vector<std::string> keys;
  for (const std::string& family : families) keys.push_back(familyKey(family));
  bool used = false;
  document.forEachNode([&](const Node& node) {
    // The walk is not stopped early; once a match is found the remaining visits return at once.
    if (used || node.type != NodeType::text) return;
    // A text node without a family counts as Inter.
    used = namesAny(node.get(Field::style)["fontFamily"].stringOr("Inter"), keys);
    const Value& runs = node.get(Field::runs);
    for (std::size_t i = 0; !used && runs.isList() && i < runs.size(); ++i) {
      const Value& family = runs[i]["style"]["fontFamily"];
      // A run without its own family adds nothing, because the node's style was tested above.
      used = family.isString() && namesAny(family.asString(), keys);
    }
  });
  return used;
}

// Holds the document, scene and viewport by reference, so they must outlive it. It has to be owned
// by a shared_ptr before the first schedule(), since weak_from_this() gives an empty pointer until
// then; that is why subscribing and the first resize() are left to the CanvasSurface constructor.
struct CanvasSurface::State : std::enable_shared_from_this<State> {
  KovraDocument& document;
  SceneGraph& scene;
  Viewport& viewport;
  std::shared_ptr<DrawingSurface> overlay;
  // Declared before the renderer and the cache because their initialisers read it, and members are
  // built in the order of declaration.
  CanvasSurfaceHost host;
  Canvas2DRenderer renderer;
  FrameCache cache;

  bool refreshScheduled = false;
  DisplayRefresh::Cancel cancelRefresh;
  bool sceneWanted = false;     // the scheduled refresh draws the scene too
  bool resizeObserved = false;  // the scheduled refresh measures the host first
  bool refreshing = false;      // requests join the refresh running now

  // The number of open suspensions; drawing is allowed only at 0.
  int pauses = 0;
  bool wantedWhilePaused = false;
  // The surfaces take a new size at the next draw(), in the same step that repaints them.
  bool surfaceResizePending = false;
  bool shrunk = false;
  // Empty until the first resize(), which therefore moves no camera.
  std::optional<HostMetrics> measured;

  std::function<void()> unsubscribeViewport, unsubscribeDocument;

  State(KovraDocument& doc, SceneGraph& sceneGraph, Viewport& camera, std::shared_ptr<DrawingSurface> sceneSurface,
        std::shared_ptr<DrawingSurface> overlaySurface, CanvasSurfaceHost services)
      : document(doc),
        scene(sceneGraph),
        viewport(camera),
        overlay(std::move(overlaySurface)),
        host(std::move(services)),
        renderer(std::move(sceneSurface), host.renderer),
        cache([this] { requestFrame(); }, host.timers, FrameCacheOptions{host.renderer, host.renderer.clock}) {}

  ~State() {
    // The subscriptions hold a plain pointer to this object, so they must end before it goes.
    cancelOnce(cancelRefresh);
    cancelOnce(unsubscribeViewport);
    cancelOnce(unsubscribeDocument);
  }

  void schedule() {
    if (refreshScheduled || refreshing) return;
    refreshScheduled = true;
    std::weak_ptr<State> weak = weak_from_this();
    DisplayRefresh::Cancel cancel = host.refresh.schedule([weak] {
      if (std::shared_ptr<State> state = weak.lock()) state->onRefresh();
    });
    // The host may run the callback inside schedule(). The flag is then already cleared, and
    // storing the cancel would keep one for a refresh that is over.
    if (refreshScheduled) cancelRefresh = std::move(cancel);
  }

  void onRefresh() {
    refreshScheduled = false;
    cancelRefresh = nullptr;
    if (resizeObserved) {
      resizeObserved = false;
      // The frame the resize asks for is this refresh's.
      refreshing = true;
      try {
        // resize() requests a frame itself and may also cause one through the viewport's
        // subscription. With refreshing set, both only turn on sceneWanted, which is read below.
        resize();
      } catch (...) {
        // Left set, this flag would make schedule() ignore every later request.
        refreshing = false;
        throw;
      }
      refreshing = false;
    }
    // Cleared before drawing, so a request made while drawing counts for the next refresh.
    bool drawScene = std::exchange(sceneWanted, false);
    // A suspension can begin after the refresh was scheduled. The host has still been measured by
    // now; only the drawing waits.
    if (pauses > 0) {
      wantedWhilePaused = true;
      return;
    }
    if (drawScene) {
      draw();
    } else {
      drawOverlay();
    }
  }

  void requestFrame() {
    if (pauses > 0) {
      wantedWhilePaused = true;
      return;
    }
    // Set even when a refresh is already scheduled, which turns one meant for the overlay alone
    // into a full frame.
    sceneWanted = true;
    schedule();
  }

  void requestOverlay() {
    if (pauses > 0) {
      wantedWhilePaused = true;
      return;
    }
    schedule();
  }

  RenderOptions optionsFor(const FrameInputs& inputs) const {
    RenderOptions options;
    const Node* page = document.get(scene.pageId());
    options.background = std::string(DEFAULT_CANVAS_BACKGROUND);
    if (page) {
      std::string_view background = page->get(Field::backgroundColor).stringOr("");
      if (!background.empty()) options.background = std::string(background);
      if (page->get(Field::kind).stringOr("") == "riff") options.dotGrid = RIFF_DOT_SPACING;
    }
    // draw() reads this value without a check, so it must be set here.
    options.visible = viewport.visibleRect(FRAME_VISIBLE_MARGIN_PX);
    options.showGrid = inputs.grid;
    options.outlines = inputs.outlines;
    options.frameOutlines = inputs.frameOutlines;
    options.maskOutlines = inputs.maskOutlines;
    options.detailThresholdPx = CANVAS_DETAIL_THRESHOLD_PX;
    options.previewRasterImages = true;
    options.resolveImage = inputs.resolveImage;
    options.resolveGlyph = inputs.resolveGlyph;
    options.untruncated = inputs.untruncated;
    // The lookup captures the scene and not this object, so the options returned by frameOptions()
    // depend only on the scene staying alive.
    SceneGraph* graph = &scene;
    options.itemFor = [graph](std::string_view id) { return graph->itemFor(id); };
    return options;
  }

  FrameInputs inputs() const { return host.inputs ? host.inputs() : FrameInputs{}; }

  void applySurfaceResize() {
    if (!surfaceResizePending) return;
    surfaceResizePending = false;
    const double width = viewport.width(), height = viewport.height(), dpr = viewport.dpr();
    renderer.resize(width, height, dpr);
    // The renderer takes CSS sizes and the ratio, the overlay device pixels: 800×600 at a ratio of
    // 2 makes it 1600×1200.
    overlay->resize(devicePixels(width, dpr), devicePixels(height, dpr));
  }

  void draw() {
    // Callers can reach draw() directly, without passing the checks in requestFrame() or
    // onRefresh().
    if (pauses > 0) {
      wantedWhilePaused = true;
      return;
    }
    applySurfaceResize();
    const FrameInputs frameInputs = inputs();
    const RenderOptions options = optionsFor(frameInputs);
    const Rectangle visible = *options.visible;
    const bool structural = options.outlines && options.outlines->includeHidden;
    SceneGraph* graph = &scene;
    DrawItemsSource items = [graph, visible, structural] {
      return structural ? graph->getStructuralDrawList(visible) : graph->getVisibleDrawList(visible);
    };
    const bool ordinary = !options.clip && !options.outlines && !options.untruncated && !frameInputs.motionPreview;
    if (ordinary) {
      cache.frame(renderer, scene, viewport, items, options);
    } else {
      // This frame bypasses the cache. The damage is taken and dropped and the cache invalidated,
      // so the next ordinary frame does not build on a picture that missed these changes.
      scene.takeDamage();
      cache.invalidate();
      renderer.render(frameInputs.motionPreview ? frameInputs.motionPreview() : items(), viewport, options);
    }
    drawOverlay();
  }

  void drawOverlay() {
    DrawingSurface& surface = *overlay;
    surface.save();
    surface.setTransform(IDENTITY);
    // Cleared under the identity transform, in device pixels; the scale set afterwards lets the
    // painter work in CSS pixels.
    surface.clearRect(0, 0, surface.width(), surface.height());
    const double dpr = viewport.dpr();
    surface.setTransform(Matrix{dpr, 0, 0, dpr, 0, 0});
    // The painter runs inside save/restore so whatever state it leaves does not reach the next redraw.
    try {
      if (host.paintOverlay) host.paintOverlay(surface, viewport);
    } catch (...) {
      surface.restore();
      throw;
    }
    surface.restore();
  }

  void resume() {
    // Only the last suspension to end gets past this line, and however many requests were held
    // back, one frame answers them. An overlay request held back also becomes a full frame.
    if (--pauses > 0 || !wantedWhilePaused) return;
    wantedWhilePaused = false;
    requestFrame();
  }

  void releaseWorkspace() {
    cache.releaseBuffers();
    renderer.releaseDrawingCaches();
    renderer.resize(0, 0, renderer.size().dpr);
    overlay->resize(1, 1);
    shrunk = true;
  }

  // Works whether or not the release timer has fired: shrunk tells if the surfaces need their size
  // back. They take it from the viewport, so a resize during the suspension is included.
  void restoreWorkspace() {
    if (shrunk) {
      shrunk = false;
      surfaceResizePending = true;
      applySurfaceResize();
    }
    cache.invalidate();
    requestFrame();
  }

  void resize() {
    const HostMetrics metrics = host.measure();
    double dpr = metrics.devicePixelRatio;
    // A missing, negative or non-finite ratio falls back to 1, and large ones are capped.
    dpr = std::isfinite(dpr) && dpr > 0 ? std::min(dpr, MAX_CANVAS_DPR) : 1;
    const double width = std::max(0.0, finiteOr(metrics.width, 0));
    const double height = std::max(0.0, finiteOr(metrics.height, 0));
    HostMetrics now{width, height, finiteOr(metrics.left, 0), finiteOr(metrics.top, 0), dpr};
    if (measured) {
      // The element moved on screen: move the camera with it so the content stays put.
      viewport.reframe(now.left - measured->left, now.top - measured->top);
    }
    measured = now;
    // Skipped when only the position changed, so the viewport is resized only for a new size or
    // ratio.
    if (width != viewport.width() || height != viewport.height() || dpr != viewport.dpr()) {
      viewport.resize(width, height, dpr);
    }
    surfaceResizePending = true;
    // Needed even when the viewport reported nothing, because the pending surface size is applied
    // only by a draw.
    requestFrame();
  }

  void hostResized() {
    // Only marks the need to measure, so several notices before the next refresh lead to one
    // measurement. This bypasses the pause check on purpose of keeping the viewport current.
    resizeObserved = true;
    schedule();
  }
};

CanvasSurface::CanvasSurface(KovraDocument& document, SceneGraph& scene, Viewport& viewport,
                             std::shared_ptr<DrawingSurface> sceneSurface,
                             std::shared_ptr<DrawingSurface> overlaySurface, CanvasSurfaceHost host) {
  if (&scene.document() != &document) throw std::invalid_argument("The scene shows another document.");
  if (!sceneSurface || !overlaySurface) throw std::invalid_argument("The canvas needs a scene and an overlay surface.");
  if (!host.measure) throw std::invalid_argument("The canvas needs a way to measure its host element.");
  state_ = std::make_shared<State>(document, scene, viewport, std::move(sceneSurface), std::move(overlaySurface),
                                   std::move(host));
  State* state = state_.get();
  state->unsubscribeViewport = viewport.subscribe([state](const Viewport&) { state->requestFrame(); });
  state->unsubscribeDocument = document.subscribe([state](const Change&) { state->requestFrame(); });
  // Comes last: the state now has its shared owner, so the refresh this schedules can find it.
  state->resize();
}

CanvasSurface::~CanvasSurface() = default;

void CanvasSurface::requestFrame() { state_->requestFrame(); }
void CanvasSurface::requestOverlay() { state_->requestOverlay(); }
void CanvasSurface::draw() { state_->draw(); }

void CanvasSurface::invalidateFrame() {
  // A request alone could be answered from the cached picture.
  state_->cache.invalidate();
  state_->requestFrame();
}

std::function<void()> CanvasSurface::suspendRendering() {
  ++state_->pauses;
  std::weak_ptr<State> weak = state_;
  // Shared by all copies of the returned function, so a suspension ends once however often they
  // are called. Until one is called, drawing stays off.
  auto done = std::make_shared<bool>(false);
  return [weak, done] {
    if (*done) return;
    *done = true;
    if (std::shared_ptr<State> state = weak.lock()) state->resume();
  };
}

std::function<void()> CanvasSurface::suspendWorkspaceRendering() {
  struct Suspension {
    bool done = false;
    Timers::Cancel cancelRelease;
  };
  std::function<void()> resume = suspendRendering();
  auto suspension = std::make_shared<Suspension>();
  std::weak_ptr<State> weak = state_;
  // The timer's callback holds the suspension weakly: the suspension holds the timer's cancel.
  std::weak_ptr<Suspension> held = suspension;
  // Drawing stops at once, but the buffers are given up only after this delay, so a short
  // suspension keeps them.
  suspension->cancelRelease = state_->host.timers.schedule(WORKSPACE_RELEASE_MS, [weak, held] {
    if (std::shared_ptr<Suspension> s = held.lock()) s->cancelRelease = nullptr;
    if (std::shared_ptr<State> state = weak.lock()) state->releaseWorkspace();
  });
  return [weak, suspension, resume] {
    if (suspension->done) return;
    suspension->done = true;
    cancelOnce(suspension->cancelRelease);
    // Resumes before restoring; otherwise the frame restoreWorkspace() asks for would be held back
    // by this very suspension.
    resume();
    if (std::shared_ptr<State> state = weak.lock()) state->restoreWorkspace();
  };
}

void CanvasSurface::resize() { state_->resize(); }
void CanvasSurface::hostResized() { state_->hostResized(); }

void CanvasSurface::fontsLoaded(const std::optional<std::vector<std::string>>& families) {
  State& state = *state_;
  // Without a list of families the layout is always redone; with one, only if the document's text
  // uses a family from it.
  if (families && !documentUsesFontFamily(state.document, *families)) return;
  // Both layout caches are dropped before the host lays text out again and a frame is requested,
  // so neither reuses measurements from the earlier font.
  state.renderer.invalidateTextLayout();
  state.cache.invalidateTextLayout();
  if (state.host.relayoutText) state.host.relayoutText();
  state.requestFrame();
}

RenderOptions CanvasSurface::frameOptions() const { return state_->optionsFor(state_->inputs()); }

Canvas2DRenderer& CanvasSurface::renderer() noexcept { return state_->renderer; }
FrameCache& CanvasSurface::frameCache() noexcept { return state_->cache; }
DrawingSurface& CanvasSurface::overlay() noexcept { return *state_->overlay; }
bool CanvasSurface::suspended() const noexcept { return state_->pauses > 0; }

}  // namespace kovra
