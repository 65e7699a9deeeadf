#pragma once
// What the renderer's source files share: the renderer's state (surface, caches, the
// frame being drawn) and the drawing steps each file provides. Not a public header.

#include <chrono>
#include <cmath>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "canvas2d-renderer-steps.hpp"
#include "kovra/canvas/canvas2d-renderer.hpp"
#include "kovra/canvas/font-availability.hpp"
#include "kovra/canvas/node-geometry.hpp"
#include "kovra/canvas/path.hpp"
#include "kovra/canvas/text-layout.hpp"

namespace kovra::renderer {

inline constexpr std::size_t GRADIENT_CACHE_LIMIT = 500;
inline constexpr std::size_t PATH_CACHE_LIMIT = 2000;
inline constexpr std::size_t ADJUSTED_IMAGE_LIMIT = 32;
inline constexpr std::size_t PREVIEW_BYTES_LIMIT = 16u << 20;
inline constexpr std::size_t PREVIEW_ENTRY_LIMIT = 128;
inline constexpr double MIN_DOT_ZOOM = 0.2;
inline constexpr double MIN_DOT_GAP_PX = 14;
inline constexpr double PIXEL_GRID_MIN_ZOOM = 4;
inline constexpr double SMALL_BOX_MIN_PX = 0.75;
inline constexpr double LAYER_MARGIN_PX = 64;
inline constexpr double BACKGROUND_BLUR_MARGIN_PX = 8;
inline constexpr double PLACEHOLDER_OUTLINE_MIN = 40;
// A blur wider than the surface looks the same as one as wide (a near-flat wash), and
// shadows are offset at most this far: bounding them keeps hostile documents from asking
// the surface for unbounded work.
inline double maxDeviceSigma(const DrawingSurface& surface) noexcept {
  return std::max(16, std::max(surface.width(), surface.height()));
}
inline constexpr double MAX_DEVICE_OFFSET = 1e6;

/// A number field, with the fallback for anything missing or not finite.
inline double finiteNumber(const Value& value, double fallback) noexcept {
  double v = value.numberOr(fallback);
  return std::isfinite(v) ? v : fallback;
}

inline constexpr const char* OUTLINE_INK = "#5b6470";
inline constexpr const char* FRAME_OUTLINE = "rgba(139,92,246,0.55)";
inline constexpr const char* MASK_OUTLINE = "rgba(236,72,153,0.75)";
inline constexpr const char* PLACEHOLDER_FILL = "#e6e8eb";
inline constexpr const char* PLACEHOLDER_STROKE = "#c3c8ce";
inline constexpr const char* GREEK_COLOUR = "#8a8f98";

/// A gradient or diamond pattern with what keeps it alive.
struct CachedPaint {
  SurfacePaint paint;
  std::shared_ptr<DrawingSurface> holder;  // the diamond's off-screen surface
};

/// Reduced copies of large images, least recently used first out.
class RasterPreviewCache {
 public:
  /// The copy of source reduced by factor, made by make() when missing; null when make gives none.
  /// Entries hold their source weakly: a copy is never handed out for another image that
  /// happens to live at the address of a freed one.
  std::shared_ptr<ImageSource> get(const std::shared_ptr<const ImageSource>& source, int factor,
                                   const std::function<std::shared_ptr<ImageSource>()>& make);
  void clear() noexcept;
  std::size_t bytes() const noexcept { return bytes_; }
  std::size_t size() const noexcept { return entries_.size(); }

 private:
  struct Entry {
    std::weak_ptr<const ImageSource> source;
    int factor;
    std::shared_ptr<ImageSource> copy;
    std::size_t bytes;
  };
  std::list<Entry> entries_;  // most recently used first
  std::size_t bytes_ = 0;
};

/// A text drawing remembered while its node's layout inputs and fills stay the same values.
struct CachedText {
  LayoutInputs inputs;
  Value fills;
  bool untruncated = false;
  TextDrawing drawing;
  // The stored glyphs as one path, made on first use while the node's `frozen` value is the same.
  Value frozen;
  std::optional<Path> glyphs;
  std::size_t lastFrame = 0;  // the frame that last drew it
};

/// The glyph outlines of a text for the outline view, kept while its layout inputs are the same.
struct CachedOutline {
  LayoutInputs inputs;
  Path outline;
  std::size_t lastFrame = 0;
};

/// Text entries not drawn for this many frames are dropped (checked every as many frames, so
/// within twice as many): texts of nodes that are gone do not stay, since the cache holds
/// no node, only values of one.
inline constexpr std::size_t TEXT_CACHE_IDLE_FRAMES = 600;

/// Per frame: the viewport and options being drawn.
struct Frame {
  const RenderOptions* options = nullptr;
  double x = 0, y = 0, zoom = 1, dpr = 1, k = 1;
  bool outlineView = false;
  const DrawItems* items = nullptr;
  Rectangle area;  // the world rectangle drawn; items that paint nothing inside it are culled
  std::unordered_map<std::string_view, const DrawItem*> lookup;  // built on first use
  bool lookupBuilt = false;
};

/// A visible stroke as drawing needs it.
struct StrokeFacts {
  std::size_t index = 0;              // in the node's strokes
  std::optional<std::string> colour;  // the colour of a solid paint
  double weight = 0, inset = 0, miterLimit = 4;
  LineCap cap = LineCap::butt;
  LineJoin join = LineJoin::miter;
  std::vector<double> dash;
  std::optional<std::vector<StrokeSide>> sides;
  std::optional<std::vector<StrokeBand>> bands;
  std::vector<std::optional<std::string>> bandColours;  // shaded solid colours, per band
  std::vector<CapMark> marks;
};

/// The strokes of a node that draw anything, in list order.
std::vector<StrokeFacts> readStrokeFacts(const Node& node);

/// What the frame loop needs of a node, read once per draw item and epoch (kept in the
/// item's memo).
struct NodeFacts {
  bool hidden = false;
  bool activeMask = false;
  bool normalBlend = true;
  CompositeOperation composite = CompositeOperation::sourceOver;
  int paints = 0;  // visible fills, weighted strokes and effects
  double layerBlur = 0;
  double backgroundBlur = 0;
  FillRule rule = FillRule::nonZero;
  double largestRadius = 0;  // of the corner radii, 0 without
  Value firstShadow;  // the first visible drop shadow, undefined without one
  bool innerShadows = false;  // any visible inner shadow
  std::vector<std::optional<std::string>> fillColours;  // per fill: the colour of a visible solid
  std::vector<StrokeFacts> strokes;
  // The outline at inset 0: the surface's rectangle or ellipse, or a path without arcs.
  enum class Shape : std::uint8_t { rect, ellipse, path } shape = Shape::path;
  double x = 0, y = 0, width = 0, height = 0;  // the rectangle, or the ellipse's centre and radii
  Path path;
};

/// The dense record of an item drawn on a surface that draws paint steps: what the frame
/// loop needs of it, taken once per item and epoch from the memo, colours parsed and
/// outlines resolved, so that a steady repaint reads these records in a row instead of the
/// memo, its facts and the node. The parts the loop may not need are read when first needed
/// (-1), as the memo reads them, so that the statistics count the same.
struct ItemStep {
  const DrawItem* item = nullptr;
  std::uint64_t epoch = 0, token = 0;
  bool skip = false;  // a slice, hidden, or an active mask
  bool text = false;
  bool normalBlend = true;
  std::int8_t small = -1;   // the small-item colour: 0 none, 1 parsed, 2 drawn by the canvas calls
  std::int8_t plain = -1;   // the plain-box colour, likewise
  std::int8_t simple = -1;  // drawable as a paint step in full: 0 no, 1 yes
  int paints = 0;
  double overhang = 0;  // node units (overhangInNodeUnits)
  // The paint step in node space (when simple), in the order drawing reads it.
  StepShape shape;
  FillRule rule = FillRule::nonZero;
  bool hasFill = false, hasStroke = false;
  LineJoin join = LineJoin::miter;
  css::Rgba fill, stroke;
  double weight = 0, miterLimit = 10;
  StepShape strokeShape;
  // The colours of the fast paths' boxes.
  css::Rgba smallColour, plainColour;
  std::shared_ptr<const void> keep;        // the facts the fill outline lies in
  std::shared_ptr<const Path> keepStroke;  // the stroke's own outline path
};

/// A device-pixel rectangle.
struct PixelRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool empty() const noexcept { return width <= 0 || height <= 0; }
};

}  // namespace kovra::renderer

namespace kovra {

struct Canvas2DRenderer::State {
  std::shared_ptr<DrawingSurface> surface;
  RendererOptions options;
  std::unique_ptr<ContextMeasure> surfaceMeasure;
  std::unique_ptr<FontAvailability> fonts;
  double dpr = 1;
  bool destroyed = false;
  RenderStats stats;

  std::unordered_map<std::string, renderer::CachedPaint> gradients;
  std::unordered_map<std::string, std::shared_ptr<const Path>> paths;
  std::unordered_map<std::string, renderer::CachedText> texts;
  std::unordered_map<std::string, renderer::CachedOutline> textOutlines;
  std::unordered_map<std::string, std::shared_ptr<SurfaceImage>> adjustedImages;
  renderer::RasterPreviewCache previews;
  std::unique_ptr<DrawingSurface> scratch;
  std::unique_ptr<DrawingSurface> blur;

  renderer::Frame frame;
  // What the target surface was last set to by the item loop; empty when unknown.
  std::optional<double> lastAlpha;
  std::optional<CompositeOperation> lastComposite;
  std::optional<Matrix> lastTransform;
  std::vector<std::string> appliedClips;
  // The dense records of the items drawn, in the order first drawn (each item's memo knows
  // its place); dropped on resize and releaseDrawingCaches, and when they outnumber
  // STEP_RECORDS_PER_ITEM times the longest list drawn since, plus STEP_RECORDS_SPARE.
  std::vector<renderer::ItemStep> steps;
  std::size_t stepsLargestList = 0;
  std::uint64_t stepSerial = 0;
  // The opacity the node being drawn has on the surface it is drawn on.
  double nodeAlpha = 1;

  const TextMeasure& measure() const { return options.textMeasure ? *options.textMeasure : *surfaceMeasure; }
  double now() const;
  void forgetSurfaceState() noexcept {
    lastAlpha.reset();
    lastComposite.reset();
    lastTransform.reset();
  }
};

}  // namespace kovra

namespace kovra::renderer {

using State = Canvas2DRenderer::State;

// ---- per-item memo (canvas2d-renderer-facts.cpp) ----
/// The item's memo, emptied first when its epoch moved on.
DrawItemMemo& memoOf(const DrawItem& item);
/// The item's facts (vector outlines through the renderer's path cache).
const NodeFacts& factsOf(State& state, const DrawItem& item);
/// Traces the item's outline at inset 0 from its facts.
void traceItemOutline(State& state, DrawingSurface& surface, const DrawItem& item);
/// The outline at inset 0 as the facts hold it (a path shape points into the facts).
StepShape itemShape(const NodeFacts& facts) noexcept;

// ---- geometry helpers (canvas2d-renderer-geometry.cpp) ----
/// k·world with the viewport's origin subtracted: node space to device pixels.
Matrix deviceMatrix(const Frame& frame, const Matrix& world) noexcept;
/// The screen-pixel transform (scale by dpr).
Matrix screenMatrix(const Frame& frame) noexcept;
/// The world rectangle in device pixels, rounded outwards and clamped to the surface.
PixelRect devicePixels(const Frame& frame, const Rectangle& world, double grow, int surfaceWidth,
                       int surfaceHeight) noexcept;
/// The largest |a|, |b|, |c|, |d|.
double largestScale(const Matrix& m) noexcept;
/// How far an item's paint reaches past its box in node units (memoised per epoch), and
/// that reach in world units under the item's current world matrix (overhangOf).
double overhangInNodeUnits(const DrawItem& item);
double worldOverhang(const DrawItem& item, double nodeUnits) noexcept;
/// √|det|, the factor lengths in node units grow by.
double lengthScale(const Matrix& m) noexcept;
FillRule fillRuleOf(const Node& node) noexcept;
/// Traces the node's outline at the inset, through the surface's own rectangle and ellipse
/// primitives where they give the same outline, else the outline path (vector paths cached).
void traceOutline(State& state, DrawingSurface& surface, const Node& node, double inset = 0);
/// The node's outline at the inset as traceOutline draws it; a path shape points into `holder`.
StepShape outlineShape(State& state, const Node& node, double inset, std::shared_ptr<const Path>& holder);
void traceShape(DrawingSurface& surface, const StepShape& shape);
/// The node's outline path at the inset (vector paths from the path cache).
std::shared_ptr<const Path> outlinePath(State& state, const Node& node, double inset = 0);
void tracePolygon(DrawingSurface& surface, const std::vector<PathPoint>& points);
bool visibleRecord(const Value& record) noexcept;
/// A visible stroke with a visible paint and a positive weight (or side weight).
bool strokeDraws(const Value& stroke) noexcept;
bool hasVisibleStroke(const Node& node) noexcept;
/// Visible fills, strokes that draw and visible effects: the paints that would show through
/// each other at partial opacity.
int visiblePaintCount(const Node& node) noexcept;
bool hasVisibleEffects(const Node& node) noexcept;
std::string colourOf(const Value& color, double opacity);

// ---- paints (canvas2d-renderer-paint.cpp) ----
/// The first visible solid fill's colour, or a gradient's first stop; nothing otherwise.
std::optional<std::string> firstFillColour(const Node& node);
/// The surface paint of a node's paint; `alpha` receives an extra opacity factor (image
/// paints carry their opacity there). Nothing for a paint that draws nothing.
std::optional<SurfacePaint> surfacePaintFor(State& state, DrawingSurface& surface, const Value& paint,
                                            const Node& node, bool forStroke, double& alpha);
/// The pattern of an image paint for a box, or the placeholder colour.
SurfacePaint imagePaintFor(State& state, DrawingSurface& surface, const Value& paint, double boxWidth,
                           double boxHeight, bool imageNode, bool& placeholder);

// ---- strokes and effects ----
void drawStrokes(State& state, DrawingSurface& surface, const DrawItem& item);
void setDropShadow(DrawingSurface& surface, const Frame& frame, const Matrix& world, const Value& effect);
void drawInnerShadows(State& state, DrawingSurface& surface, const DrawItem& item);
void drawBackgroundBlur(State& state, const DrawItem& item);
/// Draws the source's region onto the target at the same place (identity transform set by
/// the caller), blurred with sigma device pixels.
void drawBlurredRegion(State& state, DrawingSurface& target, DrawingSurface& source, const PixelRect& region,
                       double sigma);
/// A surface at least width × height, made or resized on demand; null when none can be made.
DrawingSurface* workSurface(State& state, std::unique_ptr<DrawingSurface>& slot, int width, int height,
                            bool exact);

// ---- nodes ----
void drawItemInFull(State& state, const DrawItem& item);
/// Fills, image, text, strokes and inner shadows of the node under the surface's current transform.
void drawNode(State& state, DrawingSurface& surface, const DrawItem& item);
void drawText(State& state, DrawingSurface& surface, const DrawItem& item);
/// The text layout's drawing, or nothing when the node's text cannot be laid out.
TextDrawing safeTextDrawing(const TextMeasure& measure, const Node& node, const TextDrawOptions& options);
/// The greek bars or text drawing of a text node (cached while its inputs stay the same).
const TextDrawing& textDrawingFor(State& state, const Node& node, TextDrawing& scratch);
/// The cache entry of a text node drawn as text; null when it is greeked or not cached.
CachedText* cachedTextFor(State& state, const Node& node);
/// The glyph outlines of a text node through the shaper (cached while its inputs stay the same).
const Path& textOutlineFor(State& state, const TextShaper& shaper, const Node& node);
/// Drops text entries not used for TEXT_CACHE_IDLE_FRAMES frames.
void dropIdleTexts(State& state);
std::string textColourCss(const TextColour& colour);

// ---- frame steps ----
bool isSmallOnScreen(const State& state, const DrawItem& item);
/// The memoised first fill colour of a small item; null when it has none.
const std::string* smallItemColour(State& state, const DrawItem& item);
void updateClipStack(State& state, const DrawItem& item);
void unwindClips(State& state);
bool tryFastPaths(State& state, const DrawItem& item);
/// The memoised colour of an item drawn as a plain box; null when it is not one.
const std::string* plainBoxColour(State& state, const DrawItem& item);
/// Whether paint reaching `reach` beyond the item's bounds misses the frame's area.
bool isCulled(const Frame& frame, const DrawItem& item, double reach) noexcept;

// ---- paint steps (canvas2d-renderer-steps.cpp) ----
inline constexpr std::size_t STEP_RECORDS_PER_ITEM = 4;
inline constexpr std::size_t STEP_RECORDS_SPARE = 4096;
/// Drops the records when they grew past their bound.
void prepareSteps(State& state, std::size_t count);
/// The item at `position` of the frame loop through its dense record, drawing simple
/// items as paint steps on `direct` and everything else as the loop does.
void drawItemWithStep(State& state, PaintStepSurface& direct, std::size_t position, const DrawItem& item);
void drawGrids(State& state);
void drawStructureOutlines(State& state);
void drawOutlineView(State& state, const DrawItem& item);
const DrawItem* itemForId(State& state, std::string_view id);

// ---- surface state, set only when it changes ----
void useTransform(State& state, const Matrix& matrix);
void useAlpha(State& state, double alpha);
void useComposite(State& state, CompositeOperation operation);

}  // namespace kovra::renderer
