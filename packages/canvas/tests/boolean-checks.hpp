#pragma once
// Structural checks of boolean results: every ring closed (at least 3 finite points,
// no zero-length edge) and no two edges of the result crossing or overlapping.

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "../src/polygon-boolean-orient.hpp"
#include "kovra/canvas/polygon-boolean.hpp"

namespace kovra::boolean_checks {

/// Sum of the absolute areas of every input ring: the scale for area tolerances.
inline double inputArea(const MultiPolygon& a, const MultiPolygon& b) {
  double total = 0;
  for (const MultiPolygon* operand : {&a, &b}) {
    for (const Polygon& polygon : *operand) {
      for (const Ring& ring : polygon) total += std::fabs(ringArea(ring));
    }
  }
  return total;
}

// Whether the two edges share more than a common end point: a crossing, an end
// touching the other's interior, or a collinear overlap.
inline bool edgesConflict(const PathPoint& a1, const PathPoint& a2, const PathPoint& b1, const PathPoint& b2) {
  const double o1 = signedArea(a1, a2, b1), o2 = signedArea(a1, a2, b2);
  const double o3 = signedArea(b1, b2, a1), o4 = signedArea(b1, b2, a2);
  auto strictlyBetween = [](const PathPoint& p, const PathPoint& q, const PathPoint& r) {
    // r collinear with pq: inside the open segment pq?
    if (p.x != q.x) return std::min(p.x, q.x) < r.x && r.x < std::max(p.x, q.x);
    return std::min(p.y, q.y) < r.y && r.y < std::max(p.y, q.y);
  };
  if (o1 == 0 && o2 == 0) {
    return strictlyBetween(a1, a2, b1) || strictlyBetween(a1, a2, b2) || strictlyBetween(b1, b2, a1) ||
           strictlyBetween(b1, b2, a2) || (a1 == b1 && a2 == b2) || (a1 == b2 && a2 == b1);
  }
  if (((o1 > 0 && o2 < 0) || (o1 < 0 && o2 > 0)) && ((o3 > 0 && o4 < 0) || (o3 < 0 && o4 > 0))) return true;
  return (o1 == 0 && strictlyBetween(a1, a2, b1)) || (o2 == 0 && strictlyBetween(a1, a2, b2)) ||
         (o3 == 0 && strictlyBetween(b1, b2, a1)) || (o4 == 0 && strictlyBetween(b1, b2, a2));
}

/// "" when the result is well formed, else a sentence naming the first fault.
inline std::string firstCrossing(const MultiPolygon& result) {
  struct Edge {
    PathPoint a, b;
    double minX, maxX;
  };
  std::vector<Edge> edges;
  for (const Polygon& polygon : result) {
    for (const Ring& ring : polygon) {
      if (ring.size() < 3) return "a ring has fewer than 3 points";
      for (std::size_t i = 0; i < ring.size(); ++i) {
        const PathPoint& a = ring[i];
        const PathPoint& b = ring[(i + 1) % ring.size()];
        if (!std::isfinite(a.x) || !std::isfinite(a.y)) return "a ring has a non-finite point";
        if (a == b) return "a ring has a zero-length edge";
        edges.push_back({a, b, std::min(a.x, b.x), std::max(a.x, b.x)});
      }
    }
  }
  std::sort(edges.begin(), edges.end(), [](const Edge& l, const Edge& r) { return l.minX < r.minX; });
  for (std::size_t i = 0; i < edges.size(); ++i) {
    for (std::size_t j = i + 1; j < edges.size() && edges[j].minX <= edges[i].maxX; ++j) {
      const Edge& e = edges[i];
      const Edge& f = edges[j];
      if (std::max(std::min(e.a.y, e.b.y), std::min(f.a.y, f.b.y)) >
          std::min(std::max(e.a.y, e.b.y), std::max(f.a.y, f.b.y)))
        continue;
      if (edgesConflict(e.a, e.b, f.a, f.b)) {
        std::ostringstream out;
        out.precision(17);
        out << "edges (" << e.a.x << ", " << e.a.y << ")-(" << e.b.x << ", " << e.b.y << ") and (" << f.a.x << ", "
            << f.a.y << ")-(" << f.b.x << ", " << f.b.y << ") cross";
        return out.str();
      }
    }
  }
  return "";
}

}  // namespace kovra::boolean_checks
