#include "kovra/canvas/tessellate.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace kovra {

namespace {

double cross(const PathPoint& a, const PathPoint& b, const PathPoint& c) {
  return (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
}

// Orientation of c relative to the line a -> b: positive, negative or 0.
int orientation(const PathPoint& a, const PathPoint& b, const PathPoint& c) {
  double v = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
  return (v > 0) - (v < 0);
}

bool properlyCross(const PathPoint& a, const PathPoint& b, const PathPoint& c, const PathPoint& d) {
  return orientation(a, b, c) * orientation(a, b, d) < 0 && orientation(c, d, a) * orientation(c, d, b) < 0;
}

Ring cleanRing(const Ring& ring, bool positive) {
  Ring out;
  out.reserve(ring.size());
  bool isPositive = ringArea(ring) > 0;
  auto push = [&](const PathPoint& p) {
    if (out.empty() || !(out.back() == p)) out.push_back(p);
  };
  if (isPositive == positive)
    for (const PathPoint& p : ring) push(p);
  else
    for (std::size_t i = ring.size(); i-- > 0;) push(ring[i]);
  while (out.size() > 1 && out.back() == out.front()) out.pop_back();
  return out;
}

// True when the segment a -> b properly crosses an edge of ring that does not share an
// end with it, or passes through one of its vertices.
bool blocksBridge(const PathPoint& a, const PathPoint& b, const Ring& ring) {
  double minX = std::min(a.x, b.x), maxX = std::max(a.x, b.x);
  double minY = std::min(a.y, b.y), maxY = std::max(a.y, b.y);
  for (std::size_t i = 0, n = ring.size(); i < n; ++i) {
    const PathPoint& c = ring[i];
    const PathPoint& d = ring[i + 1 == n ? 0 : i + 1];
    if (std::max(c.x, d.x) < minX || std::min(c.x, d.x) > maxX || std::max(c.y, d.y) < minY ||
        std::min(c.y, d.y) > maxY)
      continue;
    bool cIsEnd = c == a || c == b;
    if (!cIsEnd && orientation(a, b, c) == 0 && c.x >= minX && c.x <= maxX && c.y >= minY && c.y <= maxY)
      return true;
    if (cIsEnd || d == a || d == b) continue;
    if (properlyCross(a, b, c, d)) return true;
  }
  return false;
}

// Even-odd containment; bridges traced twice cancel out.
bool contains(const Ring& ring, const PathPoint& p) {
  bool inside = false;
  for (std::size_t i = 0, n = ring.size(), j = n - 1; i < n; j = i++) {
    const PathPoint &a = ring[i], &b = ring[j];
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) inside = !inside;
  }
  return inside;
}

// Bridges the hole into outer from its rightmost point to the nearest outer vertex that
// sees it. Besides crossing no edge, a bridge must not run through a vertex, through the
// hole itself or through a hole not merged yet: the plain nearest-vertex rule would let it,
// and the triangles would then overlap.
void mergeHole(Ring& outer, const Ring& hole, const std::vector<const Ring*>& pending) {
  std::size_t start = 0;
  for (std::size_t i = 1; i < hole.size(); ++i)
    if (hole[i].x > hole[start].x) start = i;
  const PathPoint& from = hole[start];
  std::vector<std::pair<double, std::size_t>> candidates(outer.size());
  for (std::size_t i = 0; i < outer.size(); ++i) {
    double dx = outer[i].x - from.x, dy = outer[i].y - from.y;
    candidates[i] = {dx * dx + dy * dy, i};
  }
  // Nearest first, taken from a heap: usually one of the first few candidates serves, so
  // sorting them all would cost more than the search.
  auto farther = [](const auto& a, const auto& b) { return a > b; };
  std::make_heap(candidates.begin(), candidates.end(), farther);
  for (auto end = candidates.end(); end != candidates.begin(); --end) {
    std::pop_heap(candidates.begin(), end, farther);
    std::size_t index = (end - 1)->second;
    const PathPoint& to = outer[index];
    if (to == from) continue;
    PathPoint middle{(from.x + to.x) / 2, (from.y + to.y) / 2};
    // Cheapest tests first: the hole itself and the holes still waiting are small, the
    // merged outer ring is large.
    if (blocksBridge(from, to, hole) || contains(hole, middle)) continue;
    bool throughOther = std::any_of(pending.begin(), pending.end(), [&](const Ring* other) {
      return blocksBridge(from, to, *other) || contains(*other, middle);
    });
    if (throughOther) continue;
    if (blocksBridge(from, to, outer) || !contains(outer, middle)) continue;
    Ring merged;
    merged.reserve(outer.size() + hole.size() + 2);
    merged.insert(merged.end(), outer.begin(), outer.begin() + std::ptrdiff_t(index) + 1);
    for (std::size_t k = 0; k <= hole.size(); ++k) merged.push_back(hole[(start + k) % hole.size()]);
    merged.insert(merged.end(), outer.begin() + std::ptrdiff_t(index), outer.end());
    outer = std::move(merged);
    return;
  }
}

// Ear clipping over a circular doubly linked list. Vertices that could block an ear
// (those not strictly convex) are found through a z-order sorted list, so each ear test
// looks only at vertices near the triangle's box.
struct Vertex {
  PathPoint p;
  std::uint32_t prev, next;
  std::uint32_t prevZ, nextZ;
  std::uint32_t z;
};

constexpr std::uint32_t NONE = std::numeric_limits<std::uint32_t>::max();

std::uint32_t interleave(std::uint32_t v) {
  v = (v | (v << 8)) & 0x00FF00FF;
  v = (v | (v << 4)) & 0x0F0F0F0F;
  v = (v | (v << 2)) & 0x33333333;
  v = (v | (v << 1)) & 0x55555555;
  return v;
}

class EarClipper {
 public:
  EarClipper(const Ring& ring, std::vector<float>& out) : out_(out) {
    std::size_t n = ring.size();
    vertices_.resize(n);
    minX_ = maxX_ = ring[0].x;
    minY_ = maxY_ = ring[0].y;
    for (const PathPoint& p : ring) {
      minX_ = std::min(minX_, p.x), maxX_ = std::max(maxX_, p.x);
      minY_ = std::min(minY_, p.y), maxY_ = std::max(maxY_, p.y);
    }
    double size = std::max(maxX_ - minX_, maxY_ - minY_);
    scale_ = size > 0 ? 65535.0 / size : 0;
    for (std::size_t i = 0; i < n; ++i) {
      Vertex& v = vertices_[i];
      v.p = ring[i];
      v.prev = std::uint32_t(i == 0 ? n - 1 : i - 1);
      v.next = std::uint32_t(i + 1 == n ? 0 : i + 1);
      v.z = zOf(v.p);
    }
    std::vector<std::uint32_t> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = std::uint32_t(i);
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return vertices_[a].z < vertices_[b].z; });
    for (std::size_t k = 0; k < n; ++k) {
      vertices_[order[k]].prevZ = k == 0 ? NONE : order[k - 1];
      vertices_[order[k]].nextZ = k + 1 == n ? NONE : order[k + 1];
    }
    remaining_ = n;
  }

  void run() {
    std::size_t n = remaining_;
    std::size_t guard = n * n + 16;
    std::uint32_t ear = 0, stop = 0;
    for (std::size_t pass = 0; remaining_ > 3 && pass < guard; ++pass) {
      const Vertex& v = vertices_[ear];
      std::uint32_t next = v.next;
      if (isEar(ear)) {
        emit(v.prev, ear, next);
        remove(ear);
        // Going on two vertices further cuts strips instead of a fan around one vertex:
        // fan triangles grow to span the ring, and each ear test then looks at every vertex.
        ear = stop = vertices_[next].next;
        continue;
      }
      ear = next;
      if (ear == stop) break;  // a full turn without an ear: the ring cannot be cut further
    }
    if (remaining_ == 3) {
      const Vertex& v = vertices_[ear];
      if (cross(vertices_[v.prev].p, v.p, vertices_[v.next].p) != 0) emit(v.prev, ear, v.next);
    }
  }

 private:
  std::uint32_t zOf(const PathPoint& p) const {
    auto x = std::uint32_t(std::clamp((p.x - minX_) * scale_, 0.0, 65535.0));
    auto y = std::uint32_t(std::clamp((p.y - minY_) * scale_, 0.0, 65535.0));
    return interleave(x) | (interleave(y) << 1);
  }

  bool blocks(std::uint32_t index, const PathPoint& a, const PathPoint& b, const PathPoint& c) const {
    const Vertex& v = vertices_[index];
    if (v.p == a || v.p == b || v.p == c) return false;
    // Only a vertex that is not strictly convex can lie in an ear of a ring that does not
    // cross itself; checking convex ones too would only repeat the answer.
    if (cross(vertices_[v.prev].p, v.p, vertices_[v.next].p) > 0) return false;
    // Inside or on the boundary of the positively turning triangle a, b, c.
    return cross(a, b, v.p) >= 0 && cross(b, c, v.p) >= 0 && cross(c, a, v.p) >= 0;
  }

  bool isEar(std::uint32_t index) const {
    const Vertex& v = vertices_[index];
    const PathPoint &a = vertices_[v.prev].p, &b = v.p, &c = vertices_[v.next].p;
    if (!(cross(a, b, c) > 0)) return false;
    double minX = std::min({a.x, b.x, c.x}), maxX = std::max({a.x, b.x, c.x});
    double minY = std::min({a.y, b.y, c.y}), maxY = std::max({a.y, b.y, c.y});
    std::uint32_t minZ = zOf({minX, minY}), maxZ = zOf({maxX, maxY});
    auto inBox = [&](const PathPoint& p) { return p.x >= minX && p.x <= maxX && p.y >= minY && p.y <= maxY; };
    for (std::uint32_t k = v.prevZ; k != NONE && vertices_[k].z >= minZ; k = vertices_[k].prevZ)
      if (k != v.prev && k != v.next && inBox(vertices_[k].p) && blocks(k, a, b, c)) return false;
    for (std::uint32_t k = v.nextZ; k != NONE && vertices_[k].z <= maxZ; k = vertices_[k].nextZ)
      if (k != v.prev && k != v.next && inBox(vertices_[k].p) && blocks(k, a, b, c)) return false;
    return true;
  }

  void emit(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    for (std::uint32_t i : {a, b, c}) {
      out_.push_back(float(vertices_[i].p.x));
      out_.push_back(float(vertices_[i].p.y));
    }
  }

  void remove(std::uint32_t index) {
    Vertex& v = vertices_[index];
    vertices_[v.prev].next = v.next;
    vertices_[v.next].prev = v.prev;
    if (v.prevZ != NONE) vertices_[v.prevZ].nextZ = v.nextZ;
    if (v.nextZ != NONE) vertices_[v.nextZ].prevZ = v.prevZ;
    --remaining_;
  }

  std::vector<Vertex> vertices_;
  std::vector<float>& out_;
  std::size_t remaining_ = 0;
  double minX_, maxX_, minY_, maxY_, scale_;
};

}  // namespace

std::vector<float> tessellatePolygons(const MultiPolygon& polygons) {
  std::vector<float> out;
  for (const Polygon& polygon : polygons) {
    if (polygon.empty() || polygon[0].size() < 3) continue;
    Ring outer = cleanRing(polygon[0], true);
    if (outer.size() < 3) continue;
    std::vector<Ring> holes;
    for (std::size_t i = 1; i < polygon.size(); ++i) {
      if (polygon[i].size() < 3) continue;
      Ring hole = cleanRing(polygon[i], false);
      if (hole.size() >= 3) holes.push_back(std::move(hole));
    }
    std::vector<std::pair<double, std::size_t>> bySize;
    for (std::size_t i = 0; i < holes.size(); ++i) bySize.push_back({-std::fabs(ringArea(holes[i])), i});
    std::stable_sort(bySize.begin(), bySize.end());
    std::vector<const Ring*> pending;
    for (const auto& entry : bySize) pending.push_back(&holes[entry.second]);
    for (std::size_t k = 0; k < bySize.size(); ++k) {
      pending.erase(pending.begin());
      mergeHole(outer, holes[bySize[k].second], pending);
    }
    out.reserve(out.size() + (outer.size() - 2) * 6);
    EarClipper(outer, out).run();
  }
  return out;
}

}  // namespace kovra
