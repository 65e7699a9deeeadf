// Portable geometry of the core module: payloads, stroke triangles, simplification.

#include "kovra/canvas/kovra-core-geometry.hpp"

#include <algorithm>
#include <cmath>

namespace kovra {

namespace {

constexpr double PI_VALUE = 3.14159265358979323846;
// Round joins and caps are cut into pieces of at most this angle.
constexpr double ROUND_STEP = PI_VALUE / 12;

void triangle(std::vector<double>& out, PathPoint a, PathPoint b, PathPoint c) {
  out.insert(out.end(), {a.x, a.y, b.x, b.y, c.x, c.y});
}

// With k = -1 this subtracts b, which gives the opposite side of a stroke.
PathPoint add(PathPoint a, PathPoint b, double k = 1) { return {a.x + k * b.x, a.y + k * b.y}; }

// Fan of triangles around centre from angle `from` turning by `sweep`.
void fan(std::vector<double>& out, PathPoint centre, double radius, double from, double sweep) {
  // At least one piece, even for a sweep of 0. A sweep of 1 radian is 3.8 steps, so it is cut into
  // 4 pieces.
  const int steps = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / ROUND_STEP)));
  PathPoint previous{centre.x + radius * std::cos(from), centre.y + radius * std::sin(from)};
  for (int i = 1; i <= steps; ++i) {
    const double angle = from + sweep * i / steps;
    const PathPoint next{centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle)};
    triangle(out, centre, previous, next);
    previous = next;
  }
}

}  // namespace

// Flat layout: the number of polygons, then for each polygon its number of rings, then for each
// ring its number of points and their x, y pairs. A single triangle takes 9 numbers: 1, 1, 3 and
// six coordinates.
std::vector<double> encodePayload(const MultiPolygon& polygons) {
  std::vector<double> out;
  out.push_back(static_cast<double>(polygons.size()));
  for (const Polygon& polygon : polygons) {
    out.push_back(static_cast<double>(polygon.size()));
    for (const Ring& ring : polygon) {
      out.push_back(static_cast<double>(ring.size()));
      for (const PathPoint& p : ring) out.insert(out.end(), {p.x, p.y});
    }
  }
  return out;
}

// Reads the layout of encodePayload. A missing or impossible count, or a ring cut short, gives
// nullopt; values after the last polygon are ignored.
std::optional<MultiPolygon> decodePayload(const double* values, std::size_t count) {
  std::size_t at = 0;
  auto readCount = [&](std::size_t& n) {
    if (at >= count) return false;
    const double v = values[at++];
    // The negated test rejects NaN as well as negatives. No valid count can exceed the number of
    // values, so the upper limit also stops infinity and huge numbers before the cast.
    if (!(v >= 0) || v != std::floor(v) || v > static_cast<double>(count)) return false;
    n = static_cast<std::size_t>(v);
    return true;
  };
  MultiPolygon polygons;
  std::size_t polygonCount = 0;
  if (!readCount(polygonCount)) return std::nullopt;
  for (std::size_t i = 0; i < polygonCount; ++i) {
    std::size_t ringCount = 0;
    if (!readCount(ringCount)) return std::nullopt;
    Polygon polygon;
    for (std::size_t r = 0; r < ringCount; ++r) {
      std::size_t points = 0;
      // Halving what is left, rather than doubling the point count, cannot overflow.
      if (!readCount(points) || points > (count - at) / 2) return std::nullopt;
      Ring ring(points);
      for (std::size_t k = 0; k < points; ++k) ring[k] = {values[at + 2 * k], values[at + 2 * k + 1]};
      at += 2 * points;
      polygon.push_back(std::move(ring));
    }
    polygons.push_back(std::move(polygon));
  }
  return polygons;
}

// Builds the stroke as separate triangles, six numbers each: two per segment, then the joins, then
// round caps. Pieces may overlap, so the result covers the stroke but is not an outline of it.
std::vector<double> strokeTriangles(const std::vector<PathPoint>& input, double width, bool closed, CoreCap capEnd,
                                    CoreCap capStart, CoreJoin join, double miterLimit) {
  std::vector<double> out;
  std::vector<PathPoint> points;
  for (const PathPoint& p : input) {
    // Repeated neighbours have to go, since direction() divides by the segment length and would
    // give NaN for 0.
    if (points.empty() || !(points.back() == p)) points.push_back(p);
  }
  // A closed line already gets a segment from its last point to its first, so a repeated first
  // point would make that segment empty.
  if (closed && points.size() > 2 && points.front() == points.back()) points.pop_back();
  if (points.size() < 2 || !(width > 0)) return out;
  const double half = width / 2;
  const std::size_t n = points.size();
  const std::size_t segments = closed ? n : n - 1;
  auto direction = [&](std::size_t i) {
    const PathPoint& a = points[i];
    const PathPoint& b = points[(i + 1) % n];
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    return PathPoint{(b.x - a.x) / length, (b.y - a.y) / length};
  };
  for (std::size_t i = 0; i < segments; ++i) {
    const PathPoint d = direction(i);
    const PathPoint normal{-d.y * half, d.x * half};
    PathPoint a = points[i];
    PathPoint b = points[(i + 1) % n];
    // A square cap is made by lengthening the end segment by half the width; butt ends need
    // nothing.
    if (!closed && i == 0 && capStart == CoreCap::square) a = add(a, d, -half);
    if (!closed && i + 1 == segments && capEnd == CoreCap::square) b = add(b, d, half);
    triangle(out, add(a, normal), add(b, normal), add(b, normal, -1));
    triangle(out, add(a, normal), add(b, normal, -1), add(a, normal, -1));
  }
  // Joins at interior vertices (every vertex of a closed polyline).
  for (std::size_t v = closed ? 0 : 1; v < (closed ? n : n - 1); ++v) {
    // Adding n before subtracting 1 keeps the unsigned index from wrapping at v = 0.
    const PathPoint d0 = direction((v + n - 1) % n);
    const PathPoint d1 = direction(v);
    const double cross = d0.x * d1.y - d0.y * d1.x;
    const double dot = d0.x * d1.x + d0.y * d1.y;
    // A line going straight on leaves no gap. A full reversal also has a cross product near 0, but
    // its dot product is negative, so it still gets a join.
    if (std::fabs(cross) < 1e-12 && dot > 0) continue;
    const PathPoint& centre = points[v];
    // The gap opens on the outer side of the turn.
    const double side = cross > 0 ? -1 : 1;
    const PathPoint o0 = add(centre, PathPoint{-d0.y * half, d0.x * half}, side);
    const PathPoint o1 = add(centre, PathPoint{-d1.y * half, d1.x * half}, side);
    if (join == CoreJoin::round) {
      const double from = std::atan2(o0.y - centre.y, o0.x - centre.x);
      // The difference of two angles can exceed half a turn; bringing it into -π to π makes the
      // fan take the short way round.
      double sweep = std::atan2(o1.y - centre.y, o1.x - centre.x) - from;
      while (sweep > PI_VALUE) sweep -= 2 * PI_VALUE;
      while (sweep < -PI_VALUE) sweep += 2 * PI_VALUE;
      fan(out, centre, half, from, sweep);
      continue;
    }
    // Miter length over width is 1 / cos(turn / 2).
    const double cosHalfTurn = std::sqrt(std::max(0.0, (1 + dot) / 2));
    // At a right angle the ratio is 1 / 0.707 = 1.41, so a limit of 4 keeps the point and a limit
    // of 1 does not. Too sharp a turn, or a reversal with cosine 0, falls through to the bevel
    // triangle.
    if (join == CoreJoin::miter && cosHalfTurn > 0 && 1 / cosHalfTurn <= miterLimit) {
      const PathPoint bisector{(o0.x + o1.x) / 2 - centre.x, (o0.y + o1.y) / 2 - centre.y};
      const double length = std::hypot(bisector.x, bisector.y);
      if (length > 0) {
        // The tip lies half / cosHalfTurn from the vertex: 7.07 for width 10 at a right angle.
        const PathPoint tip = add(centre, bisector, half / cosHalfTurn / length);
        triangle(out, centre, o0, tip);
        triangle(out, centre, tip, o1);
        continue;
      }
    }
    triangle(out, centre, o0, o1);
  }
  if (!closed) {
    // A full disc, since the half lying over the segment does no harm to the covered area and no
    // direction is needed.
    if (capStart == CoreCap::round) fan(out, points.front(), half, 0, 2 * PI_VALUE);
    if (capEnd == CoreCap::round) fan(out, points.back(), half, 0, 2 * PI_VALUE);
  }
  return out;
}

// Ramer–Douglas–Peucker with a stack of spans in place of recursion, so long lines cannot exhaust
// the call stack. In each span the inner point farthest from the chord is kept if it is more than
// epsilon away, and the span is split there. For 0,0 5,3 10,0 the middle point stays at epsilon 2
// and goes at epsilon 3. The end points are kept.
std::vector<PathPoint> simplifyPolyline(const std::vector<PathPoint>& points, double epsilon) {
  const std::size_t n = points.size();
  if (n <= 2) return points;
  std::vector<bool> keep(n, false);
  keep[0] = keep[n - 1] = true;
  std::vector<std::pair<std::size_t, std::size_t>> spans{{0, n - 1}};
  while (!spans.empty()) {
    const auto [first, last] = spans.back();
    spans.pop_back();
    const PathPoint& a = points[first];
    const PathPoint& b = points[last];
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double lengthSquared = dx * dx + dy * dy;
    double farthest = -1;
    std::size_t index = first;
    for (std::size_t i = first + 1; i < last; ++i) {
      const PathPoint& p = points[i];
      // When both ends of the span coincide, as in a closed line, t is 0 and the distance is taken
      // from that point. The clamp measures to the segment, not to the endless line through it.
      double t = lengthSquared > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / lengthSquared : 0;
      t = std::clamp(t, 0.0, 1.0);
      const double distance = std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
      if (distance > farthest) {
        farthest = distance;
        index = i;
      }
    }
    if (farthest > epsilon) {
      keep[index] = true;
      if (index - first > 1) spans.push_back({first, index});
      if (last - index > 1) spans.push_back({index, last});
    }
  }
  std::vector<PathPoint> kept;
  for (std::size_t i = 0; i < n; ++i) {
    if (keep[i]) kept.push_back(points[i]);
  }
  return kept;
}

}  // namespace kovra
