/*
 * Rounds the corners of a path by shortening the two segments that meet at an anchor and bridging
 * the gap, with an arc between two lines and with a cubic when a curve is involved. The path is
 * first traced into contours of lines and cubics. Radii are handed out one per anchor, in order
 * across all contours, and each contour is then written to a shared output path. Corners that are
 * too flat, too sharp or without a positive radius keep their point.
 */
#include "kovra/canvas/corner-rounding.hpp"

#include <algorithm>
#include <cmath>

namespace kovra {

namespace {

constexpr double PI = 3.14159265358979323846;

double distance(PathPoint a, PathPoint b) { return std::hypot(a.x - b.x, a.y - b.y); }
PathPoint lerp(PathPoint a, PathPoint b, double t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

struct Cubic {
  PathPoint p0, p1, p2, p3;
  PathPoint at(double t) const {
    PathPoint a = lerp(p0, p1, t), b = lerp(p1, p2, t), c = lerp(p2, p3, t);
    PathPoint d = lerp(a, b, t), e = lerp(b, c, t);
    return lerp(d, e, t);
  }
  // The part between parameters u0 <= u1, by two de Casteljau splits.
  Cubic between(double u0, double u1) const {
    Cubic tail = splitAfter(u0);
    if (u0 >= 1) return tail;
    // The tail has its own 0 to 1 range, so u1 is rescaled to it: from 0.25 to 0.75 gives 0.5 /
    // 0.75, two thirds of the tail. The return above avoids dividing by zero at u0 = 1.
    double t = (u1 - u0) / (1 - u0);
    return tail.splitBefore(t);
  }
  Cubic splitAfter(double t) const {
    PathPoint a = lerp(p0, p1, t), b = lerp(p1, p2, t), c = lerp(p2, p3, t);
    PathPoint d = lerp(a, b, t), e = lerp(b, c, t);
    return {lerp(d, e, t), e, c, p3};
  }
  Cubic splitBefore(double t) const {
    PathPoint a = lerp(p0, p1, t), b = lerp(p1, p2, t), c = lerp(p2, p3, t);
    PathPoint d = lerp(a, b, t), e = lerp(b, c, t);
    return {p0, a, d, lerp(d, e, t)};
  }
};

// Parameter whose point lies at straight-line distance `trim` from the anchor at one end,
// by 24 bisection steps; fromEnd measures from p3 and returns a parameter of the full curve.
double parameterAtDistance(const Cubic& curve, double trim, bool fromEnd) {
  // Returning the exact end keeps an untrimmed side of a curve free of bisection error.
  if (trim <= 0) return fromEnd ? 1 : 0;
  PathPoint anchor = fromEnd ? curve.p3 : curve.p0;
  // The search takes the distance to grow along the curve. If no tested point is as far away as
  // trim, it closes in on the opposite end.
  double lo = 0, hi = 1;
  for (int step = 0; step < 24; ++step) {
    double mid = (lo + hi) / 2;
    double d = distance(curve.at(fromEnd ? 1 - mid : mid), anchor);
    if (d < trim)
      lo = mid;
    else
      hi = mid;
  }
  double s = (lo + hi) / 2;
  return fromEnd ? 1 - s : s;
}

struct Unit {
  double x = 0, y = 0;
  bool valid = false;
};

Unit unitBetween(PathPoint from, PathPoint to) {
  double dx = to.x - from.x, dy = to.y - from.y, length = std::hypot(dx, dy);
  // Points that nearly coincide have no direction. The result is then a zero vector, so callers
  // that scale it without checking valid do not move.
  if (length < 1e-9) return {};
  return {dx / length, dy / length, true};
}

double segmentLength(PathPoint from, const PathSegment& segment) {
  if (segment.kind == PathSegment::Kind::line) return distance(from, segment.to);
  double chord = distance(from, segment.to);
  double polygon = distance(from, segment.c1) + distance(segment.c1, segment.c2) + distance(segment.c2, segment.to);
  // A curve is at least as long as its chord and at most as long as its control polygon, so their
  // mean serves as a cheap estimate.
  return (chord + polygon) / 2;
}

Cubic asCubic(PathPoint from, const PathSegment& segment) { return {from, segment.c1, segment.c2, segment.to}; }

// The point at trim distance from the segment's start along it.
PathPoint pointAfterStart(PathPoint from, const PathSegment& segment, double trim) {
  if (segment.kind == PathSegment::Kind::line) {
    Unit u = unitBetween(from, segment.to);
    return {from.x + u.x * trim, from.y + u.y * trim};
  }
  Cubic curve = asCubic(from, segment);
  return curve.at(parameterAtDistance(curve, trim, false));
}

// A trim of 0 marks an anchor that stays as it is, which is also the state of every corner the
// first loop skips.
struct Corner {
  double trim = 0;
  double radius = 0;
  bool straight = false;
  double cross = 0;  // in x out, for the arc's sweep
  Unit out;
};

void roundContour(const Subpath& contour, const double* radii, std::size_t radiusCount, Path& out) {
  const std::vector<PathSegment>& segments = contour.segments;
  std::size_t m = segments.size();
  // The last segment of a closed contour ends at the start again, so it adds no anchor; an open
  // contour has one anchor more than segments.
  std::size_t n = contour.closed ? m : m + 1;
  auto writeUnrounded = [&] {
    out.moveTo(contour.start.x, contour.start.y);
    for (const PathSegment& s : segments) {
      if (s.kind == PathSegment::Kind::line)
        out.lineTo(s.to.x, s.to.y);
      else
        out.cubicTo(s.c1.x, s.c1.y, s.c2.x, s.c2.y, s.to.x, s.to.y);
    }
    if (contour.closed) out.close();
  };
  if (n < 3 || m == 0) {
    writeUnrounded();
    return;
  }
  std::vector<PathPoint> anchors(n);
  anchors[0] = contour.start;
  for (std::size_t j = 0; j + 1 < n; ++j) anchors[j + 1] = segments[j].to;
  auto segmentStart = [&](std::size_t j) { return anchors[j]; };

  std::vector<Corner> corners(n);
  bool any = false;
  for (std::size_t i = 0; i < n; ++i) {
    double r = i < radiusCount ? radii[i] : 0;
    // Written this way round, the test also skips a radius that is NaN.
    if (!(r > 0)) continue;
    if (!contour.closed && (i == 0 || i == n - 1)) continue;
    // Anchor 0 of a closed contour is entered by the last segment: with four segments, in is 3 and
    // out is 0.
    std::size_t inIndex = (i + m - 1) % m, outIndex = i % m;
    const PathSegment& incoming = segments[inIndex];
    const PathSegment& outgoing = segments[outIndex];
    PathPoint anchor = anchors[i];
    // A curve leaves or reaches its anchor in the direction of the nearest control point, so that
    // point stands in for the far end of a line.
    PathPoint before = incoming.kind == PathSegment::Kind::curve ? incoming.c2 : segmentStart(inIndex);
    PathPoint after = outgoing.kind == PathSegment::Kind::curve ? outgoing.c1 : outgoing.to;
    Unit in = unitBetween(before, anchor), outDir = unitBetween(anchor, after);
    if (!in.valid || !outDir.valid) continue;
    // The angle between the two sides: pi where the path runs straight on, 0 where it doubles
    // back. Neither end of the range has a usable tangent for the trim below, so both are skipped.
    double theta = std::acos(std::clamp(-(in.x * outDir.x + in.y * outDir.y), -1.0, 1.0));
    if (theta < 1e-4 || PI - theta < 1e-4) continue;
    double halfTan = std::tan(theta / 2);
    // Distance from the anchor to where a circle of radius r touches both sides: 10 for a radius
    // of 10 at a right angle, about 17.3 at 60 degrees.
    double trim = r / halfTan;
    // Each corner may use at most half of the shorter neighbour, so two corners sharing a line
    // cannot overlap. With a shorter side of 12 at a right angle, a radius of 10 is cut to 6.
    double budget = std::min(segmentLength(segmentStart(inIndex), incoming), segmentLength(anchor, outgoing)) / 2;
    if (trim > budget) {
      trim = budget;
      r = budget * halfTan;
    }
    if (trim < 1e-9) continue;
    Corner& corner = corners[i];
    corner.trim = trim;
    corner.radius = r;
    corner.straight = incoming.kind == PathSegment::Kind::line && outgoing.kind == PathSegment::Kind::line;
    corner.cross = in.x * outDir.y - in.y * outDir.x;
    corner.out = outDir;
    any = true;
  }
  if (!any) {
    writeUnrounded();
    return;
  }

  // The corner at anchor 0 is drawn last, after the closing segment, so the contour must begin
  // where that corner will end.
  PathPoint first = corners[0].trim > 0 ? pointAfterStart(anchors[0], segments[0], corners[0].trim) : anchors[0];
  out.moveTo(first.x, first.y);
  for (std::size_t j = 0; j < m; ++j) {
    std::size_t endAnchor = (j + 1) % n;
    PathPoint from = anchors[j];
    const PathSegment& segment = segments[j];
    double startTrim = corners[j].trim;
    double endTrim = corners[endAnchor].trim;
    PathPoint end, lastControl;
    bool hasControl = false;
    if (segment.kind == PathSegment::Kind::line) {
      Unit u = unitBetween(from, segment.to);
      // Only the end is trimmed here, because the pen already stands where the previous corner
      // ended.
      end = {segment.to.x - u.x * endTrim, segment.to.y - u.y * endTrim};
      out.lineTo(end.x, end.y);
    } else {
      Cubic curve = asCubic(from, segment);
      double u0 = parameterAtDistance(curve, startTrim, false);
      // The trims are straight-line distances while the budget is an estimated length, so on a
      // curve they may cross; the part then shrinks to a point instead of running backwards.
      double u1 = std::max(u0, parameterAtDistance(curve, endTrim, true));
      Cubic part = curve.between(u0, u1);
      out.cubicTo(part.p1.x, part.p1.y, part.p2.x, part.p2.y, part.p3.x, part.p3.y);
      end = part.p3;
      lastControl = part.p2;
      hasControl = true;
    }
    const Corner& corner = corners[endAnchor];
    if (corner.trim > 0) {
      const PathSegment& next = segments[endAnchor % m];
      PathPoint target = pointAfterStart(anchors[endAnchor], next, corner.trim);
      if (corner.straight) {
        // The cross product gives the turn: in (1, 0) and out (0, 1) make 1, which sets the sweep
        // flag.
        out.arcTo(corner.radius, corner.radius, 0, false, corner.cross >= 0, target.x, target.y);
      } else {
        double chord = distance(end, target);
        // Trimming moves the end of a curve, so the direction is taken there and not at the
        // anchor. If the control point coincides with the end, the line from the segment's start
        // is used, then a fixed direction.
        Unit tIn = hasControl ? unitBetween(lastControl, end) : Unit{};
        if (!tIn.valid) tIn = unitBetween(from, end);
        if (!tIn.valid) tIn = {1, 0, true};
        Unit tOut = corner.out;
        double beta = std::acos(std::clamp(tIn.x * tOut.x + tIn.y * tOut.y, -1.0, 1.0));
        // The chord and the turn beta give a circle's radius, and 4/3 tan(beta / 4) of it is the
        // usual handle for an arc. A chord of 14.14 turning 90 degrees gives radius 10 and handle
        // about 5.52. The floor on the sine avoids dividing by zero when the directions agree.
        double handle =
            chord < 1e-9 ? 0 : chord / 2 / std::max(std::sin(beta / 2), 1e-3) * 4.0 / 3.0 * std::tan(beta / 4);
        out.cubicTo(end.x + tIn.x * handle, end.y + tIn.y * handle, target.x - tOut.x * handle,
                    target.y - tOut.y * handle, target.x, target.y);
      }
    }
  }
  if (contour.closed) out.close();
}

}  // namespace

namespace {

// Collects traced commands (horizontal, vertical and arcs already converted) as contours.
class SubpathWriter final : public PathSink {
 public:
  explicit SubpathWriter(std::vector<Subpath>& out) : out_(out) {}
  void moveTo(double x, double y) override {
    out_.push_back({{x, y}, {}, false});
    open_ = true;
    current_ = start_ = {x, y};
  }
  void lineTo(double x, double y) override { add({PathSegment::Kind::line, {}, {}, {x, y}}); }
  void bezierCurveTo(double x1, double y1, double x2, double y2, double x, double y) override {
    add({PathSegment::Kind::curve, {x1, y1}, {x2, y2}, {x, y}});
  }
  void closePath() override {
    if (open_) {
      Subpath& contour = out_.back();
      contour.closed = true;
      // The implied closing line becomes a real segment, so that a closed contour has as many
      // anchors as segments: two lines and a close make a triangle of three. A gap of up to 1e-6
      // counts as closed already.
      if (!contour.segments.empty() && distance(contour.segments.back().to, contour.start) > 1e-6)
        contour.segments.push_back({PathSegment::Kind::line, {}, {}, contour.start});
      start_ = contour.start;
    }
    open_ = false;
    // Drawing that goes on after a close without a move starts from the closed contour's start.
    current_ = start_;
  }

 private:
  // A drawing command without an open contour opens one at the current point.
  void add(const PathSegment& segment) {
    if (!open_) {
      out_.push_back({current_, {}, false});
      open_ = true;
    }
    out_.back().segments.push_back(segment);
    current_ = segment.to;
  }
  std::vector<Subpath>& out_;
  PathPoint current_, start_;
  bool open_ = false;
};

}  // namespace

std::vector<Subpath> toSubpaths(const Path& path) {
  std::vector<Subpath> result;
  SubpathWriter writer(result);
  tracePathCommands(writer, path);
  // A move with nothing drawn after it leaves an empty contour; dropping it here means it uses up
  // no radii.
  std::erase_if(result, [](const Subpath& s) { return s.segments.empty(); });
  return result;
}

Path fromSubpaths(const std::vector<Subpath>& subpaths) {
  Path out;
  for (const Subpath& contour : subpaths) {
    out.moveTo(contour.start.x, contour.start.y);
    for (const PathSegment& s : contour.segments) {
      if (s.kind == PathSegment::Kind::line)
        out.lineTo(s.to.x, s.to.y);
      else
        out.cubicTo(s.c1.x, s.c1.y, s.c2.x, s.c2.y, s.to.x, s.to.y);
    }
    if (contour.closed) out.close();
  }
  return out;
}

namespace {
// Must agree with n in roundContour, or later contours would be given the wrong radii.
std::size_t anchorCount(const Subpath& contour) {
  return contour.closed ? contour.segments.size() : contour.segments.size() + 1;
}
}  // namespace

std::size_t pathAnchorCount(const Path& path) {
  std::size_t total = 0;
  for (const Subpath& contour : toSubpaths(path)) total += anchorCount(contour);
  return total;
}

Path roundPathCorners(const Path& path, const std::vector<double>& radii) {
  // With nothing to round, the path is returned unchanged instead of being rebuilt from lines and
  // cubics.
  if (std::none_of(radii.begin(), radii.end(), [](double r) { return r > 0; })) return path;
  Path out;
  std::size_t next = 0;
  for (const Subpath& contour : toSubpaths(path)) {
    std::size_t count = anchorCount(contour);
    // Missing radii count as 0: contours of 4 and 3 anchors with 5 radii leave one for the second
    // contour.
    std::size_t available = next < radii.size() ? std::min(count, radii.size() - next) : 0;
    // Capping the offset keeps the pointer within the array, or just past its end, once the radii
    // have run out.
    roundContour(contour, radii.data() + std::min(next, radii.size()), available, out);
    next += count;
  }
  return out;
}

Path roundedPolygonPath(const std::vector<PathPoint>& points, double radius) {
  Path path;
  if (points.empty()) return path;
  path.moveTo(points[0].x, points[0].y);
  for (std::size_t i = 1; i < points.size(); ++i) path.lineTo(points[i].x, points[i].y);
  path.close();
  if (!(radius > 0)) return path;
  // If the last point repeats the first, closing adds no line and there is one anchor fewer; the
  // spare radius is ignored.
  return roundPathCorners(path, std::vector<double>(points.size(), radius));
}

}  // namespace kovra
