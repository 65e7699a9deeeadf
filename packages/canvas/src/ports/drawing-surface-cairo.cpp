// The native drawing surface on a Cairo image surface: state, paths, filling, stroking,
// clipping, rectangles, pixels and the surfaces it makes. Paints, effects and text are in
// drawing-surface-cairo-paint.cpp, -effects.cpp and -text.cpp.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "drawing-surface-cairo-internal.hpp"

namespace kovra {
namespace cairo_backend {
namespace {

bool finite(std::initializer_list<double> values) {
  return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

/// Cairo's image surfaces stop at 32767 pixels a side; larger requests make an empty surface.
constexpr int MAX_SIDE = 32767;

// Sides out of range become 0 and are not clamped: 40000 gives 0, not 32767.
int sideOf(int requested) { return requested > 0 && requested <= MAX_SIDE ? requested : 0; }

// Packs straight RGBA bytes into Cairo's ARGB32 form, whose colours are multiplied by alpha.
// Adding 127 rounds to the nearest value: 200 at alpha 128 is 25727 / 255, so 100.
std::uint32_t premultiplied(const std::uint8_t* rgba) {
  std::uint32_t a = rgba[3];
  auto scale = [a](std::uint32_t c) { return (c * a + 127) / 255; };
  return a << 24 | scale(rgba[0]) << 16 | scale(rgba[1]) << 8 | scale(rgba[2]);
}

std::uint32_t opaque(const std::uint8_t* rgba) {
  return 0xff000000u | std::uint32_t{rgba[0]} << 16 | std::uint32_t{rgba[1]} << 8 | rgba[2];
}

// Undoes the premultiplying with rounding, though low alpha loses precision: a stored 100 at alpha
// 128 comes back as 199 where 200 went in. For an opaque surface the top byte is ignored, because
// RGB24 leaves it undefined.
void writeStraight(std::uint32_t pixel, bool opaque, std::uint8_t* out) {
  std::uint32_t a = opaque ? 255 : pixel >> 24;
  std::uint32_t r = (pixel >> 16) & 0xff, g = (pixel >> 8) & 0xff, b = pixel & 0xff;
  // Keeps the division below from dividing by zero; fully transparent pixels read as transparent
  // black.
  if (a == 0) {
    r = g = b = 0;
  } else if (a < 255) {
    // The cap matters for a channel stored larger than its alpha: 130 at alpha 128 would work out
    // as 259 and wrap in a byte.
    r = std::min<std::uint32_t>(255, (r * 255 + a / 2) / a);
    g = std::min<std::uint32_t>(255, (g * 255 + a / 2) / a);
    b = std::min<std::uint32_t>(255, (b * 255 + a / 2) / a);
  }
  out[0] = static_cast<std::uint8_t>(r);
  out[1] = static_cast<std::uint8_t>(g);
  out[2] = static_cast<std::uint8_t>(b);
  out[3] = static_cast<std::uint8_t>(a);
}

// The stride counts bytes, so the row offset is added to the byte pointer before the cast to whole
// pixels. The row is not checked against the height.
std::uint32_t* pixelRow(cairo_surface_t* surface, int y) {
  return reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(surface) +
                                          static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(surface));
}

// Half open: x1 and y1 lie one past the last pixel, so x1 <= x0 or y1 <= y0 means empty.
struct PixelSpan {
  int x0, y0, x1, y1;
};

/// The part of a rectangle that lies on a surface, in 64 bits so that far offsets cannot overflow.
PixelSpan onSurface(int x, int y, int width, int height, int surfaceWidth, int surfaceHeight) {
  auto clamped = [](std::int64_t v, int limit) { return static_cast<int>(std::clamp<std::int64_t>(v, 0, limit)); };
  // For x -10 and width 25 on a surface 100 wide the span is 0 to 15. A negative size counts as
  // zero and gives an empty span.
  return {clamped(x, surfaceWidth), clamped(y, surfaceHeight), clamped(std::int64_t{x} + std::max(width, 0), surfaceWidth),
          clamped(std::int64_t{y} + std::max(height, 0), surfaceHeight)};
}

/// Normalises a rectangle with a negative side, as a canvas does.
void normalise(double& x, double& w) {
  // x 10 with width -4 becomes x 6 with width 4, the same area.
  if (w < 0) {
    x += w;
    w = -w;
  }
}

/// The Cairo surface behind an image or another Cairo surface, or null.
cairo_surface_t* cairoSurfaceOf(const ImageSource& source) {
  // The pointer is borrowed: no reference is added, so the source must stay alive while it is
  // used.
  if (const auto* image = dynamic_cast<const CairoImage*>(&source)) return image->surface().get();
  if (const auto* surface = dynamic_cast<const CairoSurface*>(&source)) return surface->target();
  return nullptr;
}

}  // namespace

// Takes over the caller's reference even on failure. Cairo reports a failed creation through an
// error surface rather than null, hence the status check.
SurfaceHandle adoptSurface(cairo_surface_t* surface) {
  if (!surface) return nullptr;
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  return SurfaceHandle(surface, cairo_surface_destroy);
}

// A side out of range yields a valid surface with that side 0, not null; callers that need pixels
// must check the size first.
SurfaceHandle newImageSurface(int width, int height) {
  return adoptSurface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, sideOf(width), sideOf(height)));
}

// The region must lie inside the source, since rows and columns are read without clipping. An
// empty region gives null.
SurfaceHandle copyRegion(cairo_surface_t* source, int x, int y, int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  SurfaceHandle copy = newImageSurface(width, height);
  if (!copy) return nullptr;
  // Cairo may hold drawing back, so it must be flushed before the pixels are read from memory.
  cairo_surface_flush(source);
  const bool opaque = cairo_image_surface_get_format(source) == CAIRO_FORMAT_RGB24;
  for (int row = 0; row < height; ++row) {
    const std::uint32_t* in = pixelRow(source, y + row) + x;
    std::uint32_t* out = pixelRow(copy.get(), row);
    // The copy is ARGB32, so pixels from an RGB24 source need their undefined top byte set to full
    // alpha.
    for (int col = 0; col < width; ++col) out[col] = opaque ? in[col] | 0xff000000u : in[col];
  }
  // Tells Cairo that the pixels were changed behind its back; without it, cached contents could be
  // used instead.
  cairo_surface_mark_dirty(copy.get());
  return copy;
}

// Rectangles that do not meet give x1 < x0 or y1 < y0, which callers must take as empty.
DeviceRect intersect(const DeviceRect& a, const DeviceRect& b) noexcept {
  return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

DeviceRect pathExtents(cairo_t* cr, bool stroke) {
  double x0, y0, x1, y1;
  if (stroke) {
    cairo_stroke_extents(cr, &x0, &y0, &x1, &y1);
  } else {
    cairo_fill_extents(cr, &x0, &y0, &x1, &y1);
  }
  // Starts inside out, so that the first corner sets the four sides.
  DeviceRect shape{INFINITY, INFINITY, -INFINITY, -INFINITY};
  for (auto [ux, uy] : {std::pair{x0, y0}, std::pair{x1, y0}, std::pair{x0, y1}, std::pair{x1, y1}}) {
    cairo_user_to_device(cr, &ux, &uy);
    shape = {std::min(shape.x0, ux), std::min(shape.y0, uy), std::max(shape.x1, ux), std::max(shape.y1, uy)};
  }
  return shape;
}

DeviceRect clipExtents(cairo_t* cr) {
  cairo_save(cr);
  // With the identity matrix, user space equals device space and the clip comes back in pixels;
  // the restore brings the drawing matrix back.
  cairo_identity_matrix(cr);
  DeviceRect clip;
  cairo_clip_extents(cr, &clip.x0, &clip.y0, &clip.x1, &clip.y1);
  cairo_restore(cr);
  return clip;
}

DeviceRect shapeExtents(cairo_t* cr, bool stroke) { return intersect(pathExtents(cr, stroke), clipExtents(cr)); }

// The four quarter turns of a circle are worked out on the first call and then shared, which saves
// the trigonometry for later full ellipses.
const std::array<ArcPiece, 4>& fullTurnPieces() noexcept {
  static const std::array<ArcPiece, 4> pieces{arcPiece(0, 2 * PI, 4, 0), arcPiece(0, 2 * PI, 4, 1),
                                              arcPiece(0, 2 * PI, 4, 2), arcPiece(0, 2 * PI, 4, 3)};
  return pieces;
}

cairo_operator_t cairoOperator(CompositeOperation operation) noexcept {
  switch (operation) {
    case CompositeOperation::sourceOver: return CAIRO_OPERATOR_OVER;
    case CompositeOperation::copy: return CAIRO_OPERATOR_SOURCE;
    case CompositeOperation::destinationIn: return CAIRO_OPERATOR_DEST_IN;
    case CompositeOperation::destinationOut: return CAIRO_OPERATOR_DEST_OUT;
    case CompositeOperation::multiply: return CAIRO_OPERATOR_MULTIPLY;
    case CompositeOperation::screen: return CAIRO_OPERATOR_SCREEN;
    case CompositeOperation::overlay: return CAIRO_OPERATOR_OVERLAY;
    case CompositeOperation::darken: return CAIRO_OPERATOR_DARKEN;
    case CompositeOperation::lighten: return CAIRO_OPERATOR_LIGHTEN;
    case CompositeOperation::colorDodge: return CAIRO_OPERATOR_COLOR_DODGE;
    case CompositeOperation::colorBurn: return CAIRO_OPERATOR_COLOR_BURN;
    case CompositeOperation::hardLight: return CAIRO_OPERATOR_HARD_LIGHT;
    case CompositeOperation::softLight: return CAIRO_OPERATOR_SOFT_LIGHT;
    case CompositeOperation::difference: return CAIRO_OPERATOR_DIFFERENCE;
    case CompositeOperation::exclusion: return CAIRO_OPERATOR_EXCLUSION;
    case CompositeOperation::hue: return CAIRO_OPERATOR_HSL_HUE;
    case CompositeOperation::saturation: return CAIRO_OPERATOR_HSL_SATURATION;
    case CompositeOperation::color: return CAIRO_OPERATOR_HSL_COLOR;
    case CompositeOperation::luminosity: return CAIRO_OPERATOR_HSL_LUMINOSITY;
    // Cairo has no plus-darker; multiply is the nearest operator that only darkens.
    case CompositeOperation::plusDarker: return CAIRO_OPERATOR_MULTIPLY;
    case CompositeOperation::plusLighter: return CAIRO_OPERATOR_ADD;
  }
  // Reached just for a value outside the enumeration. The switch has no default, so compilers can
  // warn when a new operation lacks a case.
  return CAIRO_OPERATOR_OVER;
}

cairo_filter_t imageFilter(const State& state) noexcept {
  if (!state.smoothing) return CAIRO_FILTER_NEAREST;
  return state.highQuality ? CAIRO_FILTER_BEST : CAIRO_FILTER_GOOD;
}

// The copied path is in user coordinates, so the context must have the same transform when the
// keeper is destroyed, or the path would come back displaced.
PathKeeper::PathKeeper(cairo_t* cr) : cr_(cr) {
  if (cairo_has_current_point(cr)) saved_ = cairo_copy_path(cr);
  cairo_new_path(cr);
}

PathKeeper::~PathKeeper() {
  // Drops whatever the guarded code left behind before the saved path is appended, so the two
  // cannot mix.
  cairo_new_path(cr_);
  if (saved_) {
    cairo_append_path(cr_, saved_);
    cairo_path_destroy(saved_);
  }
}

// ---- the surface ----

CairoSurface::CairoSurface(int width, int height, bool alpha, std::shared_ptr<TextResources> text)
    : alpha_(alpha), text_(std::move(text)) {
  create(width, height);
}

CairoSurface::~CairoSurface() {
  cairo_destroy(cr_);
  cairo_surface_destroy(surface_);
}

// Also serves resize, so a resize, even to the same size, discards the pixels, drawing state,
// clip, path and saved levels.
void CairoSurface::create(int width, int height) {
  if (cr_) cairo_destroy(cr_);
  if (surface_) cairo_surface_destroy(surface_);
  width_ = sideOf(width);
  height_ = sideOf(height);
  surface_ = cairo_image_surface_create(alpha_ ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, width_, height_);
  cr_ = cairo_create(surface_);
  // A new image surface is zeroed: transparent, or black for RGB24.
  state_ = State{};
  // The new context has no saved levels of its own. Old entries left here would let restore() call
  // cairo_restore without a matching save, an error that stops the context for good.
  saved_.clear();
}

void CairoSurface::resize(int width, int height) { create(width, height); }

// Two stacks move in step: state_ for the surface's own settings, and Cairo's for the matrix and
// clip. The current path belongs to neither, so it survives save and restore.
void CairoSurface::save() {
  saved_.push_back(state_);
  cairo_save(cr_);
}

void CairoSurface::restore() {
  // An unmatched restore is ignored here, because Cairo would treat it as a lasting error.
  if (saved_.empty()) return;
  state_ = std::move(saved_.back());
  saved_.pop_back();
  cairo_restore(cr_);
}

void CairoSurface::setTransform(const Matrix& m) {
  // A matrix with a non-finite entry is ignored and the earlier transform stays.
  if (!finite({m.a, m.b, m.c, m.d, m.e, m.f})) return;
  state_.transform = m;
  cairo_matrix_t matrix{m.a, m.b, m.c, m.d, m.e, m.f};
  // cairo_matrix_invert overwrites its argument, so the test runs on a copy.
  cairo_matrix_t inverse = matrix;
  // Cairo refuses singular matrices (and would stop drawing for good); a canvas accepts them
  // and draws nothing until the transform is invertible again.
  state_.invertible = cairo_matrix_invert(&inverse) == CAIRO_STATUS_SUCCESS;
  // After a singular matrix the context keeps the last usable one, so methods that draw or add to
  // the path must check state_.invertible first. Points already in the path stay where they were,
  // as Cairo transforms them when they are added.
  if (state_.invertible) cairo_set_matrix(cr_, &matrix);
}

void CairoSurface::setGlobalAlpha(double alpha) {
  // Values outside 0 to 1 are ignored, not clamped: 1.5 leaves the earlier alpha.
  if (std::isfinite(alpha) && alpha >= 0 && alpha <= 1) state_.globalAlpha = alpha;
}

void CairoSurface::setImageSmoothing(bool enabled, bool highQuality) {
  state_.smoothing = enabled;
  state_.highQuality = highQuality;
}

// ---- paths ----

void CairoSurface::moveTo(double x, double y) {
  if (state_.invertible && finite({x, y})) cairo_move_to(cr_, x, y);
}

void CairoSurface::lineTo(double x, double y) {
  if (state_.invertible && finite({x, y})) cairo_line_to(cr_, x, y);
}

void CairoSurface::bezierCurveTo(double x1, double y1, double x2, double y2, double x, double y) {
  if (state_.invertible && finite({x1, y1, x2, y2, x, y})) cairo_curve_to(cr_, x1, y1, x2, y2, x, y);
}

void CairoSurface::closePath() {
  if (cairo_has_current_point(cr_)) cairo_close_path(cr_);
}

void CairoSurface::arc(double x, double y, double radius, double startAngle, double endAngle,
                       bool counterClockwise) {
  ellipse(x, y, radius, radius, 0, startAngle, endAngle, counterClockwise);
}

void CairoSurface::ellipse(double x, double y, double rx, double ry, double rotation, double startAngle,
                           double endAngle, bool counterClockwise) {
  // A negative radius, including one passed on by arc(), adds nothing to the path.
  if (!state_.invertible || !finite({x, y, rx, ry, rotation, startAngle, endAngle}) || rx < 0 || ry < 0) return;
  ellipseCurves(
      x, y, rx, ry, rotation, startAngle, endAngle, counterClockwise,
      [this](double sx, double sy) {
        // An open path is joined to the start of the curve by a straight line, as on a canvas;
        // otherwise the curve starts a new subpath.
        if (cairo_has_current_point(cr_)) {
          cairo_line_to(cr_, sx, sy);
        } else {
          cairo_move_to(cr_, sx, sy);
        }
      },
      [this](double x1, double y1, double x2, double y2, double x3, double y3) {
        cairo_curve_to(cr_, x1, y1, x2, y2, x3, y3);
      });
}

void CairoSurface::rect(double x, double y, double width, double height) {
  if (state_.invertible && finite({x, y, width, height})) cairo_rectangle(cr_, x, y, width, height);
}

void CairoSurface::fill(FillRule rule) { draw(false, rule, Source{&state_.fill, nullptr}); }

void CairoSurface::stroke() { draw(true, FillRule::nonZero, Source{&state_.stroke, nullptr}); }

void CairoSurface::clip(FillRule rule) {
  // The rule stays set on the context, so it is set anew here rather than left to an earlier call.
  // The path is preserved for later fills or strokes, and the new clip is intersected with the
  // old, so restore() is the way to widen it again.
  cairo_set_fill_rule(cr_, rule == FillRule::evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  cairo_clip_preserve(cr_);
}

// ---- line settings ----

void CairoSurface::setLineWidth(double width) {
  // Zero, negative and non-finite widths leave the earlier width in place.
  if (std::isfinite(width) && width > 0) state_.lineWidth = width;
}

void CairoSurface::setMiterLimit(double limit) {
  if (std::isfinite(limit) && limit > 0) state_.miterLimit = limit;
}

void CairoSurface::setLineDash(const std::vector<double>& segments, double offset) {
  double sum = 0;
  for (double segment : segments) {
    // One bad segment rejects the whole call, before the offset or the old pattern is touched.
    if (!std::isfinite(segment) || segment < 0) return;
    sum += segment;
  }
  if (std::isfinite(offset)) state_.dashOffset = offset;
  // Cairo stops drawing for good on a pattern of zero length; a canvas would draw such a
  // pattern as a solid line, and so does this surface.
  state_.dash.clear();
  // Also covers an empty list, the usual way to go back to solid lines.
  if (sum <= 0) return;
  state_.dash = segments;
  // An odd list is doubled so that dashes and gaps pair up: 5, 3, 2 becomes 5, 3, 2, 5, 3, 2.
  if (segments.size() % 2 == 1) state_.dash.insert(state_.dash.end(), segments.begin(), segments.end());
}

// Copies the line settings from state_ to the given context, which need not be the surface's own.
// An empty dash list passes a count of 0, which turns dashing off in Cairo.
void CairoSurface::applyLine(cairo_t* cr) const {
  cairo_set_line_width(cr, state_.lineWidth);
  cairo_set_line_cap(cr, state_.cap == LineCap::round    ? CAIRO_LINE_CAP_ROUND
                         : state_.cap == LineCap::square ? CAIRO_LINE_CAP_SQUARE
                                                         : CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(cr, state_.join == LineJoin::round   ? CAIRO_LINE_JOIN_ROUND
                          : state_.join == LineJoin::bevel ? CAIRO_LINE_JOIN_BEVEL
                                                           : CAIRO_LINE_JOIN_MITER);
  cairo_set_miter_limit(cr, state_.miterLimit);
  cairo_set_dash(cr, state_.dash.data(), static_cast<int>(state_.dash.size()), state_.dashOffset);
}

// ---- rectangles ----

void CairoSurface::fillRect(double x, double y, double width, double height) {
  if (!state_.invertible || !finite({x, y, width, height})) return;
  // Must come before the rectangle is added, because the keeper empties the path; the caller's
  // unfinished path returns when it goes out of scope.
  PathKeeper keeper(cr_);
  cairo_rectangle(cr_, x, y, width, height);
  draw(false, FillRule::nonZero, Source{&state_.fill, nullptr});
}

void CairoSurface::strokeRect(double x, double y, double width, double height) {
  if (!state_.invertible || !finite({x, y, width, height})) return;
  PathKeeper keeper(cr_);
  if (width == 0 || height == 0) {
    // A canvas strokes a rectangle with one zero side as a line, and one with both as nothing.
    if (width == 0 && height == 0) return;
    // With one side zero this runs along the other: x 5, y 5, width 0, height 10 gives a line from
    // 5,5 to 5,15.
    cairo_move_to(cr_, x, y);
    cairo_line_to(cr_, x + width, y + height);
  } else {
    cairo_rectangle(cr_, x, y, width, height);
  }
  draw(true, FillRule::nonZero, Source{&state_.stroke, nullptr});
}

void CairoSurface::clearRect(double x, double y, double width, double height) {
  if (!state_.invertible || !finite({x, y, width, height})) return;
  PathKeeper keeper(cr_);
  // Confines the CLEAR operator to this call. The matrix and clip still apply, while the global
  // alpha, shadow and composite operation in state_ play no part.
  cairo_save(cr_);
  cairo_set_operator(cr_, CAIRO_OPERATOR_CLEAR);
  cairo_rectangle(cr_, x, y, width, height);
  cairo_fill(cr_);
  cairo_restore(cr_);
}

// ---- images ----

void CairoSurface::drawImage(const ImageSource& source, double sx, double sy, double sw, double sh, double dx,
                             double dy, double dw, double dh) {
  if (!state_.invertible || !finite({sx, sy, sw, sh, dx, dy, dw, dh})) return;
  if (sw == 0 || sh == 0 || dw == 0 || dh == 0) return;
  // Negative sides only move the corner; the image itself is not mirrored.
  normalise(sx, sw);
  normalise(sy, sh);
  normalise(dx, dw);
  normalise(dy, dh);
  cairo_surface_t* image = cairoSurfaceOf(source);
  if (!image) return;
  const double iw = cairo_image_surface_get_width(image), ih = cairo_image_surface_get_height(image);
  // The source rectangle is cut to the image, and the destination with it.
  const double scaleX = dw / sw, scaleY = dh / sh;
  // For example, sx -10 and sw 40 on an image 20 wide, drawn at dx 100 with dw 80, has scale 2.
  // The source is cut to 0 to 20, dx moves to 120 and dw becomes 40.
  double x0 = std::max(sx, 0.0), y0 = std::max(sy, 0.0), x1 = std::min(sx + sw, iw), y1 = std::min(sy + sh, ih);
  // Written as a negated test so that NaN, too, ends the call.
  if (!(x1 > x0 && y1 > y0)) return;
  dx += (x0 - sx) * scaleX;
  dy += (y0 - sy) * scaleY;
  dw = (x1 - x0) * scaleX;
  dh = (y1 - y0) * scaleY;
  // A part of an image is copied out whole pixels wide, so that smoothing at its edges reads
  // its own pixels (padded) and nothing from beyond the part; this surface drawn onto itself
  // reads a copy, as a canvas reads a snapshot.
  int px = static_cast<int>(std::floor(x0)), py = static_cast<int>(std::floor(y0));
  // Rounds outwards so that partly covered pixels are included: a part from 2.5 to 6.2 starts at
  // pixel 2 and is 5 wide.
  int pw = static_cast<int>(std::ceil(x1)) - px, ph = static_cast<int>(std::ceil(y1)) - py;
  // Unscaled images try the direct route first; when blitPixels returns false, the general route
  // below does the drawing.
  if (scaleX == 1 && scaleY == 1 && blitPixels(image, x0, y0, dx, dy, dw, dh)) return;
  // Declared outside the block because image may point into it until draw() has finished.
  SurfaceHandle copy;
  if (image == surface_ || px != 0 || py != 0 || pw != iw || ph != ih) {
    copy = copyRegion(image, px, py, pw, ph);
    if (!copy) return;
    image = copy.get();
  }
  ImageSourceFill fill;
  fill.surface = image;
  // Maps user space back to pixels of the image or its copy, the direction Cairo patterns expect.
  // With scale 2, dx 120 and no offset, x is halved and 60 subtracted, so 120 reads pixel 0 and
  // 160 reads pixel 20.
  cairo_matrix_init(&fill.userToImage, 1 / scaleX, 0, 0, 1 / scaleY, x0 - px - dx / scaleX, y0 - py - dy / scaleY);
  // Scales beyond what doubles hold make a singular map, which would stop Cairo for good.
  cairo_matrix_t check = fill.userToImage;
  if (!finite({dx, dy, dw, dh}) || cairo_matrix_invert(&check) != CAIRO_STATUS_SUCCESS) return;
  PathKeeper keeper(cr_);
  cairo_rectangle(cr_, dx, dy, dw, dh);
  draw(false, FillRule::nonZero, Source{nullptr, &fill});
}

// ---- pixels ----

RgbaPixels CairoSurface::getImageData(int x, int y, int width, int height) const {
  RgbaPixels pixels;
  // Only the part on the surface is returned, so the result can be smaller than asked: x -5 with
  // width 10 gives 5 columns. Callers must use the returned width and height.
  auto [x0, y0, x1, y1] = onSurface(x, y, width, height, width_, height_);
  if (x1 <= x0 || y1 <= y0) return pixels;
  pixels.width = x1 - x0;
  pixels.height = y1 - y0;
  pixels.data.resize(static_cast<std::size_t>(pixels.width) * static_cast<std::size_t>(pixels.height) * 4);
  cairo_surface_flush(surface_);
  std::uint8_t* out = pixels.data.data();
  for (int row = y0; row < y1; ++row) {
    const std::uint32_t* in = pixelRow(surface_, row);
    for (int col = x0; col < x1; ++col, out += 4) writeStraight(in[col], !alpha_, out);
  }
  return pixels;
}

void CairoSurface::putImageData(const RgbaPixels& pixels, int x, int y) {
  // The buffer must hold four bytes for each claimed pixel, or the copy loop would read past its
  // end. A larger buffer is accepted and the rest ignored.
  if (pixels.width <= 0 || pixels.height <= 0 ||
      pixels.data.size() < static_cast<std::size_t>(pixels.width) * static_cast<std::size_t>(pixels.height) * 4) {
    return;
  }
  auto [x0, y0, x1, y1] = onSurface(x, y, pixels.width, pixels.height, width_, height_);
  if (x1 <= x0 || y1 <= y0) return;
  // Pending drawing has to land before the pixels are overwritten, or it could cover them later.
  // The writes go straight to memory, so transform, clip, global alpha and composite operation do
  // not apply.
  cairo_surface_flush(surface_);
  for (int row = y0; row < y1; ++row) {
    std::uint32_t* out = pixelRow(surface_, row);
    // Skips the rows and columns cut off above and to the left: with x -5, reading starts five
    // pixels into each row.
    const std::uint8_t* in =
        pixels.data.data() + (static_cast<std::size_t>(row - y) * static_cast<std::size_t>(pixels.width) +
                              static_cast<std::size_t>(x0 - x)) * 4;
    // A surface without alpha shows the colours as given: it has nothing to show through.
    for (int col = x0; col < x1; ++col, in += 4) out[col] = alpha_ ? premultiplied(in) : opaque(in);
  }
  cairo_surface_mark_dirty_rectangle(surface_, x0, y0, x1 - x0, y1 - y0);
}

// Gives null when the surface has a side of 0; an opaque surface yields a copy with full alpha.
SurfaceHandle CairoSurface::snapshot() const { return copyRegion(surface_, 0, 0, width_, height_); }

// ---- other surfaces and images ----

std::unique_ptr<DrawingSurface> CairoSurface::createSurface(int width, int height, bool alpha) {
  // The new surface shares this one's text resources, so both use one shaper and one glyph cache.
  return std::make_unique<CairoSurface>(width, height, alpha, text_);
}

std::shared_ptr<SurfaceImage> CairoSurface::createImage(const RgbaPixels& pixels) {
  // Sizes are checked here because newImageSurface would turn an oversized side into 0 and still
  // succeed, and the loop below would then write outside the surface.
  if (pixels.width <= 0 || pixels.height <= 0 || pixels.width > MAX_SIDE || pixels.height > MAX_SIDE ||
      pixels.data.size() < static_cast<std::size_t>(pixels.width) * static_cast<std::size_t>(pixels.height) * 4) {
    return nullptr;
  }
  SurfaceHandle surface = newImageSurface(pixels.width, pixels.height);
  if (!surface) return nullptr;
  const std::uint8_t* in = pixels.data.data();
  for (int row = 0; row < pixels.height; ++row) {
    std::uint32_t* out = pixelRow(surface.get(), row);
    for (int col = 0; col < pixels.width; ++col, in += 4) out[col] = premultiplied(in);
  }
  cairo_surface_mark_dirty(surface.get());
  return std::make_shared<CairoImage>(std::move(surface));
}

}  // namespace cairo_backend

std::unique_ptr<DrawingSurface> createCairoSurface(int width, int height, bool alpha,
                                                   std::shared_ptr<const TextShaper> shaper) {
  // The text resources made here are passed on to surfaces created through createSurface, and
  // shared ownership keeps them alive until the last such surface is gone.
  return std::make_unique<cairo_backend::CairoSurface>(
      width, height, alpha, std::make_shared<cairo_backend::TextResources>(std::move(shaper)));
}

}  // namespace kovra
