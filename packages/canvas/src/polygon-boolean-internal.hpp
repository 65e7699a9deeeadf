#pragma once
// Helpers shared by the clipper's sweep and its ring nesting.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "kovra/canvas/path.hpp"

namespace kovra::boolean_detail {

/// Axis-aligned bounding box; empty (min > max) until a point is added.
struct Box {
  double minX = std::numeric_limits<double>::infinity();
  double minY = std::numeric_limits<double>::infinity();
  double maxX = -std::numeric_limits<double>::infinity();
  double maxY = -std::numeric_limits<double>::infinity();

  void add(const PathPoint& p) noexcept {
    minX = std::min(minX, p.x);
    minY = std::min(minY, p.y);
    maxX = std::max(maxX, p.x);
    maxY = std::max(maxY, p.y);
  }
  void add(const Box& b) noexcept {
    minX = std::min(minX, b.minX);
    minY = std::min(minY, b.minY);
    maxX = std::max(maxX, b.maxX);
    maxY = std::max(maxY, b.maxY);
  }
  bool empty() const noexcept { return minX > maxX; }
  bool contains(const Box& b) const noexcept {
    return b.minX >= minX && b.maxX <= maxX && b.minY >= minY && b.maxY <= maxY;
  }
};

/// A directed edge of the result (the result lies to its left, x right and y up); the
/// vertex numbers identify equal points.
struct ResultEdge {
  PathPoint from;
  PathPoint to;
  std::int32_t fromVertex;
  std::int32_t toVertex;
  /// An end was made by dividing an input edge, so it may be a rounded crossing.
  bool divided;
};

/// Chains the result edges (in the sweep's processing order, vertices numbered from 0 to
/// vertexCount − 1) into rings.
std::vector<std::vector<PathPoint>> chainRings(std::vector<ResultEdge> edges, std::int32_t vertexCount);

/// Nesting of the sweep's result rings, which turn positively when outer and
/// negatively when holes (the result lies to the left of every chained edge).
std::vector<std::vector<std::vector<PathPoint>>> nestOrientedRings(std::vector<std::vector<PathPoint>> rings);

}  // namespace kovra::boolean_detail
