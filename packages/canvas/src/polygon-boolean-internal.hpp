#pragma once
// Helpers shared by the clipper's sweep and its ring nesting.

#include <algorithm>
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

/// Nesting of the sweep's result rings, which turn positively when outer and
/// negatively when holes (the result lies to the left of every chained edge).
std::vector<std::vector<std::vector<PathPoint>>> nestOrientedRings(std::vector<std::vector<PathPoint>> rings);

}  // namespace kovra::boolean_detail
