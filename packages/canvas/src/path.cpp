/*
 * Stores a path as two parallel lists, verbs and the points they consume, and replays it into a
 * sink. The lists carry no offsets, so a reader finds a verb's points only by summing the point
 * counts of the verbs before it; a builder that pushed one point too few would shift everything
 * after it. Arcs stay compact until tracing, when arcToCurves replaces them with cubics or a line;
 * flattenPath gets its result by tracing into a new path.
 */
#include "kovra/canvas/path.hpp"

#include <algorithm>
#include <cmath>

namespace kovra {

namespace {

constexpr double PI = 3.14159265358979323846;

// Signed angle from u to v: acos of the normalised dot product, negative when the
// cross product is negative; a zero length counts as 1.
double signedAngle(double ux, double uy, double vx, double vy) {
  double length = std::sqrt(ux * ux + uy * uy) * std::sqrt(vx * vx + vy * vy);
  if (length == 0) length = 1;
  // Rounding can put the quotient of two parallel vectors just outside −1 to 1, where acos returns
  // NaN.
  double angle = std::acos(std::clamp((ux * vx + uy * vy) / length, -1.0, 1.0));
  return ux * vy - uy * vx < 0 ? -angle : angle;
}

}  // namespace

void Path::clear() noexcept {
  verbs.clear();
  points.clear();
}

void Path::reserve(std::size_t verbCount, std::size_t pointCount) {
  verbs.reserve(verbCount);
  points.reserve(pointCount);
}

void Path::moveTo(double x, double y) {
  verbs.push_back(PathVerb::move);
  points.push_back({x, y});
}

void Path::lineTo(double x, double y) {
  verbs.push_back(PathVerb::line);
  points.push_back({x, y});
}

void Path::horizontalTo(double x) {
  // Read before the verb is pushed: currentPoint looks at the last verb, so after a close it would
  // otherwise miss the return to the contour start.
  double y = currentPoint().y;
  verbs.push_back(PathVerb::horizontal);
  points.push_back({x, y});
}

void Path::verticalTo(double y) {
  double x = currentPoint().x;
  verbs.push_back(PathVerb::vertical);
  points.push_back({x, y});
}

void Path::cubicTo(double x1, double y1, double x2, double y2, double x, double y) {
  verbs.push_back(PathVerb::cubic);
  points.push_back({x1, y1});
  points.push_back({x2, y2});
  points.push_back({x, y});
}

void Path::arcTo(double rx, double ry, double rotation, bool largeArc, bool sweep, double x, double y) {
  verbs.push_back(PathVerb::arc);
  points.push_back({rx, ry});
  // The flags travel as a small whole number in a coordinate: large arc adds 1 and sweep adds 2,
  // so both give 3. PathCommandView::arc unpacks them.
  points.push_back({rotation, double((largeArc ? 1 : 0) | (sweep ? 2 : 0))});
  points.push_back({x, y});
}

void Path::close() { verbs.push_back(PathVerb::close); }

void Path::append(const Path& other) {
  verbs.insert(verbs.end(), other.verbs.begin(), other.verbs.end());
  points.insert(points.end(), other.points.begin(), other.points.end());
}

PathPoint Path::contourStart() const noexcept {
  // Walk back to the last move; points are consumed in verb order.
  std::size_t index = points.size();
  // For move, line, line, close the index goes 3, 3, 2, 1, 0 and the move's own point is returned.
  for (std::size_t i = verbs.size(); i-- > 0;) {
    index -= pathVerbPointCount(verbs[i]);
    if (verbs[i] == PathVerb::move) return points[index];
  }
  // Drawing without any move starts at the origin.
  return {};
}

PathPoint Path::currentPoint() const noexcept {
  if (verbs.empty()) return {};
  // A close stores no point, so the last stored one is where the contour ended, not where the pen
  // returned.
  if (verbs.back() == PathVerb::close) return contourStart();
  return points.back();
}

ArcParameters PathCommandView::arc() const noexcept {
  int flags = int(pts[1].y);
  return {pts[0].x, pts[0].y, pts[1].x, (flags & 1) != 0, (flags & 2) != 0};
}

// Appends to out without a move, so out must already stand at (x0, y0). Finds the ellipse's centre
// from the two ends, in axes turned by the rotation and centred on the chord's midpoint, then
// splits the swept angle into cubics.
void arcToCurves(double x0, double y0, const ArcParameters& arc, PathPoint end, Path& out) {
  double x = end.x, y = end.y;
  if (x0 == x && y0 == y) return;
  double rx = std::fabs(arc.rx), ry = std::fabs(arc.ry);
  if (rx == 0 || ry == 0) {
    out.lineTo(x, y);
    return;
  }
  double phi = arc.rotation * PI / 180;
  double cosPhi = std::cos(phi), sinPhi = std::sin(phi);
  double dx = (x0 - x) / 2, dy = (y0 - y) / 2;
  double x1p = cosPhi * dx + sinPhi * dy;
  double y1p = -sinPhi * dx + cosPhi * dy;
  double lambda = (x1p * x1p) / (rx * rx) + (y1p * y1p) / (ry * ry);
  // Above 1 the radii cannot span the chord, so both grow just enough: from (0, 0) to (4, 0) with
  // radii 1, lambda is 4 and the radii become 2.
  if (lambda > 1) {
    double scale = std::sqrt(lambda);
    rx *= scale;
    ry *= scale;
  }
  double rx2 = rx * rx, ry2 = ry * ry;
  double denominator = rx2 * y1p * y1p + ry2 * x1p * x1p;
  double radicand = denominator == 0 ? 0 : (rx2 * ry2 - rx2 * y1p * y1p - ry2 * x1p * x1p) / denominator;
  // Two ellipses fit both ends; the sign picks the centre that suits the flags. After the radii
  // were enlarged the radicand is about zero and may round below it, hence the max.
  double c = std::sqrt(std::max(0.0, radicand)) * (arc.largeArc == arc.sweep ? -1 : 1);
  double cxp = c * rx * y1p / ry, cyp = -c * ry * x1p / rx;
  double cx = cosPhi * cxp - sinPhi * cyp + (x0 + x) / 2;
  double cy = sinPhi * cxp + cosPhi * cyp + (y0 + y) / 2;
  double ux = (x1p - cxp) / rx, uy = (y1p - cyp) / ry;
  double vx = (-x1p - cxp) / rx, vy = (-y1p - cyp) / ry;
  double theta = signedAngle(1, 0, ux, uy);
  double delta = signedAngle(ux, uy, vx, vy);
  // signedAngle gives at most half a turn either way; a full turn is added or taken off when its
  // direction disagrees with sweep, so −90° with sweep set becomes 270°.
  if (!arc.sweep && delta > 0) delta -= 2 * PI;
  if (arc.sweep && delta < 0) delta += 2 * PI;
  // Coordinates near the limits of double overflow the conversion; such an arc is drawn
  // as the straight line to its end rather than as curves through non-finite points.
  if (!std::isfinite(delta) || !std::isfinite(theta) || !std::isfinite(cx) || !std::isfinite(cy) ||
      !std::isfinite(rx) || !std::isfinite(ry)) {
    out.lineTo(x, y);
    return;
  }
  // Pieces span at most a quarter turn, where a cubic follows the ellipse closely: 200° gives 3.
  // At least one piece keeps the division below from being by zero.
  int steps = std::max(1, int(std::ceil(std::fabs(delta) / (PI / 2))));
  double step = delta / steps;
  // Handle length as a fraction of the derivative, about 0.5523 for a quarter turn; it is negative
  // when step is, which turns the handles to the direction of travel.
  double alpha = 4.0 / 3.0 * std::tan(step / 4);
  auto pointAt = [&](double t) {
    double ct = std::cos(t), st = std::sin(t);
    return PathPoint{cx + cosPhi * rx * ct - sinPhi * ry * st, cy + sinPhi * rx * ct + cosPhi * ry * st};
  };
  auto derivativeAt = [&](double t) {
    double ct = std::cos(t), st = std::sin(t);
    return PathPoint{-cosPhi * rx * st - sinPhi * ry * ct, -sinPhi * rx * st + cosPhi * ry * ct};
  };
  for (int i = 0; i < steps; ++i) {
    double t0 = theta + i * step, t1 = theta + (i + 1) * step;
    PathPoint p0 = pointAt(t0), d0 = derivativeAt(t0);
    PathPoint p1 = pointAt(t1), d1 = derivativeAt(t1);
    out.cubicTo(p0.x + alpha * d0.x, p0.y + alpha * d0.y, p1.x - alpha * d1.x, p1.y - alpha * d1.y, p1.x, p1.y);
  }
}

Path arcToCurves(double x0, double y0, const ArcParameters& arc, PathPoint end) {
  Path out;
  arcToCurves(x0, y0, arc, end, out);
  return out;
}


Path flattenPath(const Path& path) {
  bool plain = std::none_of(path.verbs.begin(), path.verbs.end(), [](PathVerb v) {
    return v == PathVerb::horizontal || v == PathVerb::vertical || v == PathVerb::arc;
  });
  if (plain) return path;
  // Tracing already turns horizontal and vertical lines into lines and arcs into cubics.
  Path out;
  // Only a starting size, since one arc's three points can become twelve.
  out.reserve(path.verbs.size(), path.points.size());
  PathWriter writer(out);
  tracePathCommands(writer, path);
  return out;
}

void tracePathCommands(PathSink& sink, const Path& path) {
  PathPoint current, start;
  Path pieces;
  forEachCommand(path, [&](const PathCommandView& command) {
    switch (command.verb) {
      case PathVerb::move:
        sink.moveTo(command.pts[0].x, command.pts[0].y);
        current = start = command.pts[0];
        break;
      case PathVerb::line:
      case PathVerb::horizontal:
      case PathVerb::vertical:
        sink.lineTo(command.pts[0].x, command.pts[0].y);
        current = command.pts[0];
        break;
      case PathVerb::cubic:
        sink.bezierCurveTo(command.pts[0].x, command.pts[0].y, command.pts[1].x, command.pts[1].y,
                           command.pts[2].x, command.pts[2].y);
        current = command.pts[2];
        break;
      case PathVerb::arc:
        pieces.clear();
        arcToCurves(current.x, current.y, command.arc(), command.pts[2], pieces);
        // arcToCurves emits only lines and cubics, so two branches suffice; an arc ending where it
        // starts emits nothing.
        forEachCommand(pieces, [&](const PathCommandView& piece) {
          if (piece.verb == PathVerb::line)
            sink.lineTo(piece.pts[0].x, piece.pts[0].y);
          else
            sink.bezierCurveTo(piece.pts[0].x, piece.pts[0].y, piece.pts[1].x, piece.pts[1].y, piece.pts[2].x,
                               piece.pts[2].y);
        });
        // Taken from the command rather than the last cubic, so rounding there does not carry into
        // a following arc.
        current = command.pts[2];
        break;
      case PathVerb::close:
        sink.closePath();
        // An arc that follows a close without a move starts from the contour's start.
        current = start;
        break;
    }
  });
}

}  // namespace kovra
