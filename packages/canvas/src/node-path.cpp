/*
 * Builds the outline Path of a node in the node's own coordinates, from its size, type and shape
 * fields, with an optional inset. The three-argument nodePath deals with text outlines and
 * otherwise hands over to the two-argument one, which picks a builder by node type. Box, ellipse
 * and line outlines are drawn inside the box that insetBox gives. A polygon is laid out at full
 * size and its ring is then offset, while a vector node takes no account of the inset.
 */
#include "kovra/canvas/node-path.hpp"

#include <algorithm>
#include <cmath>

#include "kovra/canvas/corner-rounding.hpp"
#include "kovra/canvas/path-data.hpp"
#include "ring-offset.hpp"

namespace kovra {

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double TAU = 2 * PI;

// The angle t is the ellipse's parameter, not the true direction of the point, unless a equals b.
// With a = 20, b = 10 and t = PI/4 the point lies about (14.1, 7.1) from the centre.
PathPoint onEllipse(const EllipseGeometry& e, double t, double a, double b) {
  return {e.cx + std::cos(t) * a, e.cy + std::sin(t) * b};
}

// Two half arcs are needed because an SVG arc whose end equals its start draws nothing.
void ring(Path& path, const EllipseGeometry& e, double a, double b, bool sweep) {
  path.moveTo(e.cx - a, e.cy);
  path.arcTo(a, b, 0, true, sweep, e.cx + a, e.cy);
  path.arcTo(a, b, 0, true, sweep, e.cx - a, e.cy);
  path.close();
}

Path ellipsePath(const Node& node, double inset) {
  Path path;
  EllipseGeometry e = ellipseGeometry(node, inset);
  // An inset that uses up the box gives an empty path instead of arcs with zero radius.
  if (e.rx <= 0 || e.ry <= 0) return path;
  // The 1e-6 slack lets a sweep that lost a little to rounding still count as a full turn.
  bool fullSweep = e.arcSweep >= TAU - 1e-6;
  bool hole = e.innerRadius > 0;
  double ia = e.rx * e.innerRadius, ib = e.ry * e.innerRadius;
  bool large = std::fabs(e.arcSweep) > PI;
  bool sweep = e.arcSweep >= 0;
  double endAngle = e.arcStart + e.arcSweep;
  if (hole && fullSweep) {
    ring(path, e, e.rx, e.ry, true);
    // The inner ring runs against the outer one, so the hole stays open under both the nonzero and
    // the even-odd fill rule.
    ring(path, e, ia, ib, false);
  } else if (hole) {
    PathPoint a = onEllipse(e, e.arcStart, e.rx, e.ry), b = onEllipse(e, endAngle, e.rx, e.ry);
    PathPoint c = onEllipse(e, endAngle, ia, ib), d = onEllipse(e, e.arcStart, ia, ib);
    path.moveTo(a.x, a.y);
    path.arcTo(e.rx, e.ry, 0, large, sweep, b.x, b.y);
    path.lineTo(c.x, c.y);
    // The way back along the inner edge spans the same angle, so it keeps the large flag and only
    // reverses the sweep.
    path.arcTo(ia, ib, 0, large, !sweep, d.x, d.y);
    path.close();
  } else if (!e.full) {
    PathPoint a = onEllipse(e, e.arcStart, e.rx, e.ry), b = onEllipse(e, endAngle, e.rx, e.ry);
    path.moveTo(e.cx, e.cy);
    path.lineTo(a.x, a.y);
    path.arcTo(e.rx, e.ry, 0, large, sweep, b.x, b.y);
    path.close();
  } else {
    ring(path, e, e.rx, e.ry, true);
  }
  return path;
}

std::vector<double> numberList(const Value& list) {
  std::vector<double> numbers;
  numbers.reserve(list.size());
  // An entry that isn't a number becomes 0 instead of being dropped, so later entries keep their
  // index.
  for (std::size_t i = 0; i < list.size(); ++i) numbers.push_back(list[i].numberOr(0));
  return numbers;
}

Path vectorPath(const Node& node) {
  Path path;
  const Value& paths = node.get(Field::paths);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const Value& entry = paths[i];
    Path parsed = parsePathData(entry["data"].asString());
    path.append(roundPathCorners(parsed, numberList(entry["corners"])));
  }
  return path;
}

Path boxPath(const Node& node, double inset) {
  Box box = insetBox(node, inset);
  double x = box.x, y = box.y, w = box.width, h = box.height;
  Path path;
  std::optional<CornerRadii> radii = clampedCornerRadii(node, inset);
  if (!radii) {
    path.moveTo(x, y);
    path.horizontalTo(x + w);
    path.verticalTo(y + h);
    path.horizontalTo(x);
    path.close();
    return path;
  }
  auto [tl, tr, br, bl] = *radii;
  path.moveTo(x + tl, y);
  path.horizontalTo(x + w - tr);
  // A zero radius leaves the arc out; the edges on both sides already end exactly at the corner.
  if (tr != 0) path.arcTo(tr, tr, 0, false, true, x + w, y + tr);
  path.verticalTo(y + h - br);
  if (br != 0) path.arcTo(br, br, 0, false, true, x + w - br, y + h);
  path.horizontalTo(x + bl);
  if (bl != 0) path.arcTo(bl, bl, 0, false, true, x, y + h - bl);
  path.verticalTo(y + tl);
  if (tl != 0) path.arcTo(tl, tl, 0, false, true, x + tl, y);
  path.close();
  return path;
}

}  // namespace

// A width of 100 with inset 10 gives x = 10 and width 80; inset -5 gives x = -5 and width 110.
// Sizes stop at 0, but x and y still move by the full inset.
Box insetBox(const Node& node, double inset) {
  return {inset, inset, std::max(0.0, node.number(Field::width) - 2 * inset),
          std::max(0.0, node.number(Field::height) - 2 * inset)};
}

std::optional<CornerRadii> clampedCornerRadii(const Node& node, double inset) {
  if (!hasCornerRadius(node)) return std::nullopt;
  const Value& radii = node.get(Field::cornerRadius);
  CornerRadii raw{};
  for (int i = 0; i < 4; ++i) raw[i] = radii[i].numberOr(0);
  if (std::all_of(raw.begin(), raw.end(), [](double r) { return r == 0; })) return std::nullopt;
  Box box = insetBox(node, inset);
  double limit = std::min(box.width, box.height) / 2;
  CornerRadii clamped{};
  // A corner given as 0 stays sharp even when a negative inset would enlarge it. Others shrink
  // with the inset, so 8 with inset 3 becomes 5, and are held to half the shorter side, so that
  // two corners on one edge can't overlap.
  for (int i = 0; i < 4; ++i) clamped[i] = raw[i] == 0 ? 0 : std::max(0.0, std::min(raw[i] - inset, limit));
  return clamped;
}

EllipseGeometry ellipseGeometry(const Node& node, double inset) {
  Box box = insetBox(node, inset);
  EllipseGeometry e;
  e.cx = box.x + box.width / 2;
  e.cy = box.y + box.height / 2;
  e.rx = box.width / 2;
  e.ry = box.height / 2;
  e.arcStart = node.number(Field::arcStart, 0);
  e.arcSweep = node.number(Field::arcSweep, TAU);
  e.innerRadius = node.number(Field::innerRadius, 0);
  // A ring with a hole isn't full, even when its sweep is a whole turn.
  e.full = e.innerRadius <= 0 && e.arcSweep >= TAU - 1e-6;
  return e;
}

std::vector<PathPoint> offsetPolygon(const std::vector<PathPoint>& points, double d) {
  if (points.size() < 3) return points;
  // The floor of 0.1 bounds the spike at very sharp star tips to ten times the distance.
  static constexpr detail::RingOffsetRule RULE{[](double distance, double cosine) {
                                                 return distance / std::max(cosine, 0.1);
                                               },
                                               true};
  return detail::offsetRing(points, d, RULE);
}

std::vector<PathPoint> polygonPoints(const Node& node, double inset) {
  double w = node.number(Field::width), h = node.number(Field::height);
  double cx = w / 2, cy = h / 2;
  double count = node.number(Field::pointCount, 3);
  // The count is checked and clamped before the cast, since converting NaN or an oversized double
  // to int is undefined. A count of 4.7 gives 4.
  int n = std::isfinite(count) ? int(std::clamp(std::floor(count), 3.0, 100000.0)) : 3;
  double ratio = node.number(Field::innerRadiusRatio, 1);
  bool star = ratio < 1;
  int k = star ? 2 * n : n;
  std::vector<PathPoint> points(k);
  for (int i = 0; i < k; ++i) {
    // Subtracting a quarter turn puts the first point at the top centre. A star has twice the
    // points, and its odd ones are pulled towards the centre by the ratio.
    double angle = double(i) / k * TAU - PI / 2;
    double rho = star && (i % 2 == 1) ? ratio : 1;
    points[i] = {cx + std::cos(angle) * w / 2 * rho, cy + std::sin(angle) * h / 2 * rho};
  }
  if (inset != 0) points = offsetPolygon(points, inset);
  return points;
}

Path nodePath(const Node& node, double inset) {
  switch (node.type) {
    case NodeType::ellipse:
      return ellipsePath(node, inset);
    case NodeType::line: {
      Box box = insetBox(node, inset);
      Path path;
      path.moveTo(box.x, box.y);
      path.lineTo(box.x + box.width, box.y);
      return path;
    }
    case NodeType::polygon: {
      // Only the first radius counts for a polygon. A positive inset reduces it, while a negative
      // one leaves it as it is.
      double radius = std::max(0.0, node.get(Field::cornerRadius)[0].numberOr(0) - std::max(0.0, inset));
      return roundedPolygonPath(polygonPoints(node, inset), radius);
    }
    case NodeType::vector:
      return vectorPath(node);
    default:
      return boxPath(node, inset);
  }
}

Path nodePath(const Node& node, double inset, const Path& glyphOutlines) {
  if (node.type == NodeType::text && !glyphOutlines.empty()) return glyphOutlines;
  return nodePath(node, inset);
}

}  // namespace kovra
