// Ring nesting: which result rings lie inside which, found through a uniform grid of
// ring boxes and a sampled even-odd containment test.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "kovra/canvas/polygon-boolean.hpp"
#include "polygon-boolean-internal.hpp"

namespace kovra {

namespace {

using boolean_detail::Box;

// Casts a ray from p towards larger x and flips `inside` at each edge it crosses. The half-open
// test on y counts a vertex lying exactly at p.y once rather than twice and skips horizontal
// edges, so the division by b.y - a.y never sees zero. An empty ring gives false, since the loop
// body never runs.
bool pointInRing(const PathPoint& p, const Ring& ring) noexcept {
  bool inside = false;
  const std::size_t n = ring.size();
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    const PathPoint& a = ring[i];
    const PathPoint& b = ring[j];
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) inside = !inside;
  }
  return inside;
}

// Whether most sampled edge midpoints of `inner` lie inside `outer`; at most about
// eight samples per ring keep the test cheap for long rings.
bool ringInside(const Ring& inner, const Ring& outer) noexcept {
  const std::size_t n = inner.size();
  // 40 edges give a step of 5 and so eight samples; rings under 16 edges sample every edge.
  const std::size_t step = std::max<std::size_t>(1, n / 8);
  int in = 0;
  int out = 0;
  for (std::size_t i = 0; i < n; i += step) {
    const PathPoint& a = inner[i];
    const PathPoint& b = inner[i + 1 == n ? 0 : i + 1];
    // Midpoints rather than vertices, because rings may touch at a vertex, where the crossing test
    // can go either way.
    if (pointInRing(PathPoint{(a.x + b.x) / 2, (a.y + b.y) / 2}, outer)) {
      ++in;
    } else {
      ++out;
    }
  }
  // A tie, or an empty `inner`, counts as not inside.
  return in > out;
}

// Grid over ring boxes: s × s cells over the union box, s = clamp(⌈√rings⌉, 1, 128).
class BoxGrid {
 public:
  explicit BoxGrid(const std::vector<Box>& boxes) {
    // The union box and side_ must both be final before the first add(), since cell() derives
    // every position from them.
    for (const Box& box : boxes) all_.add(box);
    // Ten boxes give ⌈3.16⌉ = 4, so 16 cells; no boxes still give one empty cell.
    side_ = static_cast<std::size_t>(
        std::max(1.0, std::min(128.0, std::ceil(std::sqrt(static_cast<double>(boxes.size()))))));
    cells_.resize(side_ * side_);
    for (std::size_t i = 0; i < boxes.size(); ++i) add(static_cast<std::uint32_t>(i), boxes[i]);
  }
  /// The rings registered in the cell of the box's centre.
  const std::vector<std::uint32_t>& atCentreOf(const Box& box) const {
    // A box that contains another also covers its centre, so it is registered in this one cell.
    // The list may hold boxes that do not contain `box`, so callers still have to test them.
    return cells_[cellY((box.minY + box.maxY) / 2) * side_ + cellX((box.minX + box.maxX) / 2)];
  }

 private:
  // `ring` is the position in the vector given to the constructor, not necessarily a ring number
  // of the caller.
  void add(std::uint32_t ring, const Box& box) {
    for (std::size_t y = cellY(box.minY); y <= cellY(box.maxY); ++y) {
      for (std::size_t x = cellX(box.minX); x <= cellX(box.maxX); ++x) cells_[y * side_ + x].push_back(ring);
    }
  }
  std::size_t cell(double v, double origin, double extent) const {
    // Written as a negation so that a NaN extent also ends up in cell 0, along with a zero one.
    if (!(extent > 0)) return 0;
    const double c = std::floor((v - origin) / extent * static_cast<double>(side_));
    // The far border needs the clamp: with four cells over 0 to 100, 50 falls in cell 2, but 100
    // computes 4 and is pulled back to 3.
    return static_cast<std::size_t>(std::clamp(c, 0.0, static_cast<double>(side_ - 1)));
  }
  std::size_t cellX(double x) const { return cell(x, all_.minX, all_.maxX - all_.minX); }
  std::size_t cellY(double y) const { return cell(y, all_.minY, all_.maxY - all_.minY); }

  Box all_;
  std::size_t side_ = 1;
  std::vector<std::vector<std::uint32_t>> cells_;
};

std::vector<Box> boxesOf(const std::vector<Ring>& rings) {
  std::vector<Box> boxes(rings.size());
  for (std::size_t i = 0; i < rings.size(); ++i) {
    for (const PathPoint& p : rings[i]) boxes[i].add(p);
  }
  return boxes;
}

}  // namespace

// Areas and boxes are taken up front because the rings are moved out one by one afterwards.
MultiPolygon boolean_detail::nestOrientedRings(std::vector<Ring> rings) {
  // Outer rings turn positively, holes negatively: each outer ring starts a polygon and
  // each hole joins the smallest outer ring that contains it. Only holes with more
  // than one candidate need a containment test.
  const std::vector<Box> boxes = boxesOf(rings);
  std::vector<double> areas(rings.size());
  std::vector<Box> outerBoxes;
  std::vector<std::uint32_t> outers;
  for (std::size_t i = 0; i < rings.size(); ++i) {
    areas[i] = ringArea(rings[i]);
    if (areas[i] > 0) {
      outers.push_back(static_cast<std::uint32_t>(i));
      outerBoxes.push_back(boxes[i]);
    }
  }
  MultiPolygon polygons(outers.size());
  std::vector<std::size_t> polygonOf(rings.size(), 0);
  for (std::size_t k = 0; k < outers.size(); ++k) polygonOf[outers[k]] = k;
  // Built from the outer boxes alone, so the numbers it returns index `outers` and `outerBoxes`,
  // not `rings`.
  const BoxGrid grid(outerBoxes);
  std::vector<Ring> orphans;
  for (std::size_t i = 0; i < rings.size(); ++i) {
    // Rings of zero area fall through here and are placed like holes.
    if (areas[i] > 0) continue;
    std::vector<std::uint32_t> candidates;
    if (!outers.empty()) {
      for (std::uint32_t k : grid.atCentreOf(boxes[i])) {
        if (outerBoxes[k].contains(boxes[i])) candidates.push_back(k);
      }
    }
    std::int64_t host = -1;
    // Accepted on its box alone, which relies on each hole really lying in some outer ring.
    if (candidates.size() == 1) {
      host = candidates[0];
    } else {
      for (std::uint32_t k : candidates) {
        // The cheap area comparison comes first, so the point test runs only for rings that could
        // improve on the host. With containing rings of areas 100, 40 and 60, the third is never
        // tested.
        if ((host < 0 || areas[outers[k]] < areas[outers[static_cast<std::size_t>(host)]]) &&
            ringInside(rings[i], rings[outers[k]])) {
          host = k;
        }
      }
    }
    if (host < 0) {
      // Kept aside so that polygon k stays matched to outers[k] until the outer rings are in
      // place.
      orphans.push_back(std::move(rings[i]));
    } else {
      polygons[static_cast<std::size_t>(host)].push_back(std::move(rings[i]));
    }
  }
  // Outer rings first in each polygon.
  for (std::size_t k = 0; k < outers.size(); ++k) {
    Polygon& polygon = polygons[k];
    // Outer rings are moved only now, since the loop above still reads them in ringInside.
    polygon.insert(polygon.begin(), std::move(rings[outers[k]]));
  }
  for (Ring& ring : orphans) polygons.push_back(Polygon{std::move(ring)});
  return polygons;
}

// Ignores orientation and goes by depth, the number of rings around a ring: even depth starts a
// polygon, odd depth makes a hole. Of three concentric rings, the outermost starts one polygon,
// the middle one is its hole and the innermost starts a second polygon.
MultiPolygon nestRings(std::vector<Ring> rings) {
  const std::size_t n = rings.size();
  if (n == 0) return {};
  std::vector<Box> boxes(n);
  Box all;
  for (std::size_t i = 0; i < n; ++i) {
    for (const PathPoint& p : rings[i]) boxes[i].add(p);
    all.add(boxes[i]);
  }
  const auto side = static_cast<std::size_t>(
      std::max(1.0, std::min(128.0, std::ceil(std::sqrt(static_cast<double>(n))))));
  const double width = all.maxX - all.minX;
  const double height = all.maxY - all.minY;
  auto cellOf = [&](double v, double origin, double extent) -> std::size_t {
    if (!(extent > 0)) return 0;
    const double c = std::floor((v - origin) / extent * static_cast<double>(side));
    return static_cast<std::size_t>(std::clamp(c, 0.0, static_cast<double>(side - 1)));
  };
  std::vector<std::vector<std::uint32_t>> grid(side * side);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t x0 = cellOf(boxes[i].minX, all.minX, width), x1 = cellOf(boxes[i].maxX, all.minX, width);
    const std::size_t y0 = cellOf(boxes[i].minY, all.minY, height), y1 = cellOf(boxes[i].maxY, all.minY, height);
    for (std::size_t y = y0; y <= y1; ++y) {
      for (std::size_t x = x0; x <= x1; ++x) grid[y * side + x].push_back(static_cast<std::uint32_t>(i));
    }
  }
  // Complete before any ring is moved, because ringInside needs the points of both rings.
  std::vector<std::vector<std::uint32_t>> containers(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t cx = cellOf((boxes[i].minX + boxes[i].maxX) / 2, all.minX, width);
    const std::size_t cy = cellOf((boxes[i].minY + boxes[i].maxY) / 2, all.minY, height);
    for (std::uint32_t j : grid[cy * side + cx]) {
      // A ring's own box contains itself, so it has to be skipped explicitly.
      if (j == i || !boxes[j].contains(boxes[i])) continue;
      if (ringInside(rings[i], rings[j])) containers[i].push_back(j);
    }
  }
  std::vector<std::uint32_t> order(n);
  for (std::uint32_t i = 0; i < n; ++i) order[i] = i;
  // Shallower rings go first, so a host already has its polygon when its holes arrive; the stable
  // sort keeps input order within a depth.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return containers[a].size() < containers[b].size(); });
  constexpr std::int64_t none = -1;
  std::vector<std::int64_t> polygonOf(n, none);
  MultiPolygon polygons;
  for (std::uint32_t i : order) {
    const std::size_t depth = containers[i].size();
    std::int64_t host = none;
    if (depth % 2 == 1) {
      std::size_t hostDepth = 0;
      std::int64_t deepest = none;
      // The container that is itself deepest is the immediate parent: for a ring inside rings of
      // depths 0, 1 and 2, it is the one of depth 2.
      for (std::uint32_t j : containers[i]) {
        if (deepest == none || containers[j].size() > hostDepth) {
          deepest = j;
          hostDepth = containers[j].size();
        }
      }
      if (deepest != none) host = polygonOf[static_cast<std::size_t>(deepest)];
    }
    if (host == none) {
      // Recorded only for rings that start a polygon. If the parent was placed as a hole, its
      // entry is still `none` and the ring starts a polygon of its own.
      polygonOf[i] = static_cast<std::int64_t>(polygons.size());
      polygons.push_back(Polygon{std::move(rings[i])});
    } else {
      polygons[static_cast<std::size_t>(host)].push_back(std::move(rings[i]));
    }
  }
  return polygons;
}

}  // namespace kovra
