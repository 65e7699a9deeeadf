#pragma once
// The Cairo drawing surface's parts, shared by its source files: the canvas state it keeps
// beside Cairo's, its paints, and the surface class.

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <utility>
#include <unordered_map>
#include <vector>

#include "../canvas2d-renderer-steps.hpp"
#include "../css-values.hpp"
#include "kovra/canvas/drawing-surface-cairo.hpp"

namespace kovra::cairo_backend {

using css::Rgba;

/// A Cairo surface shared by the images, patterns and snapshots that use it.
using SurfaceHandle = std::shared_ptr<cairo_surface_t>;
SurfaceHandle adoptSurface(cairo_surface_t* surface);
/// A new premultiplied ARGB32 image surface, or null when Cairo cannot make one.
SurfaceHandle newImageSurface(int width, int height);
/// A copy of the rectangle of an image surface as a new ARGB32 surface (null when empty).
SurfaceHandle copyRegion(cairo_surface_t* source, int x, int y, int width, int height);

/// A rectangle in device pixels.
struct DeviceRect {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const noexcept { return !(x1 > x0 && y1 > y0); }
};
DeviceRect intersect(const DeviceRect& a, const DeviceRect& b) noexcept;
/// The device bounds of what filling or stroking the current path of cr would cover
/// (strokes with cr's line settings).
DeviceRect pathExtents(cairo_t* cr, bool stroke);
/// The device bounds of cr's clip (the surface when nothing clips).
DeviceRect clipExtents(cairo_t* cr);
/// pathExtents within clipExtents.
DeviceRect shapeExtents(cairo_t* cr, bool stroke);

class CairoGradient final : public SurfaceGradient {
 public:
  enum class Kind { linear, radial, conic };
  /// linear: x0, y0, x1, y1; radial: x0, y0, r0, x1, y1, r1; conic: start angle, x, y.
  CairoGradient(Kind kind, const std::array<double, 6>& parameters);
  ~CairoGradient() override;
  CairoGradient(const CairoGradient&) = delete;
  CairoGradient& operator=(const CairoGradient&) = delete;

  void addColorStop(double offset, const std::string& colour) override;

  Kind kind() const noexcept { return kind_; }
  /// Degenerate geometry (equal end points, equal circles, a negative radius) paints
  /// nothing, as on a canvas.
  bool paintsNothing() const noexcept { return paintsNothing_; }
  /// The linear or radial gradient as a Cairo pattern, every stop's alpha times `alpha`;
  /// owned by the gradient, valid until the next call.
  cairo_pattern_t* pattern(double alpha) const;
  /// Sets cr's source to the conic gradient evaluated at every device pixel of `area`.
  void setConicSource(cairo_t* cr, const DeviceRect& area, double alpha) const;

 private:
  struct Stop {
    double offset;
    Rgba colour;
  };
  Rgba colourAt(double t) const noexcept;

  Kind kind_;
  std::array<double, 6> p_;
  bool paintsNothing_ = false;
  std::vector<Stop> stops_;  // ordered by offset, equal offsets in the order added
  mutable cairo_pattern_t* cached_ = nullptr;
  mutable double cachedAlpha_ = -1;
};

class CairoImage final : public SurfaceImage {
 public:
  explicit CairoImage(SurfaceHandle surface) : surface_(std::move(surface)) {}
  int imageWidth() const override { return cairo_image_surface_get_width(surface_.get()); }
  int imageHeight() const override { return cairo_image_surface_get_height(surface_.get()); }
  const SurfaceHandle& surface() const noexcept { return surface_; }

 private:
  SurfaceHandle surface_;
};

class CairoPattern final : public SurfacePattern {
 public:
  CairoPattern(SurfaceHandle surface, bool repeat) : surface_(std::move(surface)), repeat_(repeat) {}
  void setTransform(const Matrix& matrix) override;
  const SurfaceHandle& surface() const noexcept { return surface_; }
  bool repeat() const noexcept { return repeat_; }
  const Matrix& transform() const noexcept { return transform_; }

 private:
  SurfaceHandle surface_;
  bool repeat_;
  Matrix transform_;
};

/// A fill or stroke paint as the state keeps it.
struct Paint {
  Rgba colour{0, 0, 0, 1};
  std::shared_ptr<CairoGradient> gradient;
  std::shared_ptr<CairoPattern> pattern;
};

struct Shadow {
  Rgba colour{0, 0, 0, 0};
  double blur = 0;
  double offsetX = 0, offsetY = 0;
  /// As on a canvas: a colour that shows, and a blur or an offset.
  bool visible() const noexcept { return colour.a > 0 && (blur > 0 || offsetX != 0 || offsetY != 0); }
};

/// What save() and restore() keep besides Cairo's own transform and clip.
struct State {
  Matrix transform;
  bool invertible = true;  // a singular transform draws nothing and adds nothing to the path
  double globalAlpha = 1;
  CompositeOperation operation = CompositeOperation::sourceOver;
  bool smoothing = true;
  bool highQuality = false;
  Paint fill;
  Paint stroke;
  double lineWidth = 1;
  LineCap cap = LineCap::butt;
  LineJoin join = LineJoin::miter;
  double miterLimit = 10;
  std::vector<double> dash;  // even length; empty for solid lines
  double dashOffset = 0;
  Shadow shadow;
  double blurSigma = 0;
  FontRequest font{{"sans-serif"}, 400, false, 10};
  double letterSpacing = 0;
};

/// The text shaper and the glyph outlines drawn with it, shared by a surface and the
/// surfaces made from it.
class TextResources {
 public:
  explicit TextResources(std::shared_ptr<const TextShaper> shaper) : shaper_(std::move(shaper)) {}
  const TextShaper& shaper();
  /// The outline of a glyph in em units, y up (empty for blank and bitmap glyphs).
  const Path& glyph(int face, std::uint32_t glyphId);

 private:
  std::shared_ptr<const TextShaper> shaper_;
  std::unordered_map<std::uint64_t, Path> glyphs_;
};

/// An image drawn by drawImage: the source surface and the map from user space into it.
struct ImageSourceFill {
  cairo_surface_t* surface = nullptr;
  cairo_matrix_t userToImage{};
};

/// What a drawing operation paints with: a state paint or an image.
struct Source {
  const Paint* paint = nullptr;
  const ImageSourceFill* image = nullptr;
};

/// The cosines and sines at both ends of one piece of an arc.
struct ArcPiece {
  double c0, s0, c1, s1;
};

/// The sweep of an arc as a canvas takes it: a whole turn when the angles are a turn or more
/// apart in the drawing direction, else the difference brought into that direction.
inline double canvasSweep(double startAngle, double endAngle, bool counterClockwise) noexcept {
  constexpr double TURN = 2 * PI;
  double sweep = endAngle - startAngle;
  if (!counterClockwise) {
    sweep = sweep >= TURN ? TURN : std::fmod(sweep, TURN);
    if (sweep < 0) sweep += TURN;
  } else {
    sweep = sweep <= -TURN ? -TURN : std::fmod(sweep, TURN);
    if (sweep > 0) sweep -= TURN;
  }
  return sweep;
}

/// Piece i of `pieces` of a sweep from startAngle.
inline ArcPiece arcPiece(double startAngle, double sweep, int pieces, int i) noexcept {
  double step = sweep / pieces;
  double t0 = startAngle + step * i, t1 = i + 1 == pieces ? startAngle + sweep : t0 + step;
  return {std::cos(t0), std::sin(t0), std::cos(t1), std::sin(t1)};
}

/// The four pieces of a whole turn from angle 0, the arc of every full ellipse, computed once.
const std::array<ArcPiece, 4>& fullTurnPieces() noexcept;

/// The cubics of an elliptical arc as a canvas draws it, one per quarter turn or less:
/// start(x, y) at the arc's first point, then curve(x1, y1, x2, y2, x, y) for each.
template <typename Start, typename Curve>
void ellipseCurves(double x, double y, double rx, double ry, double rotation, double startAngle, double endAngle,
                   bool counterClockwise, Start&& start, Curve&& curve) {
  const double sweep = canvasSweep(startAngle, endAngle, counterClockwise);
  const double cosR = std::cos(rotation), sinR = std::sin(rotation);
  auto point = [&](double c, double s) {
    double px = rx * c, py = ry * s;
    return std::pair{x + px * cosR - py * sinR, y + px * sinR + py * cosR};
  };
  auto tangent = [&](double c, double s) {
    double px = -rx * s, py = ry * c;
    return std::pair{px * cosR - py * sinR, px * sinR + py * cosR};
  };
  // Control arms of 4/3·tan(Δ/4) times the tangent.
  int pieces = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / (PI / 2) - 1e-9)));
  double k = 4.0 / 3.0 * std::tan(sweep / pieces / 4);
  const bool fullTurn = startAngle == 0 && sweep == 2 * PI;
  for (int i = 0; i < pieces; ++i) {
    const ArcPiece p = fullTurn ? fullTurnPieces()[static_cast<std::size_t>(i)] : arcPiece(startAngle, sweep, pieces, i);
    auto [x0, y0] = point(p.c0, p.s0);
    if (i == 0) start(x0, y0);
    auto [x3, y3] = point(p.c1, p.s1);
    auto [dx0, dy0] = tangent(p.c0, p.s0);
    auto [dx1, dy1] = tangent(p.c1, p.s1);
    curve(x0 + k * dx0, y0 + k * dy0, x3 - k * dx1, y3 - k * dy1, x3, y3);
  }
}

cairo_operator_t cairoOperator(CompositeOperation operation) noexcept;
/// The filter of images and patterns for the smoothing settings.
cairo_filter_t imageFilter(const State& state) noexcept;

class CairoSurface final : public DrawingSurface, public renderer::PaintStepSurface {
 public:
  CairoSurface(int width, int height, bool alpha, std::shared_ptr<TextResources> text);
  ~CairoSurface() override;
  CairoSurface(const CairoSurface&) = delete;
  CairoSurface& operator=(const CairoSurface&) = delete;

  int width() const override { return width_; }
  int height() const override { return height_; }
  void resize(int width, int height) override;

  void save() override;
  void restore() override;
  void setTransform(const Matrix& matrix) override;
  Matrix getTransform() const override { return state_.transform; }
  void setGlobalAlpha(double alpha) override;
  void setCompositeOperation(CompositeOperation operation) override { state_.operation = operation; }
  void setImageSmoothing(bool enabled, bool highQuality) override;

  void setFillStyle(const SurfacePaint& paint) override { setPaint(state_.fill, paint); }
  void setStrokeStyle(const SurfacePaint& paint) override { setPaint(state_.stroke, paint); }
  std::shared_ptr<SurfaceGradient> createLinearGradient(double x0, double y0, double x1, double y1) override;
  std::shared_ptr<SurfaceGradient> createRadialGradient(double x0, double y0, double r0, double x1, double y1,
                                                        double r1) override;
  std::shared_ptr<SurfaceGradient> createConicGradient(double startAngle, double x, double y) override;
  std::shared_ptr<SurfacePattern> createPattern(const ImageSource& source, bool repeat) override;

  void moveTo(double x, double y) override;
  void lineTo(double x, double y) override;
  void bezierCurveTo(double x1, double y1, double x2, double y2, double x, double y) override;
  void closePath() override;
  void beginPath() override { cairo_new_path(cr_); }
  void arc(double x, double y, double radius, double startAngle, double endAngle, bool counterClockwise) override;
  void ellipse(double x, double y, double radiusX, double radiusY, double rotation, double startAngle,
               double endAngle, bool counterClockwise) override;
  void rect(double x, double y, double width, double height) override;

  void fill(FillRule rule) override;
  void stroke() override;
  void clip(FillRule rule) override;

  void setLineWidth(double width) override;
  void setLineCap(LineCap cap) override { state_.cap = cap; }
  void setLineJoin(LineJoin join) override { state_.join = join; }
  void setMiterLimit(double limit) override;
  void setLineDash(const std::vector<double>& segments, double offset) override;

  void fillRect(double x, double y, double width, double height) override;
  void strokeRect(double x, double y, double width, double height) override;
  void clearRect(double x, double y, double width, double height) override;

  void drawImage(const ImageSource& source, double sx, double sy, double sw, double sh, double dx, double dy,
                 double dw, double dh) override;

  void setShadow(const std::string& colour, double blur, double offsetX, double offsetY) override;
  bool canBlur() const override { return true; }
  void setBlurFilter(double sigma) override;

  bool canReadPixels() const override { return true; }
  RgbaPixels getImageData(int x, int y, int width, int height) const override;
  void putImageData(const RgbaPixels& pixels, int x, int y) override;

  void setFont(const std::string& css) override;
  bool setLetterSpacing(double pixels) override;
  double measureTextWidth(std::string_view text) override;
  double measureTextAscent(std::string_view text) override;
  void fillText(std::string_view text, double x, double y) override;

  std::unique_ptr<DrawingSurface> createSurface(int width, int height, bool alpha) override;
  std::shared_ptr<SurfaceImage> createImage(const RgbaPixels& pixels) override;

  /// Fills and strokes the step straight on Cairo (drawing-surface-cairo-steps.cpp).
  bool paintStep(const renderer::PaintStep& step) override;

  /// A copy of the pixels: a pattern reads the surface as it was when it was made, as on a
  /// canvas.
  SurfaceHandle snapshot() const;
  cairo_surface_t* target() const noexcept { return surface_; }

 private:
  void create(int width, int height);
  void setPaint(Paint& target, const SurfacePaint& paint);
  /// Fills (with the rule) or strokes the current path with the source under the whole state:
  /// alpha, compositing, shadow and blur filter.
  void draw(bool stroke, FillRule rule, const Source& source);
  /// Draws through a layer: the shape alone, blurred by the filter, casting the shadow.
  void drawLayered(bool stroke, FillRule rule, const Source& source);
  /// drawImage of the image's pixels from (x0, y0) to (dx, dy, dw, dh) at their own size by
  /// moving pixel rows, when that draws exactly what Cairo would; false when it does not apply.
  bool blitPixels(cairo_surface_t* image, double x0, double y0, double dx, double dy, double dw, double dh);
  void applyLine(cairo_t* cr) const;
  /// Fills or strokes cr's current path with the source at `alpha` and operator `op`,
  /// without shadow or filter; keeps the path.
  void drawDirect(cairo_t* cr, bool stroke, FillRule rule, const Source& source, double alpha,
                  cairo_operator_t op) const;
  /// Sets cr's source; returns the alpha still to apply (1 when folded into the source).
  double applySource(cairo_t* cr, bool stroke, const Source& source, double alpha) const;

  int width_ = 0, height_ = 0;
  bool alpha_;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  State state_;
  std::vector<State> saved_;
  std::shared_ptr<TextResources> text_;
};

/// Keeps cr's current path aside while a rectangle or text is drawn, and puts it back.
class PathKeeper {
 public:
  explicit PathKeeper(cairo_t* cr);
  ~PathKeeper();
  PathKeeper(const PathKeeper&) = delete;
  PathKeeper& operator=(const PathKeeper&) = delete;

 private:
  cairo_t* cr_;
  cairo_path_t* saved_ = nullptr;
};

}  // namespace kovra::cairo_backend
