#pragma once
// Clipper (libpolyclipping) as the independent oracle for boolean results: the same
// operands, filled with the even-odd rule, on integer coordinates scaled by 2^30.

#include <polyclipping/clipper.hpp>

#include <cmath>

#include "kovra/canvas/polygon-boolean.hpp"

namespace kovra::clipper_oracle {

constexpr double SCALE = 1073741824.0;

inline ClipperLib::Paths toPaths(const MultiPolygon& polygons) {
  ClipperLib::Paths paths;
  for (const Polygon& polygon : polygons) {
    for (const Ring& ring : polygon) {
      ClipperLib::Path path;
      path.reserve(ring.size());
      for (const PathPoint& p : ring) {
        path.push_back({static_cast<ClipperLib::cInt>(std::llround(p.x * SCALE)),
                        static_cast<ClipperLib::cInt>(std::llround(p.y * SCALE))});
      }
      paths.push_back(std::move(path));
    }
  }
  return paths;
}

inline ClipperLib::ClipType clipType(BooleanOp op) {
  switch (op) {
    case BooleanOp::intersection: return ClipperLib::ctIntersection;
    case BooleanOp::union_: return ClipperLib::ctUnion;
    case BooleanOp::exclusion: return ClipperLib::ctXor;
    case BooleanOp::difference: break;
  }
  return ClipperLib::ctDifference;
}

inline ClipperLib::Paths run(const ClipperLib::Paths& subject, const ClipperLib::Paths& clipping, BooleanOp op) {
  ClipperLib::Clipper clipper;
  clipper.AddPaths(subject, ClipperLib::ptSubject, true);
  clipper.AddPaths(clipping, ClipperLib::ptClip, true);
  ClipperLib::Paths solution;
  clipper.Execute(clipType(op), solution, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
  return solution;
}

/// Area of the result region (outer rings minus holes), in input units.
inline double area(const ClipperLib::Paths& paths) {
  double total = 0;
  for (const ClipperLib::Path& path : paths) total += ClipperLib::Area(path);
  return std::fabs(total) / (SCALE * SCALE);
}

inline double booleanArea(const MultiPolygon& subject, const MultiPolygon& clipping, BooleanOp op) {
  return area(run(toPaths(subject), toPaths(clipping), op));
}

}  // namespace kovra::clipper_oracle

namespace kovra::clipper_oracle {

/// The area of `op` two ways: Clipper's own result, and through an identity over
/// Clipper's unions and intersections (|A∪B| + |A∩B| = |A| + |B|, |A−B| = |A∪B| − |B|,
/// |A⊕B| = |A∪B| − |A∩B|). Clipper 6 sometimes orients a ring that only touches
/// others at a vertex as a hole; the two figures then disagree and one is right.
struct AreaPair {
  double direct = 0;
  double identity = 0;
};

inline AreaPair areas(const MultiPolygon& subject, const MultiPolygon& clipping, BooleanOp op) {
  const ClipperLib::Paths a = toPaths(subject);
  const ClipperLib::Paths b = toPaths(clipping);
  const ClipperLib::Paths none;
  const double areaA = area(run(a, none, BooleanOp::union_));
  const double areaB = area(run(b, none, BooleanOp::union_));
  const double unionArea = area(run(a, b, BooleanOp::union_));
  const double intersectionArea = area(run(a, b, BooleanOp::intersection));
  AreaPair pair;
  pair.direct = area(run(a, b, op));
  switch (op) {
    case BooleanOp::union_: pair.identity = areaA + areaB - intersectionArea; break;
    case BooleanOp::intersection: pair.identity = areaA + areaB - unionArea; break;
    case BooleanOp::difference: pair.identity = unionArea - areaB; break;
    case BooleanOp::exclusion: pair.identity = unionArea - intersectionArea; break;
  }
  return pair;
}

}  // namespace kovra::clipper_oracle
