#pragma once
// Polygons shared by the tessellation tests and the geometry paths benchmarks.

#include <cmath>
#include <cstdint>

#include "kovra/canvas/polygon-boolean.hpp"

namespace kovra::fixtures {

/// A regular n-gon; reverse turns it the other way round.
inline Ring regular(int n, double cx, double cy, double r, bool reverse = false) {
  constexpr double PI = 3.14159265358979323846;
  Ring ring;
  for (int i = 0; i < n; ++i) {
    double t = 2 * PI * (reverse ? -i : i) / n;
    ring.push_back({cx + r * std::cos(t), cy + r * std::sin(t)});
  }
  return ring;
}

/// A star-like ring with a seeded, jagged radius: strongly concave, never self-crossing.
inline Ring jagged(int n, double radius, std::uint32_t seed) {
  constexpr double PI = 3.14159265358979323846;
  Ring ring;
  for (int i = 0; i < n; ++i) {
    seed = seed * 1664525u + 1013904223u;
    double r = radius * (0.3 + 0.7 * double(seed >> 8) / double(1u << 24));
    double t = 2 * PI * i / n;
    ring.push_back({r * std::cos(t), r * std::sin(t)});
  }
  return ring;
}

/// A 10,000-vertex circle of radius 1000 with 40 small 12-gon holes along its middle.
inline Polygon circleWithHoles() {
  Polygon polygon{regular(10000, 0, 0, 1000)};
  for (int i = 0; i < 40; ++i) polygon.push_back(regular(12, -800 + 40 * i, (i % 2 ? 60 : -60), 15, true));
  return polygon;
}

}  // namespace kovra::fixtures
