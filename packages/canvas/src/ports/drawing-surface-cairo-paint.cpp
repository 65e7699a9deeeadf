// Paints of the Cairo drawing surface: colours, linear and radial gradients on Cairo's
// patterns, conic gradients evaluated per pixel, and image patterns.

#include <algorithm>
#include <cmath>

#include "drawing-surface-cairo-internal.hpp"

namespace kovra::cairo_backend {
namespace {

// One NaN or infinity fails the whole list, so the callers below keep or replace a set of numbers
// as a unit, never in part.
bool finite(std::initializer_list<double> values) {
  return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

/// Entries of a conic gradient's colour table: finer than any stop spacing shows at 8 bits.
constexpr int CONIC_TABLE = 1024;

}  // namespace

// Whether the geometry is degenerate is settled once here, since p_ is not written again. A conic
// gradient is never flagged.
CairoGradient::CairoGradient(Kind kind, const std::array<double, 6>& p) : kind_(kind), p_(p) {
  switch (kind) {
    case Kind::linear:
      paintsNothing_ = p[0] == p[2] && p[1] == p[3];
      break;
    case Kind::radial:
      // Two circles about the same centre still paint when their radii differ: (5, 5, 0) to (5, 5,
      // 2) is an ordinary gradient, (5, 5, 2) to (5, 5, 2) is not.
      paintsNothing_ = p[2] < 0 || p[5] < 0 || (p[0] == p[3] && p[1] == p[4] && p[2] == p[5]);
      break;
    case Kind::conic:
      break;
  }
}

CairoGradient::~CairoGradient() {
  if (cached_) cairo_pattern_destroy(cached_);
}

void CairoGradient::addColorStop(double offset, const std::string& colour) {
  std::optional<Rgba> parsed = css::parseColour(colour);
  if (!parsed || !std::isfinite(offset)) return;
  offset = std::clamp(offset, 0.0, 1.0);
  // upper_bound finds the first stop with a greater offset, so an equal offset lands after the
  // earlier ones: adding 0.5 to stops 0, 0.5, 1 inserts at index 2. That order is what makes a
  // hard colour edge come out the right way round.
  auto after = std::upper_bound(stops_.begin(), stops_.end(), offset,
                                [](double value, const Stop& stop) { return value < stop.offset; });
  stops_.insert(after, Stop{offset, *parsed});
  // pattern() compares only the alpha, so a cached pattern left here would go on being returned
  // without the new stop.
  if (cached_) {
    cairo_pattern_destroy(cached_);
    cached_ = nullptr;
  }
}

// The alpha is folded into the stops, so a different alpha means building the pattern again. A
// context that has the old one as its source holds its own reference, and destroying ours does not
// pull it away.
cairo_pattern_t* CairoGradient::pattern(double alpha) const {
  if (cached_ && cachedAlpha_ == alpha) return cached_;
  if (cached_) cairo_pattern_destroy(cached_);
  cached_ = kind_ == Kind::radial ? cairo_pattern_create_radial(p_[0], p_[1], p_[2], p_[3], p_[4], p_[5])
                                  : cairo_pattern_create_linear(p_[0], p_[1], p_[2], p_[3]);
  cachedAlpha_ = alpha;
  for (const Stop& stop : stops_) {
    cairo_pattern_add_color_stop_rgba(cached_, stop.offset, stop.colour.r, stop.colour.g, stop.colour.b,
                                      stop.colour.a * alpha);
  }
  cairo_pattern_set_extend(cached_, CAIRO_EXTEND_PAD);
  return cached_;
}

Rgba CairoGradient::colourAt(double t) const noexcept {
  if (stops_.empty()) return Rgba{};
  // These two checks also protect the search below: past them t lies strictly between the first
  // and last offsets, so `next` is neither begin() nor end() and `next - 1` exists.
  if (t <= stops_.front().offset) return stops_.front().colour;
  if (t >= stops_.back().offset) return stops_.back().colour;
  auto next = std::upper_bound(stops_.begin(), stops_.end(), t,
                               [](double value, const Stop& stop) { return value < stop.offset; });
  const Stop& b = *next;
  const Stop& a = *(next - 1);
  double span = b.offset - a.offset;
  // Between stops at 0.25 and 0.75, t = 0.5 gives f = 0.25 / 0.5 = 0.5, an even mix of the two
  // colours.
  double f = span > 0 ? (t - a.offset) / span : 1;
  return Rgba{a.colour.r + (b.colour.r - a.colour.r) * f, a.colour.g + (b.colour.g - a.colour.g) * f,
              a.colour.b + (b.colour.b - a.colour.b) * f, a.colour.a + (b.colour.a - a.colour.a) * f};
}

// The raster is bound to cr's current matrix and to this area, so it is made anew for each draw
// and not cached as pattern() does.
void CairoGradient::setConicSource(cairo_t* cr, const DeviceRect& area, double alpha) const {
  // Cairo has no conic gradient: the colours are computed for each device pixel the shape
  // covers, from the angle of the pixel centre about the centre in user space.
  int x0 = static_cast<int>(std::floor(area.x0)), y0 = static_cast<int>(std::floor(area.y0));
  // Rounded outwards so partly covered pixels get a colour: 2.3 to 5.1 becomes columns 2 to 5,
  // four pixels.
  int x1 = static_cast<int>(std::ceil(area.x1)), y1 = static_cast<int>(std::ceil(area.y1));
  SurfaceHandle raster = area.empty() ? nullptr : newImageSurface(x1 - x0, y1 - y0);
  if (!raster) {
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
    return;
  }
  // The extra entry is needed because the lookup rounds: a turn of 0.9999 gives 1023.9, which
  // becomes index 1024.
  std::vector<std::uint32_t> table(CONIC_TABLE + 1);
  for (int i = 0; i <= CONIC_TABLE; ++i) {
    Rgba c = colourAt(static_cast<double>(i) / CONIC_TABLE);
    double a = c.a * alpha;
    // ARGB32 is premultiplied, so each channel is scaled by the alpha: opaque red at alpha 0.5 is
    // stored as alpha 128, red 128.
    auto channel = [a](double v) { return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * a * 255)); };
    table[static_cast<std::size_t>(i)] =
        static_cast<std::uint32_t>(std::lround(std::clamp(a, 0.0, 1.0) * 255)) << 24 | channel(c.r) << 16 |
        channel(c.g) << 8 | channel(c.b);
  }
  // This is cr's own matrix, which takes user space to device space; the inverse made from it
  // below goes the other way.
  cairo_matrix_t toUser;
  cairo_get_matrix(cr, &toUser);
  cairo_matrix_t deviceToUser = toUser;
  cairo_matrix_invert(&deviceToUser);
  const double start = p_[0], cx = p_[1], cy = p_[2];
  unsigned char* data = cairo_image_surface_get_data(raster.get());
  const int stride = cairo_image_surface_get_stride(raster.get());
  for (int y = y0; y < y1; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y - y0) * stride);
    for (int x = x0; x < x1; ++x) {
      double ux = x + 0.5, uy = y + 0.5;
      cairo_matrix_transform_point(&deviceToUser, &ux, &uy);
      double turn = (std::atan2(uy - cy, ux - cx) - start) / (2 * PI);
      // Brings the angle into one turn from the start: with start 0, a point straight above the
      // centre has atan2 of -π/2, so -0.25 becomes 0.75 and reads entry 768.
      turn -= std::floor(turn);
      row[x - x0] = table[static_cast<std::size_t>(std::lround(turn * CONIC_TABLE))];
    }
  }
  // Cairo must be told that the pixels were written behind its back before it reads the surface.
  cairo_surface_mark_dirty(raster.get());
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(raster.get());
  // Pattern space is device space moved to the raster's corner.
  cairo_matrix_t shift;
  // With x0 = 10, the device pixel centre 10.5 maps to 0.5, the centre of the raster's first
  // column. Raster and device pixels thus match one to one, and the nearest filter picks each
  // colour unmixed.
  cairo_matrix_init_translate(&shift, -x0, -y0);
  cairo_matrix_t userToRaster;
  cairo_matrix_multiply(&userToRaster, &toUser, &shift);
  cairo_pattern_set_matrix(pattern, &userToRaster);
  cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  cairo_set_source(cr, pattern);
  // cr keeps the pattern and the pattern keeps the raster, so both outlive this function's own
  // references.
  cairo_pattern_destroy(pattern);
}

// A matrix with a non-finite entry leaves the previous one in place. Paints share the pattern
// object, so a change here also shows in styles already set.
void CairoPattern::setTransform(const Matrix& m) {
  if (finite({m.a, m.b, m.c, m.d, m.e, m.f})) transform_ = m;
}

// ---- the surface's paints ----

void CairoSurface::setPaint(Paint& target, const SurfacePaint& paint) {
  // A gradient wins over a pattern, and a pattern over a colour. A foreign gradient or pattern
  // type, or a colour that does not parse, leaves the target paint as it was.
  if (paint.gradient) {
    if (auto gradient = std::dynamic_pointer_cast<CairoGradient>(paint.gradient)) target = Paint{{}, gradient, nullptr};
  } else if (paint.pattern) {
    if (auto pattern = std::dynamic_pointer_cast<CairoPattern>(paint.pattern)) target = Paint{{}, nullptr, pattern};
  } else if (std::optional<Rgba> colour = css::parseColour(paint.colour)) {
    target = Paint{*colour, nullptr, nullptr};
  }
}

std::shared_ptr<SurfaceGradient> CairoSurface::createLinearGradient(double x0, double y0, double x1, double y1) {
  // Zeroing every coordinate makes the end points equal, which the constructor flags as painting
  // nothing.
  if (!finite({x0, y0, x1, y1})) x0 = y0 = x1 = y1 = 0;
  return std::make_shared<CairoGradient>(CairoGradient::Kind::linear, std::array<double, 6>{x0, y0, x1, y1, 0, 0});
}

std::shared_ptr<SurfaceGradient> CairoSurface::createRadialGradient(double x0, double y0, double r0, double x1,
                                                                    double y1, double r1) {
  if (!finite({x0, y0, r0, x1, y1, r1})) x0 = y0 = r0 = x1 = y1 = r1 = 0;
  return std::make_shared<CairoGradient>(CairoGradient::Kind::radial, std::array<double, 6>{x0, y0, r0, x1, y1, r1});
}

std::shared_ptr<SurfaceGradient> CairoSurface::createConicGradient(double startAngle, double x, double y) {
  // Unlike the other two kinds, the zeroed conic gradient still paints, from angle 0 about the
  // origin.
  if (!finite({startAngle, x, y})) startAngle = x = y = 0;
  return std::make_shared<CairoGradient>(CairoGradient::Kind::conic, std::array<double, 6>{startAngle, x, y, 0, 0, 0});
}

// An image's surface is shared, while another drawing surface is copied. A source of any other
// type, or one without pixels, gives null.
std::shared_ptr<SurfacePattern> CairoSurface::createPattern(const ImageSource& source, bool repeat) {
  SurfaceHandle surface;
  if (const auto* image = dynamic_cast<const CairoImage*>(&source)) {
    surface = image->surface();
  } else if (const auto* other = dynamic_cast<const CairoSurface*>(&source)) {
    surface = other->snapshot();
  }
  if (!surface || cairo_image_surface_get_width(surface.get()) == 0 ||
      cairo_image_surface_get_height(surface.get()) == 0) {
    return nullptr;
  }
  return std::make_shared<CairoPattern>(std::move(surface), repeat);
}

// At alpha 0.5 a colour of alpha 0.8 becomes a source of alpha 0.4 and 1 is returned; an image or
// pattern returns 0.5, which drawDirect applies when it paints.
double CairoSurface::applySource(cairo_t* cr, bool stroke, const Source& source, double alpha) const {
  auto setSurface = [&](cairo_surface_t* surface, const cairo_matrix_t& userToPattern, cairo_extend_t extend) {
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface);
    cairo_pattern_set_matrix(pattern, &userToPattern);
    cairo_pattern_set_extend(pattern, extend);
    cairo_pattern_set_filter(pattern, imageFilter(state_));
    cairo_set_source(cr, pattern);
    cairo_pattern_destroy(pattern);
  };
  // Tested first because source.paint may be null when an image is drawn.
  if (source.image) {
    setSurface(source.image->surface, source.image->userToImage, CAIRO_EXTEND_PAD);
    return alpha;
  }
  const Paint& paint = *source.paint;
  if (paint.gradient) {
    if (paint.gradient->paintsNothing()) {
      cairo_set_source_rgba(cr, 0, 0, 0, 0);
    } else if (paint.gradient->kind() == CairoGradient::Kind::conic) {
      // The extents come from cr's path and, for a stroke, its line settings, so both must be set
      // before this call; drawDirect runs applyLine first.
      paint.gradient->setConicSource(cr, shapeExtents(cr, stroke), alpha);
    } else {
      cairo_set_source(cr, paint.gradient->pattern(alpha));
    }
    return 1;
  }
  if (paint.pattern) {
    const Matrix& m = paint.pattern->transform();
    cairo_matrix_t userToPattern{m.a, m.b, m.c, m.d, m.e, m.f};
    // Cairo wants the map from user space to the pattern, the inverse of the stored transform. A
    // singular one has no inverse, so the source becomes transparent.
    if (cairo_matrix_invert(&userToPattern) != CAIRO_STATUS_SUCCESS) {
      cairo_set_source_rgba(cr, 0, 0, 0, 0);
      return 1;
    }
    // A pattern that does not repeat is padded, and drawDirect cuts the shape to the image:
    // smoothing then keeps the image's edges crisp instead of fading them into the
    // transparent surroundings, which shows as a blur wherever an image is enlarged.
    setSurface(paint.pattern->surface().get(), userToPattern,
               paint.pattern->repeat() ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_PAD);
    return alpha;
  }
  cairo_set_source_rgba(cr, paint.colour.r, paint.colour.g, paint.colour.b, paint.colour.a * alpha);
  return 1;
}

}  // namespace kovra::cairo_backend
