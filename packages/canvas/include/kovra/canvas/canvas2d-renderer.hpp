#pragma once
// The 2D renderer: draws a list of draw items into one drawing surface as seen through a
// viewport — page background and grids, fills, strokes, shadows, blurs, images, clipping,
// blend modes and group opacity, in painting order. Immediate-mode: everything it keeps
// between frames is a bounded cache that can be dropped at any time. Rendering never fails
// on content: what cannot be drawn degrades (placeholders, unblurred copies).

#include <kovra/canvas/draw-item.hpp>
#include <kovra/canvas/drawing-surface.hpp>
#include <kovra/canvas/text-layout.hpp>
#include <kovra/canvas/viewport.hpp>
#include <kovra/document-model/assets.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kovra {

struct OutlineView {
  bool includeHidden = false;
  bool includeBounds = false;
};

struct RenderOptions {
  std::string background = "#ffffff";       // CSS colour, hex with optional alpha
  std::optional<Rectangle> clip;             // world rectangle: draw only inside it
  std::optional<double> dotGrid;             // dot spacing in world units
  bool showGrid = false;                     // pixel grid
  std::optional<OutlineView> outlines;       // outline view
  bool frameOutlines = false;
  bool maskOutlines = false;
  double detailThresholdPx = 2;
  double greekBelowPx = 4;
  bool previewRasterImages = false;
  /// The decoded image of an asset, or null while loading.
  std::function<std::shared_ptr<SurfaceImage>(std::string_view assetId)> resolveImage;
  GlyphResolver resolveGlyph;
  /// The draw item of an id, for clippers that are not in the list.
  std::function<const DrawItem*(std::string_view id)> itemFor;
  std::optional<std::string> untruncated;    // a text node drawn without truncation
  std::optional<Rectangle> visible;          // world rectangle on screen
};

struct RenderStats {
  double lastFrameMs = 0;
  std::size_t drawn = 0, culled = 0, simplified = 0, blocks = 0, fillsComputed = 0, frames = 0;
  double avgFrameMs = 0;
  std::vector<double> recentFrameMs;  // the last 60
};

/// Fresh statistics: every count and time 0.
inline RenderStats createStats() { return {}; }

struct RendererOptions {
  bool alpha = false;
  bool desynchronized = false;
  /// Measures and shapes text for layout; null uses the surface's own text measurement.
  const TextMeasure* textMeasure = nullptr;
  /// Shapes glyph outlines (outline view, frozen glyphs); may be null.
  const TextShaper* textShaper = nullptr;
  /// Milliseconds, for frame statistics; null uses a steady clock.
  std::function<double()> clock;
};

class Canvas2DRenderer {
 public:
  /// Throws "Could not acquire a 2D rendering context" when surface is null.
  explicit Canvas2DRenderer(std::shared_ptr<DrawingSurface> surface, RendererOptions options = {});
  ~Canvas2DRenderer();
  Canvas2DRenderer(const Canvas2DRenderer&) = delete;
  Canvas2DRenderer& operator=(const Canvas2DRenderer&) = delete;

  static constexpr const char* name = "canvas2d";

  /// The surface becomes max(1, round(width·dpr)) × max(1, round(height·dpr)) device pixels.
  void resize(double width, double height, double dpr);
  void render(const DrawItems& items, const Viewport& viewport, const RenderOptions& options);
  /// Copies another surface of the same size onto this one unchanged.
  void present(const ImageSource& source);

  DrawingSurface& element() noexcept;
  const std::shared_ptr<DrawingSurface>& surface() const noexcept;
  struct Size {
    int width = 0, height = 0;
    double dpr = 1;
  };
  Size size() const noexcept;
  RenderStats& stats() noexcept;

  void invalidateTextLayout();
  void releaseDrawingCaches();
  void releaseRasterCaches();
  void destroy();

  /// The renderer's surface, caches and frame state, opaque outside its sources.
  struct State;

 private:
  std::unique_ptr<State> state_;
};

// ---- functions other parts use ----

/// The compositing operation of a blend mode name; "normal" and unknown names are source-over.
CompositeOperation blendToComposite(std::string_view mode) noexcept;
/// How far paint reaches beyond the item's bounds, in world units: the largest visible stroke
/// weight, twice a layer blur's radius, a drop shadow's |x| + |y| + 2·blur + spread, times the
/// world transform's largest coefficient; infinity for text and background blurs. Memoised
/// on the item until its epoch changes.
double overhangOf(const DrawItem& item);
/// True with a visible layer blur, or below full opacity with more than one visible paint
/// (fills, strokes that draw, effects), which would otherwise show through each other.
bool needsOwnLayer(const Node& node, double opacity);
/// The radius of the first visible blur of that kind with a positive finite radius, else 0.
double layerBlurOf(const Node& node);
double backgroundBlurOf(const Node& node);
constexpr double blurSigma(double radius) noexcept { return radius / 2; }
/// Whether a "#rgb" or "#rrggbb" colour is dark (luma below 128); anything else is light.
bool isDark(std::string_view colour);

/// The natural size of an image or a video frame; 0 × 0 for none.
IntrinsicSize intrinsicSize(const ImageSource* source) noexcept;
/// An eight-digit hex colour as the opaque colour it shows over the canvas grey
/// (245, 245, 247); any other text unchanged.
std::string opaqueCanvasBackground(std::string_view colour);

}  // namespace kovra
