// Paint steps on Cairo: a simple item's fill and stroke issued straight to Cairo, with the
// same path, colours and line settings the canvas calls would give it, but none of their
// state keeping, colour parsing or layering checks in between.

#include <cmath>

#include "drawing-surface-cairo-internal.hpp"

namespace kovra::cairo_backend {
namespace {

using renderer::PaintStep;
using renderer::StepShape;

/// Appends path commands mapped by the step's upright transform; points that do not map to
/// finite numbers are left out, as the surface's own path calls leave them.
class MappedPath final : public PathSink {
 public:
  MappedPath(cairo_t* cr, const PaintStep& step) : cr_(cr), step_(step) {}
  void moveTo(double x, double y) override {
    if (map(x, y)) cairo_move_to(cr_, x, y);
  }
  void lineTo(double x, double y) override {
    if (map(x, y)) cairo_line_to(cr_, x, y);
  }
  void bezierCurveTo(double x1, double y1, double x2, double y2, double x, double y) override {
    if (map(x1, y1) && map(x2, y2) && map(x, y)) cairo_curve_to(cr_, x1, y1, x2, y2, x, y);
  }
  void closePath() override {
    if (cairo_has_current_point(cr_)) cairo_close_path(cr_);
  }

  void trace(const StepShape& shape) {
    switch (shape.kind) {
      case StepShape::Kind::rect: {
        double x = shape.x, y = shape.y;
        if (!map(x, y)) return;
        double width = step_.sx * shape.width, height = step_.sy * shape.height;
        if (std::isfinite(width) && std::isfinite(height)) cairo_rectangle(cr_, x, y, width, height);
        return;
      }
      case StepShape::Kind::ellipse:
        ellipseCurves(
            shape.x, shape.y, shape.width, shape.height, 0, 0, 2 * PI, false,
            [this](double x, double y) { moveTo(x, y); },
            [this](double x1, double y1, double x2, double y2, double x, double y) {
              bezierCurveTo(x1, y1, x2, y2, x, y);
            });
        closePath();
        return;
      case StepShape::Kind::path:
        tracePathCommands(*this, *shape.path);
        return;
      case StepShape::Kind::none:
        return;
    }
  }

 private:
  bool map(double& x, double& y) const noexcept {
    x = step_.sx * x + step_.tx;
    y = step_.sy * y + step_.ty;
    return std::isfinite(x) && std::isfinite(y);
  }

  cairo_t* cr_;
  const PaintStep& step_;
};

cairo_line_join_t cairoJoin(LineJoin join) noexcept {
  return join == LineJoin::round ? CAIRO_LINE_JOIN_ROUND : join == LineJoin::bevel ? CAIRO_LINE_JOIN_BEVEL
                                                                                   : CAIRO_LINE_JOIN_MITER;
}

}  // namespace

bool CairoSurface::paintStep(const PaintStep& step) {
  if (!state_.invertible || state_.blurSigma > 0 || state_.shadow.visible() ||
      state_.operation != CompositeOperation::sourceOver)
    return false;
  const double alpha = state_.globalAlpha;
  MappedPath path(cr_, step);
  cairo_new_path(cr_);
  path.trace(step.shape);
  cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
  if (step.fill) {
    const css::Rgba& c = *step.fill;
    cairo_set_fill_rule(cr_, step.rule == FillRule::evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    cairo_set_source_rgba(cr_, c.r, c.g, c.b, c.a * alpha);
    cairo_fill_preserve(cr_);
  }
  if (step.stroke) {
    if (step.strokeShape.kind != StepShape::Kind::none) {
      cairo_new_path(cr_);
      path.trace(step.strokeShape);
    }
    const css::Rgba& c = *step.stroke;
    cairo_set_line_width(cr_, step.lineWidth);
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr_, cairoJoin(step.join));
    cairo_set_miter_limit(cr_, step.miterLimit);
    cairo_set_dash(cr_, nullptr, 0, 0);
    cairo_set_source_rgba(cr_, c.r, c.g, c.b, c.a * alpha);
    cairo_stroke_preserve(cr_);
  }
  cairo_new_path(cr_);
  return true;
}

}  // namespace kovra::cairo_backend
