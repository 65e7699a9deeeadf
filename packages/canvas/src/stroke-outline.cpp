#include "kovra/canvas/stroke-outline.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include "kovra/canvas/polylines.hpp"
#include "kovra/document-model/paint.hpp"

namespace kovra {

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr int ROUND_SIDES = 24;

struct PieceStyle {
  double h = 0;  // half-width of the band
  double miterLimit = 0;
  std::string_view join, cap, capStart;
};

Ring disc(PathPoint c, double r) {
  Ring ring(ROUND_SIDES);
  for (int k = 0; k < ROUND_SIDES; ++k) {
    double t = 2 * PI * k / ROUND_SIDES;
    ring[k] = {c.x + r * std::cos(t), c.y + r * std::sin(t)};
  }
  return ring;
}

void addJoin(std::vector<Ring>& pieces, PathPoint prev, PathPoint v, PathPoint next, const PieceStyle& style) {
  double h = style.h;
  if (style.join == "round") {
    pieces.push_back(disc(v, h));
    return;
  }
  double d1x = v.x - prev.x, d1y = v.y - prev.y, d2x = next.x - v.x, d2y = next.y - v.y;
  double l1 = std::hypot(d1x, d1y), l2 = std::hypot(d2x, d2y);
  if (l1 == 0 || l2 == 0) return;
  double cross = d1x * d2y - d1y * d2x;
  if (std::fabs(cross) < 1e-9 * l1 * l2) return;
  // The outer side of the turn is away from the side the path turns to.
  double side = cross > 0 ? -1 : 1;
  double n1x = -d1y / l1 * side * h, n1y = d1x / l1 * side * h;
  double n2x = -d2y / l2 * side * h, n2y = d2x / l2 * side * h;
  PathPoint a{v.x + n1x, v.y + n1y}, b{v.x + n2x, v.y + n2y};
  double sx = n1x + n2x, sy = n1y + n2y, sum = std::hypot(sx, sy);
  // The piece's inner corner sits a little inside the band instead of on the vertex: there
  // the join would share the rectangles' end edges exactly, and exactly coincident edges
  // are where the clipper is weakest. The covered area is the same, since the rectangles
  // hold that corner.
  double reach = std::min({h, l1, l2}) / 2;
  PathPoint inner = sum > 1e-12 * h ? PathPoint{v.x - sx / sum * reach, v.y - sy / sum * reach}
                                    : PathPoint{v.x - d1x / l1 * reach, v.y - d1y / l1 * reach};
  if (style.join == "miter" && sum > 0) {
    double ratio = 2 * h / sum;  // 1 / cos(half the turn)
    if (ratio <= style.miterLimit) {
      PathPoint miter{v.x + sx / sum * ratio * h, v.y + sy / sum * ratio * h};
      pieces.push_back({inner, a, miter, b});
      return;
    }
  }
  pieces.push_back({inner, a, b});
}

bool isStraight(PathPoint prev, PathPoint v, PathPoint next) {
  double d1x = v.x - prev.x, d1y = v.y - prev.y, d2x = next.x - v.x, d2y = next.y - v.y;
  double l1 = std::hypot(d1x, d1y), l2 = std::hypot(d2x, d2y);
  return l1 > 0 && l2 > 0 && std::fabs(d1x * d2y - d1y * d2x) < 1e-9 * l1 * l2 && d1x * d2x + d1y * d2y > 0;
}

// Drops vertices where the line goes straight on: their segments' rectangles would meet
// along a shared edge, and the one long rectangle covers the same band.
void dropStraightVertices(std::vector<PathPoint>& points, bool closed) {
  std::vector<PathPoint> kept;
  kept.reserve(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    bool interior = closed || (i > 0 && i + 1 < points.size());
    if (interior && points.size() > 2) {
      PathPoint prev = kept.empty() ? points[(i + points.size() - 1) % points.size()] : kept.back();
      if (isStraight(prev, points[i], points[(i + 1) % points.size()])) continue;
    }
    kept.push_back(points[i]);
  }
  if (kept.size() >= 2) points = std::move(kept);
}

void addPolylinePieces(std::vector<Ring>& pieces, std::vector<PathPoint> points, bool closed, const PieceStyle& style) {
  if (closed && points.size() > 2 && points.back() == points.front()) points.pop_back();
  dropStraightVertices(points, closed);
  std::size_t n = points.size();
  if (n < 2) return;
  double h = style.h;
  std::size_t segments = closed ? n : n - 1;
  for (std::size_t i = 0; i < segments; ++i) {
    PathPoint a = points[i], b = points[(i + 1) % n];
    double dx = b.x - a.x, dy = b.y - a.y, length = std::hypot(dx, dy);
    if (length == 0) continue;
    double ux = dx / length, uy = dy / length;
    double back = !closed && i == 0 && style.capStart == "square" ? h : 0;
    double ahead = !closed && i + 1 == segments && style.cap == "square" ? h : 0;
    PathPoint p0{a.x - ux * back, a.y - uy * back}, p1{b.x + ux * ahead, b.y + uy * ahead};
    double nx = -uy * h, ny = ux * h;
    pieces.push_back({{p0.x + nx, p0.y + ny}, {p1.x + nx, p1.y + ny}, {p1.x - nx, p1.y - ny}, {p0.x - nx, p0.y - ny}});
  }
  if (closed) {
    for (std::size_t i = 0; i < n; ++i) addJoin(pieces, points[(i + n - 1) % n], points[i], points[(i + 1) % n], style);
  } else {
    for (std::size_t i = 1; i + 1 < n; ++i) addJoin(pieces, points[i - 1], points[i], points[i + 1], style);
    if (style.capStart == "round") pieces.push_back(disc(points.front(), h));
    if (style.cap == "round") pieces.push_back(disc(points.back(), h));
  }
}

bool isAligned(const Value& stroke) { return stroke["align"].stringOr("inside") != "center"; }

double weightOf(const Value& stroke) {
  const Value& w = stroke["weight"];
  return w.isNumber() ? w.asNumber() : std::numeric_limits<double>::quiet_NaN();
}

MultiPolygon uniteAll(std::vector<MultiPolygon> shapes) {
  // Balanced pairwise unions keep every operand of similar size.
  while (shapes.size() > 1) {
    std::vector<MultiPolygon> next;
    next.reserve((shapes.size() + 1) / 2);
    for (std::size_t i = 0; i + 1 < shapes.size(); i += 2)
      next.push_back(polygonBoolean(shapes[i], shapes[i + 1], BooleanOp::union_));
    if (shapes.size() % 2 == 1) next.push_back(std::move(shapes.back()));
    shapes = std::move(next);
  }
  return shapes.empty() ? MultiPolygon{} : std::move(shapes.front());
}

}  // namespace

namespace {

// The path's fill area: every ring as its own polygon, so that the clipper's parity folds
// them by exclusion (the even-odd rule).
MultiPolygon fillArea(const Path& path) {
  MultiPolygon fill;
  for (Ring& ring : pathToRings(path)) fill.push_back({std::move(ring)});
  return fill;
}

std::vector<Ring> piecesOf(const Path& path, const Value& stroke, bool aligned) {
  std::vector<Ring> pieces;
  double weight = weightOf(stroke);
  if (!(weight > 0)) return pieces;
  PieceStyle style;
  style.h = aligned ? weight : weight / 2;
  const Value& angle = stroke["miterAngle"];
  style.miterLimit = miterLimitForAngle(angle.isNumber() ? angle.asNumber() : DEFAULT_MITER_ANGLE);
  style.join = stroke["join"].stringOr("miter");
  style.cap = stroke["cap"].stringOr("none");
  style.capStart = stroke["capStart"].stringOr("none");
  std::vector<double> dash;
  const Value& pattern = stroke["dash"];
  for (std::size_t i = 0; i < pattern.size(); ++i) dash.push_back(pattern[i].numberOr(-1));
  bool dashed = std::any_of(dash.begin(), dash.end(), [](double d) { return d > 0; });
  for (Polyline& polyline : pathToPolylines(path)) {
    if (!dashed) {
      addPolylinePieces(pieces, std::move(polyline.points), polyline.closed, style);
      continue;
    }
    for (Polyline& piece : dashPolyline(polyline.points, polyline.closed, dash))
      addPolylinePieces(pieces, std::move(piece.points), false, style);
  }
  return pieces;
}

}  // namespace

std::vector<Ring> strokePieces(const Path& path, const Value& stroke) {
  return piecesOf(path, stroke, isAligned(stroke) && !fillArea(path).empty());
}

StrokeOutline outlineStroke(const Path& path, const Value& stroke) {
  StrokeOutline result;
  // An inside or outside stroke is cut to the fill area; a path without one (a line, an
  // open curve) has nothing to cut to, so its stroke is centred rather than doubled.
  MultiPolygon fill = isAligned(stroke) ? fillArea(path) : MultiPolygon{};
  bool aligned = !fill.empty();
  std::vector<Ring> pieces = piecesOf(path, stroke, aligned);
  if (pieces.empty()) return result;
  std::vector<MultiPolygon> shapes;
  shapes.reserve(pieces.size());
  for (Ring& ring : pieces) shapes.push_back({{std::move(ring)}});
  MultiPolygon area = uniteAll(std::move(shapes));
  if (aligned && !area.empty()) {
    bool inside = stroke["align"].stringOr("inside") == "inside";
    area = polygonBoolean(area, fill, inside ? BooleanOp::intersection : BooleanOp::difference);
  }
  double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
  for (const Polygon& polygon : area)
    for (const Ring& ring : polygon)
      for (const PathPoint& p : ring) {
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
      }
  if (!(minX <= maxX)) return result;
  result.empty = false;
  result.bounds = {minX, minY, maxX - minX, maxY - minY};
  std::vector<Ring> rings = flattenMultiPolygon(area);
  for (Ring& ring : rings)
    for (PathPoint& p : ring) p = {p.x - minX, p.y - minY};
  result.data = ringsToPathData(rings, 3);
  result.area = std::move(area);
  return result;
}

}  // namespace kovra
