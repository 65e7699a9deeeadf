#pragma once
// The frame cache: keeps the last frame of the canvas in an opaque off-screen buffer and,
// for each new frame, does the least work that gives a correct picture. A pan shifts the
// buffer by whole device pixels and paints the uncovered strips; a zoom step shows a scaled
// copy at once and repaints crisply after a 120 ms pause; an edit repaints the scene's merged
// damage rectangles grown by the paint margin; and the picture of the page shown before is
// kept (screens of up to 16 MiB) so that switching straight back costs no rendering.
//
// Frames with a clip, an outline view or an untruncated text are not ordinary: they are
// drawn in full and leave the cache empty. An exception during a frame empties the cache and
// propagates. Time comes from a Timers service so the crisp repaint can be driven by tests.

#include <kovra/canvas/canvas2d-renderer.hpp>
#include <kovra/canvas/draw-item.hpp>
#include <kovra/canvas/scene.hpp>
#include <kovra/canvas/viewport.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kovra {

/// One-shot timers on the user-interface thread.
class Timers {
 public:
  using Cancel = std::function<void()>;
  virtual ~Timers() = default;
  /// Calls callback once after ms milliseconds unless the returned function is called first.
  virtual Cancel schedule(double ms, std::function<void()> callback) = 0;
};

constexpr double CRISP_REPAINT_MS = 120;
constexpr double PAGE_BITMAP_MAX_BYTES = 16.0 * 1024 * 1024;
constexpr std::size_t MERGE_RECTS_LIMIT = 64;

/// What the buffer holds.
struct FrameState {
  double x = 0, y = 0, zoom = 1;
  int width = 0, height = 0;  // device pixels
  double dpr = 1;
  std::string key;  // the options key
  bool scaled = false;  // a scaled interim picture
  double paintMargin = 0;  // world units
};

/// The scene, page and content epoch of the last complete ordinary frame.
struct FrameStamp {
  const SceneGraph* scene = nullptr;
  std::string pageId;
  std::uint64_t epoch = 0;
};

struct FrameCacheStats {
  std::size_t full = 0, pan = 0, zoom = 0, damage = 0, pageHits = 0;
  double repaintedPx = 0;  // device pixels repainted by the last frame
  double lastMs = 0;
};

struct FrameCacheOptions {
  /// Options of the buffer's renderer (text measurement, shaping, clock).
  RendererOptions renderer;
  /// Milliseconds, for lastMs; null uses a steady clock.
  std::function<double()> clock;
};

using DrawItemsSource = std::function<DrawItems()>;

class FrameCache {
 public:
  /// onIdle requests a new frame (after the crisp timer forgot the interim picture).
  FrameCache(std::function<void()> onIdle, Timers& timers, FrameCacheOptions options = {});
  ~FrameCache();
  FrameCache(const FrameCache&) = delete;
  FrameCache& operator=(const FrameCache&) = delete;

  /// Produces one frame on the screen renderer (its size, dpr, present and stats). items
  /// builds the full list on demand.
  void frame(Canvas2DRenderer& screen, SceneGraph& scene, const Viewport& viewport, const DrawItemsSource& items,
             const RenderOptions& options);
  void frame(Canvas2DRenderer& screen, SceneGraph& scene, const Viewport& viewport, const DrawItems& items,
             const RenderOptions& options);

  /// Forgets the buffer's picture, the page bitmap and the scratch.
  void invalidate();
  /// Also drops the buffer renderer's text layouts.
  void invalidateTextLayout();
  /// Invalidates, drops the renderer's caches and the buffer itself.
  void releaseBuffers();

  const FrameCacheStats& stats() const noexcept;
  const std::optional<FrameState>& state() const noexcept;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

/// Options that cannot share a buffer get different keys.
std::string frameOptionsKey(const RenderOptions& options);
/// The largest overhang of the items (world units); an unbounded one counts as
/// 2·s·(font size, or 16 for non-text), s the largest |a|, |b|, |c|, |d| of its world matrix.
double paintMarginOf(const DrawItems& items);
/// More than 64 rectangles become their bounding box; otherwise touching or overlapping
/// pairs (closed intervals) merge, first pair in list order first, until none touch.
std::vector<Rectangle> mergeRects(std::vector<Rectangle> rects);

}  // namespace kovra
