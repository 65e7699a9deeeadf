// Transforms, device rectangles and outline tracing for the renderer. Outlines are the
// node outlines of node-path; plain rectangles and full ellipses go through the surface's
// own primitives, which give the same outline, and vector paths are parsed once.

#include <algorithm>
#include <cmath>

#include "canvas2d-renderer-internal.hpp"
#include "kovra/canvas/node-path.hpp"

namespace kovra {

// Supplies the arithmetic and node reading that the drawing code shares: conversions from world
// units to device pixels, the choice of outline shape, and the tests for which paints show.
// outlineShape settles on a rectangle, an ellipse or a path, and traceOutline hands the result to
// traceShape, which puts it on the surface. outlinePath shares vector paths through state.paths.
// visibleRecord underlies strokeDraws, and the stroke, effect and paint count checks build on
// these two. The image size helper at the top gives zeros for a null source and for negative
// sides.
IntrinsicSize intrinsicSize(const ImageSource* source) noexcept {
  if (!source) return {};
  return {static_cast<double>(std::max(0, source->imageWidth())), static_cast<double>(std::max(0, source->imageHeight()))};
}

}  // namespace kovra

namespace kovra::renderer {

Matrix deviceMatrix(const Frame& frame, const Matrix& w) noexcept {
  const double k = frame.k;
  // The origin is subtracted in world units before scaling: with k 2 and frame.x 100, a w.e of 110
  // lands at device x 20.
  return Matrix{k * w.a, k * w.b, k * w.c, k * w.d, k * (w.e - frame.x), k * (w.f - frame.y)};
}

Matrix screenMatrix(const Frame& frame) noexcept { return Matrix{frame.dpr, 0, 0, frame.dpr, 0, 0}; }

PixelRect devicePixels(const Frame& frame, const Rectangle& world, double grow, int surfaceWidth,
                       int surfaceHeight) noexcept {
  // Rounding outwards keeps partly covered pixels: at k 1, origin 0 and grow 0, x 10.3 with width
  // 5 spans 10 to 16, so 6 pixels.
  double left = std::floor((world.x - frame.x) * frame.k - grow);
  double top = std::floor((world.y - frame.y) * frame.k - grow);
  double right = std::ceil((world.x + world.width - frame.x) * frame.k + grow);
  double bottom = std::ceil((world.y + world.height - frame.y) * frame.k + grow);
  // Clamping while the values are still doubles keeps huge coordinates from overflowing the casts
  // to int below.
  left = std::clamp(left, 0.0, static_cast<double>(surfaceWidth));
  right = std::clamp(right, 0.0, static_cast<double>(surfaceWidth));
  top = std::clamp(top, 0.0, static_cast<double>(surfaceHeight));
  bottom = std::clamp(bottom, 0.0, static_cast<double>(surfaceHeight));
  // A rectangle wholly off the surface has both edges clamped to the same side and ends up empty;
  // the negated comparisons also catch NaN.
  if (!(right > left) || !(bottom > top)) return {};
  return {static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
          static_cast<int>(bottom - top)};
}

double largestScale(const Matrix& m) noexcept {
  return std::max({std::abs(m.a), std::abs(m.b), std::abs(m.c), std::abs(m.d)});
}

// A scale of 4 by 1 gives 2, and mirroring makes no difference. For a 45° rotation at scale 1 this
// gives 1, where largestScale gives about 0.707.
double lengthScale(const Matrix& m) noexcept { return std::sqrt(std::abs(m.a * m.d - m.b * m.c)); }

FillRule fillRuleOf(const Node& node) noexcept {
  if (node.type != NodeType::vector) return FillRule::nonZero;
  // The first path's rule is used for the whole vector node.
  return node.get(Field::paths)[std::size_t{0}]["fillRule"].stringOr("nonzero") == "evenodd" ? FillRule::evenOdd
                                                                                             : FillRule::nonZero;
}

std::shared_ptr<const Path> outlinePath(State& state, const Node& node, double inset) {
  // Other node types are built afresh on each call and never enter the cache.
  if (node.type != NodeType::vector) return std::make_shared<const Path>(nodePath(node, inset));
  // Vector outlines ignore the inset: the key is every path's data and positive corners.
  std::string key;
  for (const Value& entry : node.get(Field::paths).asList()) {
    key += entry["data"].asString();
    const Value& corners = entry["corners"];
    bool rounded = false;
    for (const Value& c : corners.asList()) rounded = rounded || c.numberOr(0) > 0;
    // Corners join the key only when one is positive, so a list of zeros shares its entry with a
    // path that has no corners.
    if (rounded) {
      key += '|';
      // Zeros are written too, because position matters: corners 0 and 8 must not get the same key
      // as 8 and 0.
      for (std::size_t i = 0; i < corners.size(); ++i) {
        if (i) key += ',';
        key += std::to_string(corners[i].numberOr(0));
      }
    }
    // The separator keeps two short paths from having the same key as one path holding their
    // joined data.
    key += '\n';
  }
  auto found = state.paths.find(key);
  if (found != state.paths.end()) return found->second;
  // The whole cache is emptied at the limit; paths already handed out live on through their shared
  // pointers.
  if (state.paths.size() >= PATH_CACHE_LIMIT) state.paths.clear();
  auto path = std::make_shared<const Path>(nodePath(node, inset));
  state.paths.emplace(std::move(key), path);
  return path;
}

StepShape outlineShape(State& state, const Node& node, double inset, std::shared_ptr<const Path>& holder) {
  switch (node.type) {
    case NodeType::rectangle:
    case NodeType::frame:
    case NodeType::component:
    case NodeType::instance:
    case NodeType::image:
    case NodeType::section:
    case NodeType::slice:
    case NodeType::group:
    case NodeType::page:
      // The inset is part of the test, so the same node may be a plain rectangle at one inset and
      // a path at another.
      if (!clampedCornerRadii(node, inset)) {
        Box box = insetBox(node, inset);
        return {StepShape::Kind::rect, box.x, box.y, box.width, box.height, nullptr};
      }
      break;
    case NodeType::ellipse: {
      EllipseGeometry e = ellipseGeometry(node, inset);
      if (e.full && !(e.innerRadius > 0) && e.rx > 0 && e.ry > 0)
        return {StepShape::Kind::ellipse, e.cx, e.cy, e.rx, e.ry, nullptr};
      break;
    }
    default:
      break;
  }
  // The shape carries a raw pointer, so holder must live as long as the shape is used. For
  // rectangles and ellipses it is left as it was.
  holder = outlinePath(state, node, inset);
  return {StepShape::Kind::path, 0, 0, 0, 0, holder.get()};
}

// Adds the shape to the surface's path and paints nothing; beginning the path, then filling,
// stroking or clipping it, is up to the caller.
void traceShape(DrawingSurface& surface, const StepShape& shape) {
  switch (shape.kind) {
    case StepShape::Kind::rect:
      surface.rect(shape.x, shape.y, shape.width, shape.height);
      return;
    case StepShape::Kind::ellipse:
      surface.ellipse(shape.x, shape.y, shape.width, shape.height, 0, 0, 2 * PI);
      surface.closePath();
      return;
    case StepShape::Kind::path:
      surface.tracePath(*shape.path);
      return;
    case StepShape::Kind::none:
      return;
  }
}

void traceOutline(State& state, DrawingSurface& surface, const Node& node, double inset) {
  std::shared_ptr<const Path> holder;
  traceShape(surface, outlineShape(state, node, inset, holder));
}

void tracePolygon(DrawingSurface& surface, const std::vector<PathPoint>& points) {
  // front() needs at least one point, so an empty list must leave here.
  if (points.empty()) return;
  surface.moveTo(points.front().x, points.front().y);
  for (std::size_t i = 1; i < points.size(); ++i) surface.lineTo(points[i].x, points[i].y);
  surface.closePath();
}

// A record without a visible field counts as visible; anything that is not a record does not.
bool visibleRecord(const Value& record) noexcept { return record.isRecord() && record["visible"].boolOr(true); }

bool strokeDraws(const Value& stroke) noexcept {
  if (!visibleRecord(stroke) || !visibleRecord(stroke["paint"])) return false;
  // A missing weight counts as 1. A weight of 0 can still draw through its sides: a bottom side of
  // 2 is enough.
  if (stroke["weight"].numberOr(1) > 0) return true;
  if (stroke["sides"].isRecord())
    for (std::string_view side : {"top", "right", "bottom", "left"})
      if (stroke["sides"][side].numberOr(0) > 0) return true;
  return false;
}

bool hasVisibleStroke(const Node& node) noexcept {
  for (const Value& stroke : node.get(Field::strokes).asList())
    if (strokeDraws(stroke)) return true;
  return false;
}

// Two visible fills, a stroke of weight 0 without sides and one visible shadow count as 3.
int visiblePaintCount(const Node& node) noexcept {
  int paints = 0;
  for (const Value& fill : node.get(Field::fills).asList())
    if (visibleRecord(fill)) ++paints;
  for (const Value& stroke : node.get(Field::strokes).asList())
    if (strokeDraws(stroke)) ++paints;
  for (const Value& effect : node.get(Field::effects).asList())
    if (visibleRecord(effect)) ++paints;
  return paints;
}

bool hasVisibleEffects(const Node& node) noexcept {
  for (const Value& effect : node.get(Field::effects).asList())
    if (visibleRecord(effect)) return true;
  return false;
}

}  // namespace kovra::renderer
