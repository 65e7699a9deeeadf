/*
 * Works out the geometry that strokes need beyond a plain outline: the shift for their alignment,
 * the bands of multi-line styles, the clip areas of sides with their own weights, and the marks at
 * the ends of open paths. For the marks, contourPoints turns a path into lists of points, endsOf
 * derives each end's position and outward angle from them, and capMark builds the shape around
 * that angle. capMarks ties these together for a stroke.
 */
#include "kovra/canvas/node-geometry.hpp"

#include <algorithm>
#include <cmath>

#include "kovra/document-model/paint.hpp"

namespace kovra {

namespace {

constexpr double PI = 3.14159265358979323846;

// The points of each contour in order, control points included, arcs converted.
struct ContourPoints {
  std::vector<PathPoint> points;
  bool closed = false;
};

// Control points stay in the lists because the one next to an end gives the direction of the curve
// there. With firstOnly, later commands are skipped once the first contour is complete.
std::vector<ContourPoints> contourPoints(const Path& path, bool firstOnly) {
  std::vector<ContourPoints> contours;
  PathPoint current, start;
  bool open = false;
  bool stop = false;
  Path pieces;
  auto add = [&](PathPoint p) {
    // Drawing may go on after a close without a move. A new contour then begins at the current
    // point, which the close set back to the start of the previous one.
    if (!open) {
      contours.push_back({{current}, false});
      open = true;
    }
    contours.back().points.push_back(p);
  };
  forEachCommand(path, [&](const PathCommandView& command) {
    if (stop) return;
    switch (command.verb) {
      case PathVerb::move:
        if (firstOnly && !contours.empty()) {
          stop = true;
          return;
        }
        contours.push_back({{command.pts[0]}, false});
        open = true;
        current = start = command.pts[0];
        break;
      case PathVerb::line:
      case PathVerb::horizontal:
      case PathVerb::vertical:
        add(command.pts[0]);
        current = command.pts[0];
        break;
      case PathVerb::cubic:
        for (int k = 0; k < 3; ++k) add(command.pts[k]);
        current = command.pts[2];
        break;
      case PathVerb::arc:
        pieces.clear();
        arcToCurves(current.x, current.y, command.arc(), command.pts[2], pieces);
        // An arc that yields no curves is treated as a straight line to its end point.
        if (pieces.points.empty()) add(command.pts[2]);
        for (const PathPoint& p : pieces.points) add(p);
        current = command.pts[2];
        break;
      case PathVerb::close:
        if (open) contours.back().closed = true;
        open = false;
        current = start;
        if (firstOnly && !contours.empty()) stop = true;
        break;
    }
  });
  return contours;
}

// Gives nothing for closed contours or fewer than two points. Angles point outwards, away from the
// line: for 0,0 to 10,0 the start angle is π and the end angle 0.
std::optional<PathEnds> endsOf(const ContourPoints& contour) {
  const std::vector<PathPoint>& p = contour.points;
  if (contour.closed || p.size() < 2) return std::nullopt;
  auto far = [](PathPoint a, PathPoint b) { return std::hypot(a.x - b.x, a.y - b.y) > 1e-6; };
  PathEnds ends{{p.front().x, p.front().y, 0}, {p.back().x, p.back().y, 0}};
  // Looks for the first point clearly apart from the end, since a control point lying on the end
  // gives no direction. If none is found the angle stays 0.
  for (std::size_t i = 1; i < p.size(); ++i)
    if (far(p[i], p.front())) {
      ends.start.angle = std::atan2(p.front().y - p[i].y, p.front().x - p[i].x);
      break;
    }
  // The test comes before the decrement, so the loop runs from the last but one point down to 0
  // without wrapping the unsigned index.
  for (std::size_t i = p.size() - 1; i-- > 0;)
    if (far(p[i], p.back())) {
      ends.end.angle = std::atan2(p.back().y - p[i].y, p.back().x - p[i].x);
      break;
    }
  return ends;
}

bool allCoincide(const std::vector<PathPoint>& points) {
  return std::all_of(points.begin(), points.end(), [&](PathPoint p) { return p == points.front(); });
}

// Two barbs of the given length from the end point at +-45 degrees from the backward direction.
std::array<Segment, 2> barbs(const PathEnd& end, double length) {
  std::array<Segment, 2> out;
  for (int k = 0; k < 2; ++k) {
    double angle = end.angle + PI + (k == 0 ? -PI / 4 : PI / 4);
    out[k] = {end.x, end.y, end.x + std::cos(angle) * length, end.y + std::sin(angle) * length};
  }
  return out;
}

}  // namespace

// Distance from the box edge to the middle of the stroke, positive inwards: weight 4 gives 2 for
// inside, -2 for outside and 0 for other alignments.
double insetForWeight(const Value& stroke, double weight) {
  std::string_view align = stroke["align"].stringOr("inside");
  if (align == "inside") return weight / 2;
  if (align == "outside") return -weight / 2;
  return 0;
}

double strokeInset(const Value& stroke, const Node& node) {
  // Lines and vectors are stroked on the path itself, whatever alignment is set.
  if (node.type == NodeType::line || node.type == NodeType::vector) return 0;
  return insetForWeight(stroke, stroke["weight"].numberOr(1));
}

// Each band holds an offset from the middle of the stroke, a width and a shade. Double with weight
// 9 gives two bands 3 wide at -3 and 3, with a gap of 3 between them. Groove and ridge fill the
// whole weight with two halves and differ only in which half gets which sign. Nullopt means there
// are no bands, as for solid or a weight of 0.
std::optional<std::vector<StrokeBand>> strokeBands(const Value& stroke) {
  std::string_view style = stroke["style"].stringOr("solid");
  double w = std::max(0.0, stroke["weight"].numberOr(1));
  if (!(w > 0)) return std::nullopt;
  if (style == "double") return std::vector<StrokeBand>{{-w / 3, w / 3, 0}, {w / 3, w / 3, 0}};
  if (style == "groove") return std::vector<StrokeBand>{{-w / 4, w / 2, -RELIEF}, {w / 4, w / 2, RELIEF}};
  if (style == "ridge") return std::vector<StrokeBand>{{-w / 4, w / 2, RELIEF}, {w / 4, w / 2, -RELIEF}};
  return std::nullopt;
}

// Gives each side that has a weight its own clip area, so the outline can be stroked once per
// side. Nullopt means the node or stroke does not qualify; an empty list means it does, but no
// side has a weight.
std::optional<std::vector<StrokeSide>> strokeSideGeometry(const Node& node, const Value& stroke) {
  if (!hasIndividualStrokes(stroke)) return std::nullopt;
  if (node.type == NodeType::line || node.type == NodeType::vector || node.type == NodeType::ellipse)
    return std::nullopt;
  double w = node.number(Field::width), h = node.number(Field::height);
  if (!(w > 0 && h > 0)) return std::nullopt;
  static constexpr std::string_view SIDES[4] = {"top", "right", "bottom", "left"};
  std::vector<StrokeSide> active;
  double heaviest = 0;
  for (std::string_view side : SIDES) {
    double weight = sideWeight(stroke, side);
    heaviest = std::max(heaviest, weight);
    if (weight > 0) active.push_back({side, weight, insetForWeight(stroke, weight), {}});
  }
  const Value& radii = node.get(Field::cornerRadius);
  bool rounded = false;
  if (hasCornerRadius(node))
    for (int i = 0; i < 4; ++i) rounded = rounded || radii[i].numberOr(0) != 0;
  // One side with square corners has no neighbour to share a corner with, so its clip is just the
  // strip it covers.
  if (active.size() == 1 && !rounded) {
    StrokeSide& s = active[0];
    std::string_view align = stroke["align"].stringOr("inside");
    // Splits the weight into the parts inside and outside the box. A right side of weight 6
    // aligned inside, on a box 100 wide, covers x from 94 to 100.
    double inner = align == "inside" ? s.weight : align == "outside" ? 0 : s.weight / 2;
    double outer = s.weight - inner;
    double x0, y0, x1, y1;
    if (s.side == "left") {
      x0 = -outer, x1 = inner, y0 = 0, y1 = h;
    } else if (s.side == "right") {
      x0 = w - inner, x1 = w + outer, y0 = 0, y1 = h;
    } else if (s.side == "top") {
      x0 = 0, x1 = w, y0 = -outer, y1 = inner;
    } else {
      x0 = 0, x1 = w, y0 = h - inner, y1 = h + outer;
    }
    s.clip = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    return active;
  }
  double cx = w / 2, cy = h / 2;
  // In the remaining cases the box is cut into triangles from its centre, so neighbouring sides
  // meet on the line through the corner. The corners are pushed out by at least the heaviest
  // weight plus 2, to take in strokes outside the box. For 100 × 50 and weight 4 the factor is
  // 1.24, which moves the top left corner to -12,-6.
  double factor = 1 + (heaviest + 2) / std::min(w / 2, h / 2);
  auto scaled = [&](double x, double y) { return PathPoint{cx + (x - cx) * factor, cy + (y - cy) * factor}; };
  PathPoint tl = scaled(0, 0), tr = scaled(w, 0), br = scaled(w, h), bl = scaled(0, h);
  PathPoint centre{cx, cy};
  for (StrokeSide& s : active) {
    if (s.side == "top")
      s.clip = {centre, tl, tr};
    else if (s.side == "right")
      s.clip = {centre, tr, br};
    else if (s.side == "bottom")
      s.clip = {centre, br, bl};
    else
      s.clip = {centre, bl, tl};
  }
  return active;
}

std::optional<PathEnds> pathEnds(const Path& path) {
  std::vector<ContourPoints> contours = contourPoints(path, true);
  if (contours.empty()) return std::nullopt;
  return endsOf(contours.front());
}

// Shapes are laid out in a frame at the end point, with `along` pointing outwards from the line. A
// name without a shape, such as "none", gives nullopt, which capMarks skips.
std::optional<CapMark> capMark(std::string_view cap, const PathEnd& end, double weight) {
  double w = std::max(weight, 0.01), h = w / 2;
  double ax = std::cos(end.angle), ay = std::sin(end.angle);
  // Across: the along axis turned a quarter clockwise on screen (y grows downwards).
  double cx = -ay, cy = ax;
  auto at = [&](double along, double across) {
    return PathPoint{end.x + ax * along + cx * across, end.y + ay * along + cy * across};
  };
  CapMark mark;
  if (cap == "round") {
    // A half circle of 25 points from one edge of the line round to the other.
    for (int i = 0; i <= 24; ++i) {
      double t = -PI / 2 + PI * i / 24;
      mark.points.push_back(at(h * std::cos(t), h * std::sin(t)));
    }
  } else if (cap == "square") {
    mark.points = {at(0, -h), at(h, -h), at(h, h), at(0, h)};
  } else if (cap == "line-arrow") {
    mark.kind = CapMark::Kind::stroke;
    for (const Segment& s : barbs(end, 4 * w)) mark.lines.push_back({{s.x1, s.y1}, {s.x2, s.y2}});
  } else if (cap == "triangle") {
    // The tip sits on the end point and the body lies back over the line; the reversed form has
    // its flat side there instead.
    mark.points = {at(0, 0), at(-3.5 * w, -2 * w), at(-3.5 * w, 2 * w)};
  } else if (cap == "reversed-triangle") {
    mark.points = {at(-3.5 * w, 0), at(0, -2 * w), at(0, 2 * w)};
  } else if (cap == "circle") {
    mark.kind = CapMark::Kind::disc;
    mark.x = end.x;
    mark.y = end.y;
    mark.radius = 1.5 * w;
  } else if (cap == "diamond") {
    mark.points = {at(2 * w, 0), at(0, -1.25 * w), at(-2 * w, 0), at(0, 1.25 * w)};
  } else {
    return std::nullopt;
  }
  return mark;
}

std::vector<CapMark> capMarks(const Path& path, const Value& stroke) {
  std::vector<CapMark> marks;
  double weight = stroke["weight"].numberOr(1);
  std::string_view cap = stroke["cap"].stringOr("none"), capStart = stroke["capStart"].stringOr("none");
  if (!(weight > 0) || (cap == "none" && capStart == "none")) return marks;
  auto push = [&](std::string_view kind, const PathEnd& end) {
    if (std::optional<CapMark> mark = capMark(kind, end, weight)) marks.push_back(std::move(*mark));
  };
  // Only when both ends have the same round or square cap does every open contour get marks. In
  // other cases, such as arrows, just the first contour is marked, and nothing is drawn if that
  // one is closed.
  if (cap != capStart || (cap != "round" && cap != "square")) {
    if (std::optional<PathEnds> ends = pathEnds(path)) {
      push(capStart, ends->start);
      push(cap, ends->end);
    }
    return marks;
  }
  for (const ContourPoints& contour : contourPoints(path, false)) {
    if (contour.closed || contour.points.size() < 2) continue;
    // A contour without length has no direction to turn a cap to, so it becomes a dot as wide as
    // the stroke: a disc for round, an upright square for square.
    if (allCoincide(contour.points)) {
      PathPoint p = contour.points.front();
      CapMark dot;
      if (cap == "round") {
        dot.kind = CapMark::Kind::disc;
        dot.x = p.x;
        dot.y = p.y;
        dot.radius = weight / 2;
      } else {
        double h = weight / 2;
        dot.points = {{p.x - h, p.y - h}, {p.x + h, p.y - h}, {p.x + h, p.y + h}, {p.x - h, p.y + h}};
      }
      marks.push_back(std::move(dot));
      continue;
    }
    // Holds a value here, because closed contours and those with fewer than two points were
    // skipped above.
    std::optional<PathEnds> ends = endsOf(contour);
    push(capStart, ends->start);
    push(cap, ends->end);
  }
  return marks;
}

// Weights below 1 count as 1, so the barbs are at least 4 long: weight 0.5 gives 4 and weight 3
// gives 12.
std::array<Segment, 2> arrowBarbs(const PathEnd& end, double weight) { return barbs(end, std::max(weight, 1.0) * 4); }

}  // namespace kovra
