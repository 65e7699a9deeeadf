#pragma once
// Moving the vertices of a closed ring along the bisectors of their edges' inward
// normals. Private to the package: polygon insets of node outlines and the offset
// polylines of inside and outside strokes differ only in their limits.

#include <cmath>
#include <vector>

#include "kovra/canvas/path.hpp"

namespace kovra::detail {

struct RingOffsetRule {
  /// Shift along the bisector for the distance and the cosine between bisector and incoming normal.
  double (*shift)(double distance, double cosine);
  /// Where the two normals cancel: move along the outgoing normal (true) or stay (false).
  bool cancelAlongOutgoing;
};

/// Positive distances move towards the inside (the side the signed area names).
inline std::vector<PathPoint> offsetRing(const std::vector<PathPoint>& points, double distance,
                                         const RingOffsetRule& rule) {
  std::size_t n = points.size();
  double area = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const PathPoint &a = points[i], &b = points[(i + 1) % n];
    area += a.x * b.y - b.x * a.y;
  }
  double s = area >= 0 ? 1 : -1;
  std::vector<PathPoint> normals(n);  // inward normal of the edge from point i to point i + 1
  for (std::size_t i = 0; i < n; ++i) {
    const PathPoint &a = points[i], &b = points[(i + 1) % n];
    double dx = b.x - a.x, dy = b.y - a.y, length = std::hypot(dx, dy);
    if (length == 0) length = 1;
    normals[i] = {s * -dy / length, s * dx / length};
  }
  std::vector<PathPoint> out(n);
  for (std::size_t i = 0; i < n; ++i) {
    PathPoint in = normals[(i + n - 1) % n], outgoing = normals[i];
    double sx = in.x + outgoing.x, sy = in.y + outgoing.y, length = std::hypot(sx, sy);
    if (length < 1e-9) {
      double k = rule.cancelAlongOutgoing ? distance : 0;
      out[i] = {points[i].x + outgoing.x * k, points[i].y + outgoing.y * k};
      continue;
    }
    sx /= length;
    sy /= length;
    double shift = rule.shift(distance, sx * in.x + sy * in.y);
    out[i] = {points[i].x + sx * shift, points[i].y + sy * shift};
  }
  return out;
}

}  // namespace kovra::detail
