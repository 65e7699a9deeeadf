/*
 * Keeps the last frame in an off-screen buffer, changes as little of it as the next frame allows
 * and copies it to the screen renderer. Each frame goes through Impl::produce, which tries the
 * kept bitmap of the page being returned to, then stretching the buffer for a zoom, shifting it
 * for a pan and repainting damaged rectangles, with a full repaint where these do not apply. The
 * state describes what the buffer's pixels show, and clearing it forces a full repaint; the stamp
 * tells which scene, page and content epoch the last frame came from. Pans and zooms leave a timer
 * that asks for a crisp frame through onIdle.
 */
#include <kovra/canvas/frame-cache.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace kovra {

namespace {

// Fifteen significant digits fit the buffer with sign and exponent; values that differ only beyond
// them give the same text.
std::string numberText(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.15g", value);
  return buffer;
}

Rectangle grow(const Rectangle& r, double by) { return {r.x - by, r.y - by, r.width + 2 * by, r.height + 2 * by}; }

/// Closed-interval overlap: rectangles that only touch count.
bool touches(const Rectangle& a, const Rectangle& b) {
  return a.x <= b.x + b.width && b.x <= a.x + a.width && a.y <= b.y + b.height && b.y <= a.y + a.height;
}

// Needs a real overlap: rectangles that only share an edge give nothing, unlike in touches(). The
// negated comparisons also turn away a NaN edge.
std::optional<Rectangle> intersection(const Rectangle& a, const Rectangle& b) {
  double x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  double x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
  if (!(x1 > x0) || !(y1 > y0)) return std::nullopt;
  return Rectangle{x0, y0, x1 - x0, y1 - y0};
}

/// Draws source onto target at (dx, dy, dw, dh) in device pixels, ignoring target's state.
void blit(DrawingSurface& target, const ImageSource& source, double dx, double dy, double dw, double dh,
          CompositeOperation operation) {
  target.save();
  target.setTransform(IDENTITY);
  target.setGlobalAlpha(1);
  target.setCompositeOperation(operation);
  // Smoothing is on only when the size changes, so a one-to-one copy keeps its pixels exact.
  target.setImageSmoothing(dw != source.imageWidth() || dh != source.imageHeight(), true);
  target.drawImage(source, 0, 0, source.imageWidth(), source.imageHeight(), dx, dy, dw, dh);
  target.restore();
}

// The steady clock does not jump when the system time is set, so differences between two readings
// stay meaningful.
double steadyMilliseconds() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// Two frames may share buffer pixels only when their keys are equal. The bars keep a slot for
// options that are off: background "#fff" with a grid and thresholds of 2 and 4 gives
// "#fff|grid||||2|4|". Clip, outlines and untruncated are absent because frame() does not reuse
// pixels drawn with them.
std::string frameOptionsKey(const RenderOptions& options) {
  std::string key = options.background;
  key += '|';
  if (options.showGrid) key += "grid";
  key += '|';
  if (options.dotGrid) key += numberText(*options.dotGrid);
  key += '|';
  if (options.frameOutlines) key += "frames";
  key += '|';
  if (options.maskOutlines) key += "masks";
  key += '|' + numberText(options.detailThresholdPx) + '|' + numberText(options.greekBelowPx) + '|';
  if (options.previewRasterImages) key += "preview-rasters";
  return key;
}

double paintMarginOf(const DrawItems& items) {
  double margin = 0;
  for (const DrawItem* item : items) {
    double reach = overhangOf(*item);
    // An overhang that is not finite is replaced by an estimate of twice the font size, scaled by
    // the largest matrix entry: a text of size 20 under a scale of 3 gives 120. Items that are not
    // text count as size 16.
    if (!std::isfinite(reach)) {
      const Matrix m = item->world ? *item->world : IDENTITY;
      double s = std::max({std::abs(m.a), std::abs(m.b), std::abs(m.c), std::abs(m.d)});
      double size = 16;
      if (item->node && item->node->type == NodeType::text) {
        size = item->node->get(Field::style)["fontSize"].numberOr(16);
      }
      reach = 2 * s * size;
    }
    if (reach > margin) margin = reach;
  }
  return margin;
}

// Joins rectangles until no two touch, so that shared areas are not repainted twice. Above the
// limit it settles for one box around them all, which bounds the cost of the pairwise search.
std::vector<Rectangle> mergeRects(std::vector<Rectangle> rects) {
  if (rects.size() > MERGE_RECTS_LIMIT) {
    Rectangle all = rects.front();
    for (const Rectangle& r : rects) all = unionRect(all, r);
    return {all};
  }
  bool merged = true;
  while (merged) {
    merged = false;
    for (std::size_t i = 0; i < rects.size() && !merged; ++i) {
      for (std::size_t j = i + 1; j < rects.size(); ++j) {
        if (!touches(rects[i], rects[j])) continue;
        rects[i] = unionRect(rects[i], rects[j]);
        rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(j));
        // The joined box can cover ground neither part did and so touch a rectangle already passed
        // over; the search therefore starts again from the first pair.
        merged = true;
        break;
      }
    }
  }
  return rects;
}

struct FrameCache::Impl {
  // A picture of one page together with what is needed to resume from it: where it came from, how
  // it was framed and the statistics of its drawing.
  struct PageBitmap {
    std::unique_ptr<DrawingSurface> surface;
    FrameStamp stamp;
    FrameState state;
    RenderStats stats;
  };

  std::function<void()> onIdle;
  Timers& timers;
  FrameCacheOptions options;
  std::unique_ptr<Canvas2DRenderer> buffer;
  // Holds pixels only for the length of an operation or until the crisp timer fires; it is dropped
  // to free memory and recreated on demand.
  std::unique_ptr<DrawingSurface> scratch;
  // Mirrors state, so aimBufferViewport must run after each change of position, zoom or size there
  // and before anything is drawn.
  Viewport bufferViewport;
  std::optional<FrameState> state;
  // Describes the last ordinary frame that succeeded. While a frame is being produced it still
  // names the previous one, which is how a change of page is noticed.
  std::optional<FrameStamp> stamp;
  std::optional<PageBitmap> pageBitmap;
  Timers::Cancel crispTimer;
  FrameCacheStats stats;

  Impl(std::function<void()> idle, Timers& t, FrameCacheOptions o)
      : onIdle(std::move(idle)), timers(t), options(std::move(o)) {
    if (!options.clock) options.clock = steadyMilliseconds;
  }

  DrawingSurface& bufferSurface() { return buffer->element(); }

  void cancelCrisp() {
    if (crispTimer) {
      // The handle is taken out and cleared before the call, so a nested cancel finds nothing left
      // to do.
      Timers::Cancel cancel = std::move(crispTimer);
      crispTimer = nullptr;
      cancel();
    }
  }

  // Forgets the pictures but keeps the buffer and its renderer, so the next frame repaints in full
  // without allocating them again.
  void invalidate() {
    state.reset();
    pageBitmap.reset();
    scratch.reset();
    cancelCrisp();
  }

  /// A scratch surface the size of the buffer holding a copy of it.
  DrawingSurface& copyBufferToScratch() {
    DrawingSurface& surface = bufferSurface();
    if (!scratch || scratch->width() != surface.width() || scratch->height() != surface.height()) {
      scratch = surface.createSurface(surface.width(), surface.height(), false);
      if (!scratch) throw std::runtime_error("Could not create the frame cache's scratch surface.");
    }
    blit(*scratch, surface, 0, 0, surface.width(), surface.height(), CompositeOperation::copy);
    return *scratch;
  }

  // Needs a state. Its sizes are device pixels while the viewport takes CSS pixels: a width of
  // 2000 at a dpr of 2 becomes 1000.
  void aimBufferViewport() {
    const FrameState& s = *state;
    if (bufferViewport.width() != s.width / s.dpr || bufferViewport.height() != s.height / s.dpr ||
        bufferViewport.dpr() != s.dpr) {
      bufferViewport.resize(s.width / s.dpr, s.height / s.dpr, s.dpr);
    }
    bufferViewport.setState(ViewportPatch{s.x, s.y, s.zoom, std::nullopt, std::nullopt}, "frame cache");
  }

  // Each pan or zoom restarts the wait, so the timer fires only once movement has paused for
  // CRISP_REPAINT_MS.
  void scheduleCrisp(bool afterPan) {
    cancelCrisp();
    crispTimer = timers.schedule(CRISP_REPAINT_MS, [this, afterPan] {
      crispTimer = nullptr;
      scratch.reset();
      // A stretched picture is blurred, and a shifted one can sit up to half a device pixel off
      // the viewport. Clearing the state makes the frame requested through onIdle a full one.
      if ((state && state->scaled) || afterPan) {
        state.reset();
        if (onIdle) onIdle();
      }
    });
  }

  void fullRepaint(const Viewport& viewport, const DrawItemsSource& items, const RenderOptions& renderOptions,
                   const std::string& key, int width, int height, double dpr) {
    cancelCrisp();
    // The list is built only here, so frames served from the buffer do not pay for it.
    DrawItems list = items ? items() : DrawItems{};
    // The state comes first because aimBufferViewport reads it. Its margin is measured afresh from
    // the whole list, the one place where it can shrink.
    state = FrameState{viewport.x(), viewport.y(), viewport.zoom(), width, height, dpr, key, false, paintMarginOf(list)};
    aimBufferViewport();
    buffer->render(list, bufferViewport, renderOptions);
    stats.repaintedPx = static_cast<double>(width) * height;
    ++stats.full;
    scratch.reset();
  }

  /// Repaints one world rectangle of the buffer with every item whose paint can reach it.
  void repaintRect(SceneGraph& scene, const Rectangle& rect, const RenderOptions& renderOptions) {
    FrameState& s = *state;
    const Rectangle visible = bufferViewport.visibleRect();
    // Two CSS pixels are added on each side. At zoom 2 a width of 100 becomes 102, and a margin of
    // 10 then makes it 122 before snapping.
    Rectangle base = grow(rect, 2 / s.zoom);
    double margin = s.paintMargin;
    DrawItems items = scene.getVisibleDrawList(snapRectToDevicePixels(grow(base, margin), bufferViewport));
    double itemsMargin = paintMarginOf(items);
    // The items found may reach further than the recorded margin; the search is then repeated with
    // their reach so that neighbours are not missed.
    if (itemsMargin > margin) {
      margin = itemsMargin;
      items = scene.getVisibleDrawList(snapRectToDevicePixels(grow(base, margin), bufferViewport));
    }
    Rectangle grown = grow(base, margin);
    // Only the visible part is repainted; without an overlap the grown rectangle itself is used.
    Rectangle area = snapRectToDevicePixels(intersection(grown, visible).value_or(grown), bufferViewport);
    margin = std::max(margin, itemsMargin);
    if (margin > 0) {
      // The area is now larger than the rectangle asked for, so items lying outside it can still
      // paint into it. They are fetched as well, or the clip would cut a hole in their paint; the
      // wider margin is kept for later repaints.
      items = scene.getVisibleDrawList(grow(area, margin));
      s.paintMargin = std::max(margin, paintMarginOf(items));
    }
    RenderOptions clipped = renderOptions;
    clipped.clip = area;
    clipped.visible = visible;
    buffer->render(items, bufferViewport, clipped);
    double scale = s.zoom * s.dpr;
    // The area is in world units and each side is scaled to device pixels, hence the factor twice.
    stats.repaintedPx += area.width * scale * area.height * scale;
  }

  /// Step 5 of a frame: shows the kept picture of the page being returned to, or keeps the
  /// picture of the page being left. True when the frame is done.
  bool tryPageBitmap(Canvas2DRenderer& screen, SceneGraph& scene, const Viewport& viewport, const std::string& key,
                     int width, int height, double dpr) {
    // Four bytes per pixel: 1920 by 1080 needs 8294400 bytes.
    bool small = static_cast<double>(width) * height * 4 <= PAGE_BITMAP_MAX_BYTES;
    bool sameSource = stamp && stamp->scene == &scene && stamp->epoch == scene.contentEpoch();
    bool sameSize = state && state->width == width && state->height == height && state->dpr == dpr;
    // A kept picture is of no use once the content or the size has changed, or when it would take
    // too much memory.
    if (!sameSource || !sameSize || !small) pageBitmap.reset();
    if (stamp && stamp->scene != &scene) state.reset();
    // Staying on the same page is left to the pan, zoom and damage steps in produce.
    if (!stamp || stamp->pageId == scene.pageId()) return false;
    bool keep = sameSource && sameSize && state && !state->scaled && !stamp->pageId.empty() && small;
    // Position and zoom must match exactly, since the picture is shown as it is, without shifting
    // or stretching.
    if (pageBitmap && pageBitmap->stamp.scene == &scene && pageBitmap->stamp.epoch == scene.contentEpoch() &&
        pageBitmap->stamp.pageId == scene.pageId() && pageBitmap->state.key == key &&
        pageBitmap->state.x == viewport.x() && pageBitmap->state.y == viewport.y() &&
        pageBitmap->state.zoom == viewport.zoom() && pageBitmap->state.width == width &&
        pageBitmap->state.height == height && pageBitmap->state.dpr == dpr) {
      // The page being left is saved first, because the next blit overwrites the buffer.
      if (keep) copyBufferToScratch();
      DrawingSurface& surface = bufferSurface();
      blit(surface, *pageBitmap->surface, 0, 0, width, height, CompositeOperation::copy);
      FrameState shown = pageBitmap->state;
      RenderStats shownStats = pageBitmap->stats;
      if (keep) {
        // The two surfaces trade places: the copy of the page being left becomes the kept bitmap,
        // and the picture just shown becomes scratch, released below. Going back and forth between
        // two pages can thus hit each time.
        std::swap(pageBitmap->surface, scratch);
        pageBitmap->stamp = *stamp;
        pageBitmap->state = *state;
        pageBitmap->stats = buffer->stats();
      } else {
        pageBitmap.reset();
      }
      state = shown;
      aimBufferViewport();
      buffer->stats() = shownStats;
      // The epoch matched, so the picture already shows this content. The pending damage is taken
      // and dropped, or the next frame would repaint for nothing.
      scene.takeDamage();
      screen.present(surface);
      screen.stats() = buffer->stats();
      scratch.reset();
      cancelCrisp();
      ++stats.pageHits;
      stats.repaintedPx = 0;
      return true;
    }
    if (keep) {
      DrawingSurface& surface = bufferSurface();
      if (!pageBitmap || !pageBitmap->surface || pageBitmap->surface->width() != width ||
          pageBitmap->surface->height() != height) {
        // If no surface can be created the page is simply not kept; this is not an error, unlike a
        // missing buffer or scratch surface.
        pageBitmap = PageBitmap{surface.createSurface(width, height, false), {}, {}, {}};
      }
      if (pageBitmap->surface) {
        blit(*pageBitmap->surface, surface, 0, 0, width, height, CompositeOperation::copy);
        pageBitmap->stamp = *stamp;
        pageBitmap->state = *state;
        pageBitmap->stats = buffer->stats();
      } else {
        pageBitmap.reset();
      }
    } else {
      pageBitmap.reset();
    }
    // The buffer still shows the page being left, so the new page must be painted in full.
    state.reset();
    return false;
  }

  void produce(Canvas2DRenderer& screen, SceneGraph& scene, const Viewport& viewport, const DrawItemsSource& items,
               const RenderOptions& renderOptions) {
    Canvas2DRenderer::Size size = screen.size();
    const int width = size.width, height = size.height;
    const double dpr = size.dpr;
    stats.repaintedPx = 0;
    // Created on the first frame, and again after releaseBuffers, from the screen's own surface.
    if (!buffer) {
      std::unique_ptr<DrawingSurface> surface = screen.element().createSurface(width, height, false);
      if (!surface) throw std::runtime_error("Could not create the frame cache's buffer surface.");
      buffer = std::make_unique<Canvas2DRenderer>(std::shared_ptr<DrawingSurface>(std::move(surface)),
                                                  options.renderer);
      buffer->resize(width / dpr, height / dpr, dpr);
      state.reset();
      pageBitmap.reset();
    } else if (buffer->size().width != width || buffer->size().height != height || buffer->size().dpr != dpr) {
      // After a resize neither the buffer's pixels nor the kept page fit any more.
      buffer->resize(width / dpr, height / dpr, dpr);
      state.reset();
      pageBitmap.reset();
    }
    const std::string key = frameOptionsKey(renderOptions);
    if (tryPageBitmap(screen, scene, viewport, key, width, height, dpr)) return;

    // Taken after the page bitmap had its chance, since a hit there takes the damage itself. From
    // here on the damage exists only in this variable, so each path below must repaint it or the
    // whole buffer.
    Damage damage = scene.takeDamage();
    const double zoom = viewport.zoom(), scale = zoom * dpr;
    bool full = !state || state->key != key || state->dpr != dpr || state->width != width ||
                state->height != height || damage.all;
    if (!full && state->zoom != zoom) {
      double ratio = zoom / state->zoom;
      // Damage rules out stretching, because the old pixels would show outdated content. Too large
      // a change of zoom is also painted anew.
      if (ratio > 4 || ratio < 0.25 || !damage.rects.empty()) {
        full = true;
      } else {
        // The buffer is about to be filled with the background, so its pixels must be read from a
        // copy.
        DrawingSurface& copy = copyBufferToScratch();
        DrawingSurface& surface = bufferSurface();
        surface.save();
        surface.setTransform(IDENTITY);
        surface.setGlobalAlpha(1);
        surface.setCompositeOperation(CompositeOperation::sourceOver);
        // Zooming out leaves a border the stretched picture does not reach; the background fills
        // it until the crisp frame.
        surface.setFillColour(opaqueCanvasBackground(renderOptions.background));
        surface.fillRect(0, 0, width, height);
        surface.restore();
        double stateScale = state->zoom * state->dpr;
        // With the state at x 0 and zoom 1, dpr 1, and the viewport at x 100 and zoom 2, the
        // picture goes to -200 at twice its width: the world point 100, once at pixel 100, lands
        // on 0, the left edge.
        blit(surface, copy, -(viewport.x() - state->x) * stateScale * ratio,
             -(viewport.y() - state->y) * stateScale * ratio, width * ratio, height * ratio,
             CompositeOperation::sourceOver);
        state->x = viewport.x();
        state->y = viewport.y();
        state->zoom = zoom;
        // Marks the pixels as resampled, so tryPageBitmap does not keep them and the crisp timer
        // replaces them.
        state->scaled = true;
        aimBufferViewport();
        ++stats.zoom;
        stats.repaintedPx = 0;
        present(screen);
        scheduleCrisp(false);
        return;
      }
    }
    if (full) {
      fullRepaint(viewport, items, renderOptions, key, width, height, dpr);
      present(screen);
      return;
    }
    // Whole device pixels let the buffer shift without resampling. At a scale of 2 a move of 10.3
    // is 20.6 pixels, rounded to 21.
    double sdx = std::round((viewport.x() - state->x) * scale);
    double sdy = std::round((viewport.y() - state->y) * scale);
    if (sdx != 0 || sdy != 0) {
      // Nothing of the old picture would stay in view.
      if (std::abs(sdx) >= width || std::abs(sdy) >= height) {
        fullRepaint(viewport, items, renderOptions, key, width, height, dpr);
        present(screen);
        return;
      }
      // The buffer is drawn onto itself: a surface used as its own source is read as it was
      // before the call (as on a canvas), so no scratch copy is needed, and the strips it
      // uncovers are repainted next.
      blit(bufferSurface(), bufferSurface(), -sdx, -sdy, width, height, CompositeOperation::sourceOver);
      // Records the distance really moved, 10.5 in that example, not the one asked for. The next
      // pan is measured from there, so rounding errors do not add up.
      state->x += sdx / scale;
      state->y += sdy / scale;
      aimBufferViewport();
      const Rectangle visible = bufferViewport.visibleRect();
      const double stripX = std::abs(sdx) / scale, stripY = std::abs(sdy) / scale;
      // Moving the viewport right shifts the picture left and uncovers a strip at the right edge;
      // the other three directions work alike. A diagonal pan repaints two strips.
      if (sdx > 0) repaintRect(scene, {visible.x + visible.width - stripX, visible.y, stripX, visible.height}, renderOptions);
      if (sdx < 0) repaintRect(scene, {visible.x, visible.y, stripX, visible.height}, renderOptions);
      if (sdy > 0) repaintRect(scene, {visible.x, visible.y + visible.height - stripY, visible.width, stripY}, renderOptions);
      if (sdy < 0) repaintRect(scene, {visible.x, visible.y, visible.width, stripY}, renderOptions);
      ++stats.pan;
      scheduleCrisp(true);
    }
    const Rectangle visible = bufferViewport.visibleRect();
    bool repainted = false;
    for (const Rectangle& rect : mergeRects(std::move(damage.rects))) {
      // Damage outside the view still counts when its paint could reach in, hence the margin. This
      // runs after the pan, so visible is the new position.
      if (!rectIntersects(grow(rect, state->paintMargin), visible)) continue;
      repaintRect(scene, rect, renderOptions);
      repainted = true;
    }
    if (repainted) ++stats.damage;
    present(screen);
  }

  void present(Canvas2DRenderer& screen) {
    screen.present(bufferSurface());
    // The screen renderer only copied pixels, so it is given the statistics of the drawing that
    // made them.
    screen.stats() = buffer->stats();
  }
};

FrameCache::FrameCache(std::function<void()> onIdle, Timers& timers, FrameCacheOptions options)
    : impl_(std::make_unique<Impl>(std::move(onIdle), timers, std::move(options))) {}

// The pending timer's callback points into the Impl about to be destroyed.
FrameCache::~FrameCache() { impl_->cancelCrisp(); }

void FrameCache::frame(Canvas2DRenderer& screen, SceneGraph& scene, const Viewport& viewport,
                       const DrawItems& items, const RenderOptions& options) {
  // The list is captured by reference, which holds because the source is used only during this
  // call, and it is copied only if a full repaint asks for it.
  frame(screen, scene, viewport, DrawItemsSource([&items] { return items; }), options);
}

void FrameCache::frame(Canvas2DRenderer& screen, SceneGraph& scene, const Viewport& viewport,
                       const DrawItemsSource& items, const RenderOptions& options) {
  Impl& impl = *impl_;
  double started = impl.options.clock();
  // Frames with a clip, outlines or untruncated text neither use nor leave reusable pixels: the
  // cache is invalidated before them, which forces a full repaint, and again after them.
  bool ordinary = !options.clip && !options.outlines && !options.untruncated;
  if (!ordinary) impl.invalidate();
  try {
    impl.produce(screen, scene, viewport, items, options);
  } catch (...) {
    // The damage may already be taken and the buffer half drawn, so only a full repaint can be
    // relied on next time.
    impl.invalidate();
    impl.stats.lastMs = impl.options.clock() - started;
    throw;
  }
  if (ordinary) {
    // Set only after produce has succeeded, as tryPageBitmap compares the new page with the
    // previous stamp.
    impl.stamp = FrameStamp{&scene, scene.pageId(), scene.contentEpoch()};
  } else {
    impl.invalidate();
  }
  impl.stats.lastMs = impl.options.clock() - started;
}

void FrameCache::invalidate() { impl_->invalidate(); }

// The pictures go too, since they were drawn with the old layout.
void FrameCache::invalidateTextLayout() {
  impl_->invalidate();
  if (impl_->buffer) impl_->buffer->invalidateTextLayout();
}

void FrameCache::releaseBuffers() {
  // The state must go together with the buffer it describes; the next frame creates a new one.
  impl_->invalidate();
  if (impl_->buffer) {
    impl_->buffer->releaseDrawingCaches();
    impl_->buffer->releaseRasterCaches();
  }
  impl_->buffer.reset();
}

const FrameCacheStats& FrameCache::stats() const noexcept { return impl_->stats; }

// Empty while the buffer holds no picture that could be reused.
const std::optional<FrameState>& FrameCache::state() const noexcept { return impl_->state; }

}  // namespace kovra
