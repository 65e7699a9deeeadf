#pragma once
// Helpers shared by the path tests: a fine, independent flattening and areas.

#include <cmath>
#include <vector>

#include "kovra/canvas/path.hpp"

namespace kovra::testing {

/// Each contour as a list of points; cubics sampled uniformly (fine enough for 1e-4 areas).
inline std::vector<std::vector<PathPoint>> sampleContours(const Path& path, int steps = 256) {
  std::vector<std::vector<PathPoint>> out;
  Path flat = flattenPath(path);
  PathPoint current, start;
  forEachCommand(flat, [&](const PathCommandView& c) {
    switch (c.verb) {
      case PathVerb::move:
        out.push_back({c.pts[0]});
        current = start = c.pts[0];
        break;
      case PathVerb::cubic:
        if (out.empty()) out.push_back({current});
        for (int i = 1; i <= steps; ++i) {
          double t = double(i) / steps, u = 1 - t;
          out.back().push_back({u * u * u * current.x + 3 * u * u * t * c.pts[0].x + 3 * u * t * t * c.pts[1].x +
                                    t * t * t * c.pts[2].x,
                                u * u * u * current.y + 3 * u * u * t * c.pts[0].y + 3 * u * t * t * c.pts[1].y +
                                    t * t * t * c.pts[2].y});
        }
        current = c.pts[2];
        break;
      case PathVerb::close:
        current = start;
        break;
      default:
        if (out.empty()) out.push_back({current});
        out.back().push_back(c.pts[0]);
        current = c.pts[0];
        break;
    }
  });
  return out;
}

/// Signed shoelace area of a closed point list (positive clockwise on screen).
inline double signedArea(const std::vector<PathPoint>& ring) {
  double sum = 0;
  for (std::size_t i = 0, n = ring.size(); i < n; ++i) {
    const PathPoint &a = ring[i], &b = ring[(i + 1) % n];
    sum += a.x * b.y - b.x * a.y;
  }
  return sum / 2;
}

/// Sum of signed contour areas: the non-zero filled area when holes run the other way.
inline double pathArea(const Path& path) {
  double total = 0;
  for (const auto& contour : sampleContours(path)) total += signedArea(contour);
  return total;
}

}  // namespace kovra::testing
