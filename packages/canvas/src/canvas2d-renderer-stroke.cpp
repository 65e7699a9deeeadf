// Strokes: plain strokes at their alignment's inset with cap marks, double/groove/ridge
// bands, and individual side weights each clipped to its side's region.

#include <algorithm>
#include <cmath>

#include "canvas2d-renderer-internal.hpp"
#include "kovra/canvas/node-geometry.hpp"
#include "kovra/document-model/paint.hpp"

namespace kovra::renderer {
namespace {

LineJoin joinOf(std::string_view join) noexcept {
  if (join == "round") return LineJoin::round;
  if (join == "bevel") return LineJoin::bevel;
  return LineJoin::miter;
}

LineCap dashCapOf(std::string_view cap) noexcept {
  if (cap == "round") return LineCap::round;
  if (cap == "square") return LineCap::square;
  return LineCap::butt;
}

std::vector<double> dashOf(const Value& stroke) {
  std::vector<double> dash;
  bool any = false;
  for (const Value& v : stroke["dash"].asList()) {
    double d = v.numberOr(0);
    if (!std::isfinite(d) || d < 0) return {};
    any = any || d > 0;
    dash.push_back(d);
  }
  return any ? dash : std::vector<double>{};
}

// A solid paint shaded towards white (shade > 0) or black (shade < 0) in linear light.
SurfacePaint shadedPaint(const Value& paint, const SurfacePaint& plain, double shade) {
  if (paint["type"].asString() != "solid" || shade == 0) return plain;
  Value target = shade > 0 ? rgb(1, 1, 1) : rgb(0, 0, 0);
  Value mixed = mixColours(paint["color"], target, std::abs(shade));
  return SurfacePaint{colourOf(mixed, paint["opacity"].numberOr(1)), nullptr, nullptr};
}

void drawCapMarks(DrawingSurface& s, const std::vector<CapMark>& marks, const SurfacePaint& paint, double weight) {
  if (marks.empty()) return;
  s.setLineDash({});
  s.setFillStyle(paint);
  for (const CapMark& mark : marks) {
    s.beginPath();
    switch (mark.kind) {
      case CapMark::Kind::disc:
        s.arc(mark.x, mark.y, mark.radius, 0, 2 * PI);
        s.closePath();
        s.fill();
        break;
      case CapMark::Kind::fill:
        tracePolygon(s, mark.points);
        s.fill();
        break;
      case CapMark::Kind::stroke:
        for (const std::vector<PathPoint>& line : mark.lines) {
          if (line.empty()) continue;
          s.moveTo(line.front().x, line.front().y);
          for (std::size_t i = 1; i < line.size(); ++i) s.lineTo(line[i].x, line[i].y);
        }
        s.save();
        s.setLineCap(LineCap::round);
        s.setLineJoin(LineJoin::round);
        s.setLineWidth(weight);
        s.stroke();
        s.restore();
        break;
    }
  }
}

}  // namespace

void drawStrokes(State& state, DrawingSurface& s, const DrawItem& item) {
  const Node& node = *item.node;
  // The outline at an inset; inset 0 from the item's memo.
  auto trace = [&](double inset) {
    if (inset == 0)
      traceItemOutline(s, item);
    else
      traceOutline(state, s, node, inset);
  };
  for (const Value& stroke : node.get(Field::strokes).asList()) {
    if (!visibleRecord(stroke) || !visibleRecord(stroke["paint"])) continue;
    std::optional<std::vector<StrokeSide>> sides = strokeSideGeometry(node, stroke);
    const double weight = stroke["weight"].numberOr(1);
    if (!sides && !(weight > 0)) continue;
    double alpha = 1;
    std::optional<SurfacePaint> paint = surfacePaintFor(state, s, stroke["paint"], node, true, alpha);
    if (!paint) continue;
    if (alpha != 1) {
      s.save();
      s.setGlobalAlpha(alpha * state.nodeAlpha);
    }
    std::vector<double> dash = dashOf(stroke);
    s.setStrokeStyle(*paint);
    s.setLineCap(dash.empty() ? LineCap::butt : dashCapOf(stroke["dashCap"].stringOr("none")));
    s.setLineJoin(joinOf(stroke["join"].stringOr("miter")));
    s.setMiterLimit(miterLimitForAngle(stroke["miterAngle"].numberOr(DEFAULT_MITER_ANGLE)));
    s.setLineDash(dash);
    const double inset = strokeInset(stroke, node);
    if (sides) {
      for (const StrokeSide& side : *sides) {
        s.save();
        s.beginPath();
        tracePolygon(s, side.clip);
        s.clip();
        s.beginPath();
        trace(side.inset);
        s.setLineWidth(side.weight);
        s.stroke();
        s.restore();
      }
    } else if (std::optional<std::vector<StrokeBand>> bands = strokeBands(stroke)) {
      for (const StrokeBand& band : *bands) {
        s.setStrokeStyle(shadedPaint(stroke["paint"], *paint, band.shade));
        s.beginPath();
        trace(inset + band.offset);
        s.setLineWidth(band.weight);
        s.stroke();
      }
    } else {
      s.beginPath();
      trace(inset);
      s.setLineWidth(weight);
      s.stroke();
      if (node.type == NodeType::line || node.type == NodeType::vector)
        drawCapMarks(s, capMarks(*outlinePath(state, node), stroke), *paint, weight);
    }
    s.setLineDash({});
    if (alpha != 1) s.restore();
  }
}

}  // namespace kovra::renderer
