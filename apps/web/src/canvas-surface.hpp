#pragma once
// The repaint scheduling of the editing canvas. CanvasSurface owns the two stacked drawing
// surfaces of the canvas — the scene surface, which shows the frame cache's buffer, and the
// overlay surface above it, which carries the editor's decoration — and decides when and how
// they are drawn:
// - Requests are coalesced into at most one redraw per display refresh. A frame request
//   redraws the scene and the overlay; an overlay request redraws only the overlay (and is
//   folded into a frame request of the same refresh).
// - An ordinary frame (no outline view, no untruncated text, no motion preview) goes
//   through the frame cache; any other frame discards the scene's damage, empties the cache
//   and is drawn in full straight onto the scene surface.
// - While rendering is suspended nothing is drawn, not even a refresh scheduled before the
//   suspension; a request made meanwhile becomes one frame request when the last suspension
//   ends. A workspace suspension that lasts 1.5 s also gives back the memory of the buffers
//   and caches and shrinks both surfaces to 1 × 1 pixel until it ends.
// - resize() measures the host element: the pixel density is the platform's device pixel
//   ratio capped at 2; a move on screen shifts the camera by the same offset so the content
//   stays in place; a change of size or density resizes the viewport, and the surfaces follow
//   on the next draw. Resizes the host observes are coalesced to one per display refresh.
//
// Platform-neutral: the display refresh, the timers, the host element and the overlay's
// painter are given by the platform. The camera, document changes and the frame cache's
// crisp repaint request frames by themselves. Single-threaded; the resume functions returned
// do nothing once called, or after the surface is gone.

#include <kovra/canvas/canvas2d-renderer.hpp>
#include <kovra/canvas/drawing-surface.hpp>
#include <kovra/canvas/frame-cache.hpp>
#include <kovra/canvas/scene.hpp>
#include <kovra/canvas/viewport.hpp>
#include <kovra/document-model/document.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kovra {

constexpr double MAX_CANVAS_DPR = 2;
constexpr double WORKSPACE_RELEASE_MS = 1500;
constexpr double FRAME_VISIBLE_MARGIN_PX = 64;
constexpr double CANVAS_DETAIL_THRESHOLD_PX = 4;
constexpr double RIFF_DOT_SPACING = 24;
inline constexpr std::string_view DEFAULT_CANVAS_BACKGROUND = "#f5f5f7";

/// Calls back on the next display refresh (a window's requestAnimationFrame).
class DisplayRefresh {
 public:
  using Cancel = std::function<void()>;
  virtual ~DisplayRefresh() = default;
  /// Calls callback once on the next refresh unless the returned function is called first.
  virtual Cancel schedule(std::function<void()> callback) = 0;
};

/// The host element as the platform lays it out.
struct HostMetrics {
  double width = 0, height = 0;  // CSS pixels
  double left = 0, top = 0;      // position on screen, CSS pixels
  double devicePixelRatio = 1;   // the platform's, uncapped
};

/// The editor's settings a frame of the scene depends on.
struct FrameInputs {
  bool grid = false;  // the pixel grid
  std::optional<OutlineView> outlines;
  bool frameOutlines = false;
  bool maskOutlines = false;
  /// A truncated text node being edited, drawn whole.
  std::optional<std::string> untruncated;
  std::function<std::shared_ptr<SurfaceImage>(std::string_view assetId)> resolveImage;
  GlyphResolver resolveGlyph;
  /// The items of a running motion preview, drawn instead of the document's own; empty when
  /// no preview runs.
  DrawItemsSource motionPreview;
};

/// What the platform and the editor give the canvas surface.
struct CanvasSurfaceHost {
  DisplayRefresh& refresh;
  Timers& timers;
  std::function<HostMetrics()> measure;
  /// Null gives the default settings.
  std::function<FrameInputs()> inputs;
  /// Draws the overlay after it was cleared, with the transform scaling screen pixels to
  /// device pixels; may be null.
  std::function<void(DrawingSurface& overlay, const Viewport& viewport)> paintOverlay;
  /// Queues every page for text layout again after fonts arrived; may be null.
  std::function<void()> relayoutText;
  /// Options of the scene renderer and of the frame cache's buffer.
  RendererOptions renderer;
};

class CanvasSurface {
 public:
  /// The scene must show `document`; throws otherwise, when a surface is null or when the
  /// host cannot measure. The document, scene, viewport, refresh and timers must outlive the
  /// surface. Measures the host at once and asks for the first frame.
  CanvasSurface(KovraDocument& document, SceneGraph& scene, Viewport& viewport,
                std::shared_ptr<DrawingSurface> sceneSurface, std::shared_ptr<DrawingSurface> overlaySurface,
                CanvasSurfaceHost host);
  ~CanvasSurface();
  CanvasSurface(const CanvasSurface&) = delete;
  CanvasSurface& operator=(const CanvasSurface&) = delete;

  /// Schedules one draw on the next refresh (unless one is); remembered while suspended.
  void requestFrame();
  /// Schedules an overlay redraw on the next refresh unless any redraw is scheduled;
  /// remembered as a frame request while suspended.
  void requestOverlay();
  /// Draws the scene and then the overlay now (nothing, but remembered, while suspended).
  /// An exception from the renderer empties the frame cache and propagates.
  void draw();
  /// Empties the frame cache and requests a frame.
  void invalidateFrame();

  /// Pauses rendering until the returned function is called (once).
  std::function<void()> suspendRendering();
  /// Pauses rendering while another full-window view covers the canvas; after 1.5 s the
  /// buffers and caches are released and both surfaces shrink to 1 × 1. The returned
  /// function restores them and redraws.
  std::function<void()> suspendWorkspaceRendering();

  /// Measures the host element now and follows it (camera, viewport, pending surface resize).
  void resize();
  /// The host element was resized or moved: resize() on the next refresh, once per refresh.
  void hostResized();

  /// Fonts finished loading (the loaded family names, or nothing when the platform does not
  /// say): when the document uses one of them, drops text layouts, relayouts and redraws.
  void fontsLoaded(const std::optional<std::vector<std::string>>& families);

  /// The render options of the next frame.
  RenderOptions frameOptions() const;

  Canvas2DRenderer& renderer() noexcept;
  FrameCache& frameCache() noexcept;
  DrawingSurface& overlay() noexcept;
  bool suspended() const noexcept;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

/// Whether any text of the document is set in one of the families (CSS names: quotes and
/// case do not count; a text without a family is in "Inter").
bool documentUsesFontFamily(const KovraDocument& document, const std::vector<std::string>& families);

}  // namespace kovra
