// Drawing under the whole canvas state on Cairo: global alpha and compositing directly, and
// shadows and the blur filter through a layer, since Cairo has neither.

#include <algorithm>
#include <cmath>

#include "../box-blur.hpp"
#include "drawing-surface-cairo-internal.hpp"

namespace kovra::cairo_backend {
namespace {

/// Operators whose result outside the shape is not the backdrop: a paint under a clip would
/// leave the backdrop there, so these go through a group.
bool unbounded(cairo_operator_t op) {
  return op == CAIRO_OPERATOR_IN || op == CAIRO_OPERATOR_OUT || op == CAIRO_OPERATOR_DEST_IN ||
         op == CAIRO_OPERATOR_DEST_ATOP;
}

DeviceRect grown(const DeviceRect& r, double by) { return {r.x0 - by, r.y0 - by, r.x1 + by, r.y1 + by}; }

DeviceRect moved(const DeviceRect& r, double dx, double dy) { return {r.x0 + dx, r.y0 + dy, r.x1 + dx, r.y1 + dy}; }

DeviceRect hull(const DeviceRect& a, const DeviceRect& b) {
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

/// How far a Gaussian of this deviation reaches: three deviations hold all but 0.3 %.
double reach(double sigma) { return sigma > 0 ? std::ceil(3 * sigma) + 1 : 0; }

/// Clips to the image rectangle of a pattern (in pattern space, under its transform), keeping
/// the current path.
void clipToPatternImage(cairo_t* cr, const CairoPattern& pattern) {
  const Matrix& m = pattern.transform();
  cairo_matrix_t toUser{m.a, m.b, m.c, m.d, m.e, m.f};
  cairo_matrix_t check = toUser;
  if (cairo_matrix_invert(&check) != CAIRO_STATUS_SUCCESS) return;  // the source paints nothing then
  cairo_path_t* path = cairo_copy_path(cr);
  cairo_new_path(cr);
  cairo_matrix_t ctm;
  cairo_get_matrix(cr, &ctm);
  cairo_transform(cr, &toUser);
  cairo_rectangle(cr, 0, 0, cairo_image_surface_get_width(pattern.surface().get()),
                  cairo_image_surface_get_height(pattern.surface().get()));
  cairo_set_matrix(cr, &ctm);
  cairo_fill_rule_t rule = cairo_get_fill_rule(cr);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  cairo_clip(cr);
  cairo_set_fill_rule(cr, rule);
  cairo_append_path(cr, path);
  cairo_path_destroy(path);
}

}  // namespace

void CairoSurface::draw(bool stroke, FillRule rule, const Source& source) {
  if (!state_.invertible) return;
  if (state_.blurSigma > 0 || state_.shadow.visible()) {
    drawLayered(stroke, rule, source);
  } else {
    drawDirect(cr_, stroke, rule, source, state_.globalAlpha, cairoOperator(state_.operation));
  }
}

void CairoSurface::drawDirect(cairo_t* cr, bool stroke, FillRule rule, const Source& source, double alpha,
                              cairo_operator_t op) const {
  cairo_set_fill_rule(cr, rule == FillRule::evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  if (stroke) applyLine(cr);
  if (op == CAIRO_OPERATOR_SOURCE) {
    // A canvas's copy replaces everything within the clip, transparent outside the shape;
    // Cairo's source operator stops at the shape. Clearing the clip first and drawing over
    // gives the canvas result, edges included (coverage times the source over nothing).
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_restore(cr);
    op = CAIRO_OPERATOR_OVER;
  }
  cairo_set_operator(cr, op);
  double rest = applySource(cr, stroke, source, alpha);
  const bool cutToImage = source.paint && source.paint->pattern && !source.paint->pattern->repeat();
  if (cutToImage) {
    cairo_save(cr);
    clipToPatternImage(cr, *source.paint->pattern);
  }
  if (rest >= 1) {
    if (stroke) {
      cairo_stroke_preserve(cr);
    } else {
      cairo_fill_preserve(cr);
    }
  } else if (!stroke && !unbounded(op)) {
    // An image or pattern at partial alpha: painted with that alpha through the shape.
    cairo_save(cr);
    cairo_clip_preserve(cr);
    cairo_paint_with_alpha(cr, rest);
    cairo_restore(cr);
  } else {
    cairo_push_group(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    if (stroke) {
      cairo_stroke_preserve(cr);
    } else {
      cairo_fill_preserve(cr);
    }
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, rest);
  }
  if (cutToImage) cairo_restore(cr);
}

void CairoSurface::drawLayered(bool stroke, FillRule rule, const Source& source) {
  // What is drawn goes to a layer first: blurred there by the filter, its alpha (blurred by
  // the shadow's deviation, tinted, offset) composited as the shadow, then the layer itself,
  // both with the state's alpha and operator, as a canvas composites a shadow under a shape.
  const Shadow& shadow = state_.shadow;
  const bool withShadow = shadow.visible();
  const double filterReach = reach(state_.blurSigma);
  const double shadowReach = withShadow ? reach(shadow.blur / 2) : 0;
  if (stroke) applyLine(cr_);
  DeviceRect shape = pathExtents(cr_, stroke);
  // The layer holds the shape and its blur, but only where the result can show: within the
  // clip, and for the shadow within the clip moved back by the shadow's offset.
  DeviceRect clip = clipExtents(cr_);
  DeviceRect needed = grown(clip, filterReach);
  if (withShadow) needed = hull(needed, grown(moved(clip, -shadow.offsetX, -shadow.offsetY), shadowReach + filterReach));
  DeviceRect area = intersect(grown(shape, filterReach + shadowReach), needed);
  if (area.empty()) return;
  // Deviations or offsets so large that the layer would pass Cairo's 32767 pixels a side:
  // the shape is drawn without its effects rather than not at all.
  constexpr double MOST = 32767;
  if (!(area.x1 - area.x0 <= MOST && area.y1 - area.y0 <= MOST && std::fabs(area.x0) <= 1e9 &&
        std::fabs(area.y0) <= 1e9)) {
    drawDirect(cr_, stroke, rule, source, state_.globalAlpha, cairoOperator(state_.operation));
    return;
  }
  const int lx = static_cast<int>(std::floor(area.x0)), ly = static_cast<int>(std::floor(area.y0));
  const int lw = static_cast<int>(std::ceil(area.x1)) - lx, lh = static_cast<int>(std::ceil(area.y1)) - ly;
  SurfaceHandle layer = newImageSurface(lw, lh);
  if (!layer) return;

  cairo_t* lcr = cairo_create(layer.get());
  cairo_matrix_t ctm, shift, toLayer;
  cairo_get_matrix(cr_, &ctm);
  cairo_matrix_init_translate(&shift, -lx, -ly);
  cairo_matrix_multiply(&toLayer, &ctm, &shift);
  cairo_set_matrix(lcr, &toLayer);
  cairo_path_t* path = cairo_copy_path(cr_);
  cairo_append_path(lcr, path);
  cairo_path_destroy(path);
  drawDirect(lcr, stroke, rule, source, 1, CAIRO_OPERATOR_OVER);
  cairo_destroy(lcr);
  cairo_surface_flush(layer.get());
  unsigned char* pixels = cairo_image_surface_get_data(layer.get());
  const int stride = cairo_image_surface_get_stride(layer.get());
  boxBlurPremultiplied(pixels, lw, lh, stride, 4, state_.blurSigma);
  cairo_surface_mark_dirty(layer.get());

  const cairo_operator_t op = cairoOperator(state_.operation);
  cairo_save(cr_);
  cairo_identity_matrix(cr_);
  cairo_set_operator(cr_, op);
  if (withShadow) {
    SurfaceHandle mask = adoptSurface(cairo_image_surface_create(CAIRO_FORMAT_A8, lw, lh));
    if (mask) {
      unsigned char* out = cairo_image_surface_get_data(mask.get());
      const int maskStride = cairo_image_surface_get_stride(mask.get());
      for (int y = 0; y < lh; ++y) {
        const auto* in = reinterpret_cast<const std::uint32_t*>(pixels + static_cast<std::ptrdiff_t>(y) * stride);
        unsigned char* row = out + static_cast<std::ptrdiff_t>(y) * maskStride;
        for (int x = 0; x < lw; ++x) row[x] = static_cast<unsigned char>(in[x] >> 24);
      }
      boxBlurPremultiplied(out, lw, lh, maskStride, 1, shadow.blur / 2);
      cairo_surface_mark_dirty(mask.get());
      cairo_set_source_rgba(cr_, shadow.colour.r, shadow.colour.g, shadow.colour.b,
                            shadow.colour.a * state_.globalAlpha);
      cairo_mask_surface(cr_, mask.get(), lx + shadow.offsetX, ly + shadow.offsetY);
    }
  }
  cairo_set_source_surface(cr_, layer.get(), lx, ly);
  cairo_paint_with_alpha(cr_, state_.globalAlpha);
  cairo_restore(cr_);
}

void CairoSurface::setShadow(const std::string& colour, double blur, double offsetX, double offsetY) {
  if (std::optional<Rgba> parsed = css::parseColour(colour)) state_.shadow.colour = *parsed;
  if (std::isfinite(blur) && blur >= 0) state_.shadow.blur = blur;
  if (std::isfinite(offsetX)) state_.shadow.offsetX = offsetX;
  if (std::isfinite(offsetY)) state_.shadow.offsetY = offsetY;
}

void CairoSurface::setBlurFilter(double sigma) { state_.blurSigma = std::isfinite(sigma) && sigma > 0 ? sigma : 0; }

}  // namespace kovra::cairo_backend
