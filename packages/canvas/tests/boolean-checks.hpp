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

inline std::size_t edgeCount(const MultiPolygon& a, const MultiPolygon& b) {
  std::size_t count = 0;
  for (const MultiPolygon* operand : {&a, &b}) {
    for (const Ring& ring : flattenMultiPolygon(*operand)) count += ring.size();
  }
  return count;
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

namespace kovra::boolean_checks {

/// The area of `op` on the even-odd regions of a and b, measured without any clipper:
/// horizontal slabs between every vertex and every crossing of two edges, in each of
/// which no edges cross, so the covered width is linear in y and its value at the
/// slab's middle times its height is the slab's area. Quadratic in the edge count:
/// for the small inputs of the fuzz target. Clipper 6 sometimes orients a ring that
/// touches another at a vertex as a hole, which throws its areas off; this does not.
inline double slabArea(const MultiPolygon& a, const MultiPolygon& b, BooleanOp op) {
  struct Edge {
    PathPoint p, q;
    bool subject;
  };
  std::vector<Edge> edges;
  for (const MultiPolygon* operand : {&a, &b}) {
    for (const Ring& ring : flattenMultiPolygon(*operand)) {
      if (ring.size() < 3) continue;
      for (std::size_t i = 0; i < ring.size(); ++i) {
        const PathPoint& p = ring[i];
        const PathPoint& q = ring[(i + 1) % ring.size()];
        if (p.y != q.y) edges.push_back({p, q, operand == &a});
      }
    }
  }
  std::vector<double> ys;
  for (const Edge& e : edges) ys.insert(ys.end(), {e.p.y, e.q.y});
  for (std::size_t i = 0; i < edges.size(); ++i) {
    for (std::size_t j = i + 1; j < edges.size(); ++j) {
      const PathPoint& p1 = edges[i].p;
      const PathPoint& p2 = edges[i].q;
      const PathPoint& q1 = edges[j].p;
      const PathPoint& q2 = edges[j].q;
      const double d = (p2.x - p1.x) * (q2.y - q1.y) - (p2.y - p1.y) * (q2.x - q1.x);
      if (d == 0) continue;
      const double s = ((q1.x - p1.x) * (q2.y - q1.y) - (q1.y - p1.y) * (q2.x - q1.x)) / d;
      const double t = ((q1.x - p1.x) * (p2.y - p1.y) - (q1.y - p1.y) * (p2.x - p1.x)) / d;
      if (s >= 0 && s <= 1 && t >= 0 && t <= 1) ys.push_back(p1.y + s * (p2.y - p1.y));
    }
  }
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  auto inResult = [&](bool inA, bool inB) {
    switch (op) {
      case BooleanOp::union_: return inA || inB;
      case BooleanOp::intersection: return inA && inB;
      case BooleanOp::exclusion: return inA != inB;
      case BooleanOp::difference: break;
    }
    return inA && !inB;
  };
  double total = 0;
  std::vector<std::pair<double, bool>> crossings;
  for (std::size_t k = 0; k + 1 < ys.size(); ++k) {
    const double y = (ys[k] + ys[k + 1]) / 2;
    crossings.clear();
    for (const Edge& e : edges) {
      if ((e.p.y < y) != (e.q.y < y)) {
        crossings.push_back({e.p.x + (y - e.p.y) * (e.q.x - e.p.x) / (e.q.y - e.p.y), e.subject});
      }
    }
    std::sort(crossings.begin(), crossings.end());
    bool inA = false, inB = false;
    double width = 0;
    for (std::size_t i = 0; i + 1 < crossings.size(); ++i) {
      (crossings[i].second ? inA : inB) ^= true;
      if (inResult(inA, inB)) width += crossings[i + 1].first - crossings[i].first;
    }
    total += width * (ys[k + 1] - ys[k]);
  }
  return total;
}

}  // namespace kovra::boolean_checks
