// Strokes: plain strokes at their alignment's inset with cap marks, double/groove/ridge
// bands, and individual side weights each clipped to its side's region.

#include <algorithm>
#include <cmath>

#include "canvas2d-renderer-internal.hpp"
#include "kovra/canvas/node-geometry.hpp"
#include "kovra/canvas/node-path.hpp"
#include "kovra/document-model/paint.hpp"

namespace kovra::renderer {
namespace {

// An absent or unknown name falls through to miter, so an unexpected value in a document still
// gives a drawable stroke.
LineJoin joinOf(std::string_view join) noexcept {
  if (join == "round") return LineJoin::round;
  if (join == "bevel") return LineJoin::bevel;
  return LineJoin::miter;
}

// The "none" that readStrokeFacts passes for a missing dashCap ends at butt, like any other
// unknown name.
LineCap dashCapOf(std::string_view cap) noexcept {
  if (cap == "round") return LineCap::round;
  if (cap == "square") return LineCap::square;
  return LineCap::butt;
}

// One negative or non-finite length discards the whole pattern, and so does a pattern of zeros
// only: {4, 0} is kept, {0, 0} and {4, -1} come back empty. Callers read empty as an undashed
// stroke.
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

// A solid colour shaded towards white (shade > 0) or black (shade < 0) in linear light.
std::string shadedColour(const Value& paint, double shade) {
  // The sign of the shade picks the target and its size the amount: -0.25 mixes by 0.25 towards
  // black. The paint's opacity goes into the colour string, as it does for an unshaded solid
  // stroke.
  Value target = shade > 0 ? rgb(1, 1, 1) : rgb(0, 0, 0);
  return colourOf(mixColours(paint["color"], target, std::abs(shade)), paint["opacity"].numberOr(1));
}

// Expects the stroke's paint to be set already as the stroke style, because marks of the stroke
// kind are stroked without setting it. The fill style and the empty dash list stay changed on
// return.
void drawCapMarks(DrawingSurface& s, const std::vector<CapMark>& marks, const SurfacePaint& paint, double weight) {
  if (marks.empty()) return;
  // The marks of a dashed stroke are solid; a dash left on would break up their lines.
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
          // An empty line has no front() to move to.
          if (line.empty()) continue;
          s.moveTo(line.front().x, line.front().y);
          for (std::size_t i = 1; i < line.size(); ++i) s.lineTo(line[i].x, line[i].y);
        }
        // The lines traced above are still there to stroke after the save, since the current path
        // is not part of a canvas's saved state. The restore brings back the stroke's own cap,
        // join and width.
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

// Hidden and weightless strokes are left out, so a position in the result can differ from the
// position in the node's list.
std::vector<StrokeFacts> readStrokeFacts(const Node& node) {
  std::vector<StrokeFacts> out;
  const List& strokes = node.get(Field::strokes).asList();
  for (std::size_t i = 0; i < strokes.size(); ++i) {
    const Value& stroke = strokes[i];
    const Value& paint = stroke["paint"];
    if (!visibleRecord(stroke) || !visibleRecord(paint)) continue;
    StrokeFacts f;
    // drawStrokes finds a paint other than a solid colour again through this index: with stroke 0
    // hidden and stroke 1 visible, the first entry has index 1.
    f.index = i;
    f.sides = strokeSideGeometry(node, stroke);
    f.weight = stroke["weight"].numberOr(1);
    // Written as a negation so that a NaN weight is dropped too. Individual sides carry their own
    // weights, so the common one does not matter for them.
    if (!f.sides && !(f.weight > 0)) continue;
    const bool solid = paint["type"].asString() == "solid";
    if (solid) f.colour = colourOf(paint["color"], paint["opacity"].numberOr(1));
    f.dash = dashOf(stroke);
    f.cap = f.dash.empty() ? LineCap::butt : dashCapOf(stroke["dashCap"].stringOr("none"));
    f.join = joinOf(stroke["join"].stringOr("miter"));
    f.miterLimit = miterLimitForAngle(stroke["miterAngle"].numberOr(DEFAULT_MITER_ANGLE));
    f.inset = strokeInset(stroke, node);
    if (!f.sides) {
      f.bands = strokeBands(stroke);
      // bandColours gets one entry per band, in the same order, because drawStrokes indexes both
      // lists together. An empty entry means the stroke's own paint: the band is unshaded or the
      // paint is not a solid colour. Cap marks are read only for strokes without bands.
      if (f.bands)
        for (const StrokeBand& band : *f.bands)
          f.bandColours.push_back(solid && band.shade != 0 ? std::optional<std::string>(shadedColour(paint, band.shade))
                                                           : std::nullopt);
      else if (node.type == NodeType::line || node.type == NodeType::vector)
        f.marks = capMarks(nodePath(node, 0), stroke);
    }
    out.push_back(std::move(f));
  }
  return out;
}

// Sides, bands and the plain outline exclude each other, in that order of precedence; only the
// plain outline gets cap marks.
void drawStrokes(State& state, DrawingSurface& s, const DrawItem& item) {
  const Node& node = *item.node;
  // The outline at an inset; inset 0 from the item's memo.
  auto trace = [&](double inset) {
    if (inset == 0)
      traceItemOutline(state, s, item);
    else
      traceOutline(state, s, node, inset);
  };
  for (const StrokeFacts& stroke : factsOf(state, item).strokes) {
    // Stays 1 for a solid colour, whose opacity is already in its colour string.
    double alpha = 1;
    std::optional<SurfacePaint> paint;
    if (stroke.colour)
      paint = SurfacePaint{*stroke.colour, nullptr, nullptr};
    else
      paint = surfacePaintFor(state, s, node.get(Field::strokes)[stroke.index]["paint"], node, true, alpha);
    if (!paint) continue;
    // Setting the global alpha replaces the old value instead of multiplying it, so the node's
    // alpha is multiplied in here: a paint at 0.5 on a node at 0.4 is drawn at 0.2. The save lets
    // the next stroke start from the node's alpha again.
    if (alpha != 1) {
      s.save();
      s.setGlobalAlpha(alpha * state.nodeAlpha);
    }
    s.setStrokeStyle(*paint);
    s.setLineCap(stroke.cap);
    s.setLineJoin(stroke.join);
    s.setMiterLimit(stroke.miterLimit);
    if (!stroke.dash.empty()) s.setLineDash(stroke.dash);
    if (stroke.sides) {
      for (const StrokeSide& side : *stroke.sides) {
        // Clips only ever narrow, so each side needs its own save and restore; otherwise the
        // second side would be cut to its overlap with the first.
        s.save();
        s.beginPath();
        tracePolygon(s, side.clip);
        s.clip();
        // Clipping leaves the polygon as the current path; without a new path it would be stroked
        // along with the outline.
        s.beginPath();
        trace(side.inset);
        s.setLineWidth(side.weight);
        s.stroke();
        s.restore();
      }
    } else if (stroke.bands) {
      for (std::size_t b = 0; b < stroke.bands->size(); ++b) {
        const StrokeBand& band = (*stroke.bands)[b];
        const std::optional<std::string>& shaded = stroke.bandColours[b];
        // Set for every band, because the band before may have left its shaded colour as the
        // stroke style.
        s.setStrokeStyle(shaded ? SurfacePaint{*shaded, nullptr, nullptr} : *paint);
        s.beginPath();
        trace(stroke.inset + band.offset);
        s.setLineWidth(band.weight);
        s.stroke();
      }
    } else {
      s.beginPath();
      trace(stroke.inset);
      s.setLineWidth(stroke.weight);
      s.stroke();
      drawCapMarks(s, stroke.marks, *paint, stroke.weight);
    }
    // Strokes start without a dash: only a dashed one needs clearing.
    if (!stroke.dash.empty()) s.setLineDash({});
    if (alpha != 1) s.restore();
  }
}

}  // namespace kovra::renderer
