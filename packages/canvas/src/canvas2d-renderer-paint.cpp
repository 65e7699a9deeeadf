// Paints: solid colours, gradients (cached), diamond gradients rendered to a pattern, and
// image patterns with colour adjustments and reduced preview copies.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "canvas2d-renderer-gradient-data.hpp"
#include "canvas2d-renderer-internal.hpp"
#include "kovra/canvas/image-adjust.hpp"

namespace kovra::renderer {
namespace {

void appendNumber(std::string& key, double v) {
  // Seventeen significant digits tell any two different doubles apart, and the comma keeps
  // neighbours separate, so 1 then 23 cannot read as 12 then 3. The longest double takes 24
  // characters, which fits with the comma and terminator.
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.17g,", v);
  key += buffer;
}

// The key covers node, use, type, size, stops, end points and opacity. Changing one of these
// misses the cache and builds a new gradient, so entries need no explicit invalidation. A new
// input to buildGradient must be added here too, or old paints would be reused.
std::string gradientKey(const Node& node, const Value& paint, bool forStroke, const GradientData& data) {
  std::string key = node.id;
  if (forStroke) key += ":stroke";
  key += '|';
  key += paint["type"].asString();
  key += '|';
  appendNumber(key, node.number(Field::width));
  appendNumber(key, node.number(Field::height));
  for (const GradientStopData& stop : data.stops) {
    appendNumber(key, stop.position);
    appendNumber(key, stop.color.r);
    appendNumber(key, stop.color.g);
    appendNumber(key, stop.color.b);
    appendNumber(key, stop.opacity);
  }
  appendNumber(key, data.fromX);
  appendNumber(key, data.fromY);
  appendNumber(key, data.toX);
  appendNumber(key, data.toY);
  appendNumber(key, paint["opacity"].numberOr(1));
  return key;
}

// A stop at 1.2 is clamped to 1. The paint's opacity is folded into each stop, so a 0.5 stop under
// opacity 0.8 becomes 0.4 and callers need no extra alpha.
void addStops(SurfaceGradient& gradient, const GradientData& data, double opacity) {
  for (const GradientStopData& stop : data.stops)
    gradient.addColorStop(std::clamp(stop.position, 0.0, 1.0),
                          colourOf(rgb(stop.color.r, stop.color.g, stop.color.b), stop.opacity * opacity));
}

CachedPaint diamondPaint(DrawingSurface& surface, const Value& paint, const GradientData& data, double w,
                         double h, double opacity) {
  // Sides that are not finite or are below 1 become 1, which keeps the division below finite and
  // the tile at least one pixel wide and high.
  w = std::isfinite(w) ? std::max(w, 1.0) : 1;
  h = std::isfinite(h) ? std::max(h, 1.0) : 1;
  // The tile has twice the box's resolution until its longer side would pass 2048 pixels: 800 by
  // 400 gives 1600 by 800, while 4096 by 1000 is halved to 2048 by 500.
  const double scale = std::min(2.0, 2048 / std::max(w, h));
  std::shared_ptr<DrawingSurface> tile = surface.createSurface(static_cast<int>(std::ceil(w * scale)),
                                                               static_cast<int>(std::ceil(h * scale)));
  if (!tile) return CachedPaint{SurfacePaint{colourOf(rgb(0, 0, 0), 0), nullptr, nullptr}, nullptr};
  // With this scale on the tile, the quadrants can be drawn in the box's own units.
  tile->setTransform(Matrix{scale, 0, 0, scale, 0, 0});
  for (const DiamondQuadrantData& q : diamondQuadrantData(paint, w, h)) {
    std::shared_ptr<SurfaceGradient> gradient = tile->createLinearGradient(q.fromX, q.fromY, q.toX, q.toY);
    if (!gradient) continue;
    addStops(*gradient, data, opacity);
    // Each quadrant is clipped to its four corners and then the whole box is filled. The restore
    // drops that clip; otherwise the next one would intersect with it and leave almost nothing to
    // paint.
    tile->save();
    tile->beginPath();
    tile->moveTo(q.corners[0], q.corners[1]);
    for (int i = 1; i < 4; ++i) tile->lineTo(q.corners[2 * i], q.corners[2 * i + 1]);
    tile->closePath();
    tile->clip();
    tile->setFillStyle(SurfacePaint{"", gradient, nullptr});
    tile->fillRect(0, 0, w, h);
    tile->restore();
  }
  std::shared_ptr<SurfacePattern> pattern = surface.createPattern(*tile, false);
  if (!pattern) return CachedPaint{SurfacePaint{colourOf(rgb(0, 0, 0), 0), nullptr, nullptr}, nullptr};
  // The inverse of the tile's scale brings its pixels back to box units, so at scale 2 pixel 1600
  // lands at 800.
  pattern->setTransform(Matrix{1 / scale, 0, 0, 1 / scale, 0, 0});
  // The tile travels with the paint, so it lives as long as the cache entry whose pattern was made
  // from it.
  return CachedPaint{SurfacePaint{"", nullptr, pattern}, tile};
}

CachedPaint buildGradient(DrawingSurface& surface, const Value& paint, const GradientData& data, double w,
                          double h) {
  const std::string_view type = paint["type"].asString();
  const double opacity = paint["opacity"].numberOr(1);
  if (type == "diamond-gradient") return diamondPaint(surface, paint, data, w, h, opacity);
  // End points are fractions of the box. In a 200 by 100 box, a radial gradient from (0.5, 0.5) to
  // (1, 0.5) has its centre at (100, 50) and radius 100.
  const double x0 = data.fromX * w, y0 = data.fromY * h, x1 = data.toX * w, y1 = data.toY * h;
  std::shared_ptr<SurfaceGradient> gradient;
  if (type == "radial-gradient") {
    double r = std::hypot(x1 - x0, y1 - y0);
    // Coinciding end points would give radius 0; the negated test catches NaN as well.
    if (!(r > 0)) r = 1;
    gradient = surface.createRadialGradient(x0, y0, 0, x0, y0, r);
  } else if (type == "angular-gradient") {
    gradient = surface.createConicGradient(std::atan2(y1 - y0, x1 - x0), x0, y0);
  }
  // This makes the linear type, and also stands in when the surface returns no radial or conic
  // gradient.
  if (!gradient) gradient = surface.createLinearGradient(x0, y0, x1, y1);
  if (!gradient) return CachedPaint{SurfacePaint{colourOf(rgb(0, 0, 0), 0), nullptr, nullptr}, nullptr};
  addStops(*gradient, data, opacity);
  return CachedPaint{SurfacePaint{"", gradient, nullptr}, nullptr};
}

bool isGradientType(std::string_view type) noexcept {
  return type == "linear-gradient" || type == "radial-gradient" || type == "angular-gradient" ||
         type == "diamond-gradient";
}

std::shared_ptr<SurfaceImage> adjustedImage(State& state, DrawingSurface& surface, const std::string& assetId,
                                            const std::shared_ptr<SurfaceImage>& image, const Value& adjustments) {
  std::string key = assetId + ":" + adjustmentKey(adjustments);
  auto found = state.adjustedImages.find(key);
  if (found != state.adjustedImages.end()) return found->second;
  const int w = image->imageWidth(), h = image->imageHeight();
  std::unique_ptr<DrawingSurface> copy = surface.createSurface(w, h);
  // Every failure from here on returns the unadjusted picture and stores nothing, so the next draw
  // tries again.
  if (!copy || !copy->canReadPixels()) return image;
  copy->drawImage(*image, 0, 0);
  RgbaPixels pixels = copy->getImageData(0, 0, w, h);
  if (pixels.width != w || pixels.height != h) return image;
  adjustPixels(pixels, adjustments);
  std::shared_ptr<SurfaceImage> adjusted = surface.createImage(pixels);
  if (!adjusted) return image;
  // A full cache is emptied as a whole rather than entry by entry; shared ownership keeps copies
  // still in use alive.
  if (state.adjustedImages.size() >= ADJUSTED_IMAGE_LIMIT) state.adjustedImages.clear();
  state.adjustedImages.emplace(std::move(key), adjusted);
  return adjusted;
}

// A copy reduced by factor, drawn with high-quality smoothing; null when none can be made
// or it would be too large.
std::shared_ptr<ImageSource> reducedCopy(DrawingSurface& surface, const ImageSource& source, int factor) {
  const int w = source.imageWidth(), h = source.imageHeight();
  // Rounding up keeps each side at least one pixel: 1001 by 600 at factor 4 becomes 251 by 150.
  const int cw = static_cast<int>(std::ceil(static_cast<double>(w) / factor));
  const int ch = static_cast<int>(std::ceil(static_cast<double>(h) / factor));
  // The byte count is worked out in double, so large sides cannot overflow int.
  if ((cw == w && ch == h) || static_cast<double>(cw) * ch * 4 > static_cast<double>(PREVIEW_BYTES_LIMIT))
    return nullptr;
  std::shared_ptr<DrawingSurface> copy = surface.createSurface(cw, ch);
  if (!copy) return nullptr;
  copy->setImageSmoothing(true, true);
  copy->drawImage(source, 0, 0, w, h, 0, 0, cw, ch);
  return copy;
}

}  // namespace

// The list runs from most to least recently used. A hit moves to the front, and make runs only on
// a miss. A null copy is not stored, so a later call tries again.
std::shared_ptr<ImageSource> RasterPreviewCache::get(const std::shared_ptr<const ImageSource>& source, int factor,
                                                     const std::function<std::shared_ptr<ImageSource>()>& make) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    // Neither side ordering before the other means both share one owner. This compares identity
    // without locking the weak reference, which does not keep the original picture alive.
    if (it->factor == factor && !it->source.owner_before(source) && !source.owner_before(it->source) &&
        !it->source.expired()) {
      entries_.splice(entries_.begin(), entries_, it);
      return entries_.front().copy;
    }
  }
  std::shared_ptr<ImageSource> copy = make();
  if (!copy) return nullptr;
  std::size_t bytes = static_cast<std::size_t>(copy->imageWidth()) * static_cast<std::size_t>(copy->imageHeight()) * 4;
  // Entries leave from the back until both the byte and entry limits allow the new one. A copy
  // over the byte limit by itself would still be stored once the list is empty; reducedCopy
  // refuses to make such copies.
  while (!entries_.empty() && (bytes_ + bytes > PREVIEW_BYTES_LIMIT || entries_.size() >= PREVIEW_ENTRY_LIMIT)) {
    // The bytes are subtracted before the entry is destroyed, so bytes_ stays the sum over the
    // list.
    bytes_ -= entries_.back().bytes;
    entries_.pop_back();
  }
  entries_.push_front(Entry{source, factor, copy, bytes});
  bytes_ += bytes;
  return copy;
}

void RasterPreviewCache::clear() noexcept {
  entries_.clear();
  bytes_ = 0;
}

// A gradient is represented by the first stop in its list, with stop and paint opacity multiplied.
// Images and gradients without stops are passed over, and nullopt means no fill gave a colour.
std::optional<std::string> firstFillColour(const Node& node) {
  for (const Value& paint : node.get(Field::fills).asList()) {
    if (!visibleRecord(paint)) continue;
    std::string_view type = paint["type"].asString();
    if (type == "solid") return colourOf(paint["color"], paint["opacity"].numberOr(1));
    if (isGradientType(type)) {
      GradientData data = gradientData(paint);
      if (data.stops.empty()) continue;
      const GradientStopData& first = data.stops.front();
      return colourOf(rgb(first.color.r, first.color.g, first.color.b),
                      first.opacity * paint["opacity"].numberOr(1));
    }
  }
  return std::nullopt;
}

SurfacePaint imagePaintFor(State& state, DrawingSurface& surface, const Value& paint, double boxWidth,
                           double boxHeight, bool imageNode, bool& placeholder) {
  placeholder = true;
  const SurfacePaint fallback{PLACEHOLDER_FILL, nullptr, nullptr};
  const RenderOptions& options = *state.frame.options;
  std::string assetId(paint["assetId"].asString());
  std::shared_ptr<SurfaceImage> image = options.resolveImage ? options.resolveImage(assetId) : nullptr;
  if (!image || image->imageWidth() <= 0 || image->imageHeight() <= 0) return fallback;
  if (!isNeutralAdjustment(paint["adjustments"]))
    image = adjustedImage(state, surface, assetId, image, paint["adjustments"]);
  const double iw = image->imageWidth(), ih = image->imageHeight();
  const bool tile = paint["scaleMode"].stringOr("fill") == "tile";
  Matrix matrix = imagePatternMatrix(paint, iw, ih, boxWidth, boxHeight);
  const ImageSource* source = image.get();
  // Declared outside the block below because source may point into it until the pattern is
  // created.
  std::shared_ptr<ImageSource> reduced;
  if (imageNode && options.previewRasterImages) {
    // This reads the surface's current transform, so the node's transform must be set before the
    // call. The larger of the two axis scales decides, so the less reduced axis keeps enough
    // detail.
    Matrix shown = multiply(surface.getTransform(), matrix);
    double scale = std::max(std::hypot(shown.a, shown.b), std::hypot(shown.c, shown.d));
    if (scale > 0 && scale <= 1.0 / 8) {
      // The factor is the largest power of two that leaves the copy shown at no more than half
      // size, capped at 64. A scale of 1/8 gives 4 and 1/16 gives 8; 0.1 gives 4, so the copy is
      // drawn at 0.4.
      int factor = static_cast<int>(std::min(64.0, std::pow(2.0, std::floor(-std::log2(2 * scale)))));
      reduced = state.previews.get(image, factor, [&] { return reducedCopy(surface, *image, factor); });
      if (reduced) {
        // The real size ratio is used, not the factor, because the copy's sides were rounded up:
        // 1001 over 251 is about 3.988, not 4.
        matrix = multiply(matrix, Matrix{iw / reduced->imageWidth(), 0, 0, ih / reduced->imageHeight(), 0, 0});
        source = reduced.get();
      }
    }
  }
  std::shared_ptr<SurfacePattern> pattern = surface.createPattern(*source, tile);
  if (!pattern) return fallback;
  pattern->setTransform(matrix);
  placeholder = false;
  return SurfacePaint{"", nullptr, pattern};
}

// Solids and gradients return alpha 1 with opacity already in their colours. For an image the
// caller must apply alpha itself, and nullopt means there is nothing to draw.
std::optional<SurfacePaint> surfacePaintFor(State& state, DrawingSurface& surface, const Value& paint,
                                            const Node& node, bool forStroke, double& alpha) {
  alpha = 1;
  std::string_view type = paint["type"].asString();
  if (type == "solid") return SurfacePaint{colourOf(paint["color"], paint["opacity"].numberOr(1)), nullptr, nullptr};
  if (isGradientType(type)) {
    GradientData data = gradientData(paint);
    std::string key = gradientKey(node, paint, forStroke, data);
    auto found = state.gradients.find(key);
    if (found != state.gradients.end()) return found->second.paint;
    if (state.gradients.size() >= GRADIENT_CACHE_LIMIT) state.gradients.clear();
    CachedPaint built = buildGradient(surface, paint, data, node.number(Field::width), node.number(Field::height));
    // The paint is copied out before built is moved into the map.
    SurfacePaint result = built.paint;
    state.gradients.emplace(std::move(key), std::move(built));
    return result;
  }
  if (type == "image") {
    double opacity = paint["opacity"].numberOr(1);
    // Written this way, the test rejects NaN along with zero and negative opacity.
    if (!(opacity > 0)) return std::nullopt;
    alpha = opacity;
    bool placeholder = false;
    // Passing false keeps reduced previews to image nodes. The placeholder result is dropped, so a
    // missing picture in a fill shows the fallback colour without a border.
    return imagePaintFor(state, surface, paint, node.number(Field::width), node.number(Field::height), false,
                         placeholder);
  }
  return std::nullopt;
}

}  // namespace kovra::renderer
