#pragma once
// Generated polygon pairs shared by the boolean tests, fuzz target and benchmarks:
// the awkward configurations a sweep-line clipper must survive.

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "kovra/canvas/polygon-boolean.hpp"

namespace kovra::boolean_cases {

inline Ring rect(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

/// Deterministic pseudo-random numbers in [0, 1) (xorshift), the same on every platform.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed * 2654435761u + 1) {}
  double next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return static_cast<double>(state_ >> 11) * (1.0 / 9007199254740992.0);
  }

 private:
  std::uint64_t state_;
};

/// A star-shaped ring of n points around (cx, cy) whose radius varies randomly
/// between r·(1 − jitter) and r: simple, but its outline crosses another such ring often.
inline Ring jaggedCircle(std::size_t n, double cx, double cy, double r, double jitter, std::uint64_t seed) {
  Random random(seed);
  Ring ring;
  ring.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double angle = 2 * M_PI * static_cast<double>(i) / static_cast<double>(n);
    const double radius = r * (1 - jitter * random.next());
    ring.push_back({cx + radius * std::cos(angle), cy + radius * std::sin(angle)});
  }
  return ring;
}

/// n random points in the square [0, size)²: a ring that crosses itself many times.
inline Ring randomRing(std::size_t n, double size, std::uint64_t seed) {
  Random random(seed);
  Ring ring;
  for (std::size_t i = 0; i < n; ++i) ring.push_back({random.next() * size, random.next() * size});
  return ring;
}

/// A comb: `teeth` bars of width `bar` along x (vertical = false) or y, joined by a spine.
inline Ring comb(int teeth, double pitch, double bar, double length, bool vertical) {
  Ring ring;
  ring.push_back({0, -bar});
  for (int i = 0; i < teeth; ++i) {
    const double x0 = i * pitch;
    ring.push_back({x0 + bar, -bar});
    ring.push_back({x0 + bar, length});
    ring.push_back({x0 + 2 * bar, length});
    ring.push_back({x0 + 2 * bar, -bar});
  }
  ring.push_back({teeth * pitch + bar, -bar});
  ring.push_back({teeth * pitch + bar, -2 * bar});
  ring.push_back({0, -2 * bar});
  if (vertical) {
    for (PathPoint& p : ring) std::swap(p.x, p.y);
  }
  return ring;
}

struct Case {
  std::string name;
  MultiPolygon subject;
  MultiPolygon clipping;
};

inline std::vector<Case> table() {
  std::vector<Case> cases;
  auto add = [&](std::string name, MultiPolygon a, MultiPolygon b) {
    cases.push_back({std::move(name), std::move(a), std::move(b)});
  };
  add("overlapping squares", {{rect(0, 0, 100, 100)}}, {{rect(50, 50, 150, 150)}});
  add("shared whole edge", {{rect(0, 0, 100, 100)}}, {{rect(100, 0, 200, 100)}});
  add("shared partial edge", {{rect(0, 0, 100, 100)}}, {{rect(100, 30, 200, 60)}});
  add("shared vertex", {{rect(0, 0, 100, 100)}}, {{rect(100, 100, 200, 200)}});
  add("identical squares", {{rect(0, 0, 100, 100)}}, {{rect(0, 0, 100, 100)}});
  add("square inside square", {{rect(0, 0, 100, 100)}}, {{rect(25, 25, 75, 75)}});
  add("collinear overlap", {{rect(0, 0, 100, 50)}}, {{rect(50, 0, 150, 50)}});
  add("collinear overlap, reversed ring",
      {{rect(0, 0, 100, 50)}}, {{{{150, 0}, {150, 50}, {50, 50}, {50, 0}}}});
  add("hole against square", {{rect(0, 0, 100, 100), rect(20, 20, 80, 80)}}, {{rect(50, -10, 120, 110)}});
  add("hole sharing edges", {{rect(0, 0, 100, 100), rect(25, 25, 75, 75)}}, {{rect(25, 25, 75, 75)}});
  add("bowtie", {{{{0, 0}, {100, 100}, {100, 0}, {0, 100}}}}, {{rect(25, 10, 75, 90)}});
  add("pentagram",
      {{{{50, 0}, {79.39, 90.45}, {2.45, 34.55}, {97.55, 34.55}, {20.61, 90.45}}}}, {{rect(30, 30, 70, 70)}});
  add("triangle fan on shared vertex",
      {{{{0, 0}, {100, 0}, {50, 50}}, {{0, 100}, {100, 100}, {50, 50}}}}, {{rect(40, 40, 60, 60)}});
  add("sliver triangles",
      {{{{0, 0}, {1000, 1e-7}, {1000, 2e-7}}}}, {{{{0, 1e-7}, {1000, 0}, {500, 1}}}});
  add("sliver against square", {{{{-10, 50}, {110, 50.000001}, {110, 50}}}}, {{rect(0, 0, 100, 100)}});
  add("nearly parallel edges", {{{{0, 0}, {100, 1e-9}, {100, 50}, {0, 50}}}}, {{{{0, 1e-10}, {100, 0}, {100, -50}}}});
  add("duplicate and collinear points",
      {{{{0, 0}, {0, 0}, {50, 0}, {100, 0}, {100, 100}, {0, 100}}}}, {{rect(50, -50, 150, 50)}});
  add("random self-crossing rings", {{randomRing(40, 100, 1)}}, {{randomRing(40, 100, 2)}});
  add("multi-polygon operands",
      {{rect(0, 0, 10, 10)}, {rect(20, 0, 30, 10)}, {rect(40, 0, 50, 10)}}, {{rect(5, 5, 45, 8)}});
  // Found by the fuzz target: a vertex exactly on a divided edge of its own ring, an
  // edge shared along part of its length by a crossing, edges retraced three times.
  add("vertex on a divided edge", {{{{7, 4}, {0, 1}, {0, 0}}}}, {{{{5, 6}, {2, 3}, {1, 7}, {4, 4}, {4, 6}, {0, 0}}}});
  add("collinear edges crossed by a third",
      {{{{6, 3}, {8, 2}, {7, 0}, {1, 3}, {3, 2}, {6, 4}, {2, 4}, {4, 8}}}}, {{{{1, 6}, {6, 4}, {0, 0}}}});
  add("retraced edges",
      {{{{3, 0}, {1, 8}, {0, 2}}}},
      {{{{5, 1}, {6, 1}, {3, 2}, {3, 3}, {5, 1}, {6, 1}, {3, 3}, {3, 0}, {3, 3}, {3, 0}, {3, 1}, {0, 3}}}});
  add("three edges through one point",
      {{{{6, 2}, {3, 3}, {0, 0}, {6, 2}, {3, 3}}}}, {{{{3, 3}, {3, 2}, {1, 1}, {5, 4}, {2, 0}, {0, 0}}}});
  // Three edges through a crossing that no double holds, (20/3, 14/3): every pair must
  // divide them at the same rounded point.
  add("three edges through a rounded crossing", {{{{6, 5}, {2, 4}, {5, 7}}}},
      {{{{0, 3}, {8, 5}, {2, 2}, {7, 5}, {5, 3}}}, {{{8, 4}, {4, 6}, {6, 8}, {7, 3}}}});
  // The union has a hole whose outline touches the outer outline at (0, 0): the two must
  // come out as separate rings.
  add("hole touching the outline at a vertex", {{{{1, 5}, {7, 8}, {0, 0}}}, {{{4, 0}, {1, 7}, {0, 0}, {5, 7}}}},
      {{{{4, 2}, {1, 3}, {6, 4}, {0, 0}}}});
  // A sliver whose two long edges lie within rounding distance of each other for most
  // of their length: rounded crossings land on the wrong side of edges passing them.
  add("edges closer than rounding",
      {{{{-967.59084469858624, -668.27072622254491}, {999.98355754876275, 304.92103108032393},
         {-396.62451668118592, -999.99999999860734}}}},
      {{{{999.97124041280267, -998.78640472889651}, {-999.99999999996635, -1000}, {-1000, -1000}}}});
  add("10,000-vertex polygons",
      {{jaggedCircle(10'000, 0, 0, 100, 0.2, 3)}}, {{jaggedCircle(10'000, 30, 10, 100, 0.2, 4)}});
  return cases;
}

}  // namespace kovra::boolean_cases
