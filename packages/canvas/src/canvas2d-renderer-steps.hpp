#pragma once
// Paint steps: simple items (solid fills and plain solid strokes of a box, a full ellipse or
// a path, in an upright transform) handed to a surface that draws them in one call, without
// the canvas calls one by one. A surface offers this by also being a PaintStepSurface (the
// Cairo surface does); the renderer draws everything else, and every item on other
// surfaces, through the canvas calls. Not a public header.

#include <cstdint>

#include "css-values.hpp"
#include "kovra/canvas/drawing-surface.hpp"
#include "kovra/canvas/path.hpp"

namespace kovra::renderer {

/// An outline in node space: a rectangle, a full ellipse (centre and radii) or a path of
/// moves, lines, cubics and closes (no arcs).
struct StepShape {
  enum class Kind : std::uint8_t { none, rect, ellipse, path } kind = Kind::none;
  double x = 0, y = 0, width = 0, height = 0;
  const Path* path = nullptr;
};

/// One simple item as a surface draws it under its current transform, opacity and
/// compositing: node space maps to the current transform's space by x' = sx·x + tx,
/// y' = sy·y + ty. The shape is filled (when `fill`) with `rule`, then stroked (when
/// `stroke`) along `strokeShape` (the shape itself when that is none) with butt caps, no
/// dashes and the line width in the current transform's units.
struct PaintStep {
  double sx = 1, tx = 0, sy = 1, ty = 0;
  StepShape shape;
  FillRule rule = FillRule::nonZero;
  const css::Rgba* fill = nullptr;
  const css::Rgba* stroke = nullptr;
  StepShape strokeShape;
  double lineWidth = 1;
  LineJoin join = LineJoin::miter;
  double miterLimit = 10;
};

/// A surface that draws paint steps directly. paintStep leaves the canvas state as it was
/// and the current path empty; it returns false, drawing nothing, when the surface's state
/// (a shadow, a blur filter, a compositing other than source-over, a singular transform)
/// asks for the canvas calls instead.
class PaintStepSurface {
 public:
  virtual bool paintStep(const PaintStep& step) = 0;

 protected:
  ~PaintStepSurface() = default;
};

}  // namespace kovra::renderer
