// Separating result edges that rounding made cross: a work list of edges with a divided
// end, each tested against the edges near it (found through vertical slabs of the
// result's box) with the exact orientation test.

#include "polygon-boolean-repair.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "polygon-boolean-orient.hpp"

namespace kovra::boolean_detail {

namespace {

// The edges registered in each of a row of vertical slabs (an edge in every slab its x
// range covers), in one array; edges added later are few and kept in a plain list.
// Edges only ever shrink, so a registration stays valid.
class SlabIndex {
 public:
  explicit SlabIndex(const std::vector<ResultEdge>& edges) {
    for (const ResultEdge& e : edges) {
      minX_ = std::min({minX_, e.from.x, e.to.x});
      maxX_ = std::max({maxX_, e.from.x, e.to.x});
    }
    slabCount_ = std::clamp<std::size_t>(edges.size() / 4, 1, 4096);
    first_.assign(slabCount_ + 1, 0);
    for (const ResultEdge& e : edges) {
      for (std::size_t s = low(e); s <= high(e); ++s) ++first_[s + 1];
    }
    for (std::size_t s = 1; s <= slabCount_; ++s) first_[s] += first_[s - 1];
    members_.resize(first_[slabCount_]);
    std::vector<std::uint32_t> fill(first_.begin(), first_.end() - 1);
    for (std::uint32_t i = 0; i < edges.size(); ++i) {
      for (std::size_t s = low(edges[i]); s <= high(edges[i]); ++s) members_[fill[s]++] = i;
    }
    seen_.assign(edges.size(), 0);
  }

  void add(std::uint32_t index) {
    added_.push_back(index);
    if (index >= seen_.size()) seen_.resize(index + 1, 0);
  }

  /// The edges that may share points with e, each once.
  void near(const ResultEdge& e, std::vector<std::uint32_t>& out) {
    out.clear();
    ++stamp_;
    for (std::size_t s = low(e); s <= high(e); ++s) {
      for (std::size_t m = first_[s]; m < first_[s + 1]; ++m) {
        const std::uint32_t index = members_[m];
        if (seen_[index] == stamp_) continue;
        seen_[index] = stamp_;
        out.push_back(index);
      }
    }
    out.insert(out.end(), added_.begin(), added_.end());
  }

 private:
  std::size_t slab(double x) const noexcept {
    const double extent = maxX_ - minX_;
    if (!(extent > 0)) return 0;
    const double s = std::floor((x - minX_) / extent * static_cast<double>(slabCount_));
    return static_cast<std::size_t>(std::clamp(s, 0.0, static_cast<double>(slabCount_ - 1)));
  }
  std::size_t low(const ResultEdge& e) const noexcept { return slab(std::min(e.from.x, e.to.x)); }
  std::size_t high(const ResultEdge& e) const noexcept { return slab(std::max(e.from.x, e.to.x)); }

  double minX_ = std::numeric_limits<double>::infinity();
  double maxX_ = -std::numeric_limits<double>::infinity();
  std::size_t slabCount_ = 1;
  std::vector<std::uint32_t> first_;
  std::vector<std::uint32_t> members_;
  std::vector<std::uint32_t> added_;
  std::vector<std::uint32_t> seen_;
  std::uint32_t stamp_ = 0;
};

bool boxesMeet(const ResultEdge& e, const ResultEdge& f) noexcept {
  return std::max(std::min(e.from.x, e.to.x), std::min(f.from.x, f.to.x)) <=
             std::min(std::max(e.from.x, e.to.x), std::max(f.from.x, f.to.x)) &&
         std::max(std::min(e.from.y, e.to.y), std::min(f.from.y, f.to.y)) <=
             std::min(std::max(e.from.y, e.to.y), std::max(f.from.y, f.to.y));
}

// Whether r, collinear with the edge, lies strictly between its ends.
bool strictlyInside(const ResultEdge& e, const PathPoint& r) noexcept {
  if (e.from.x != e.to.x) return std::min(e.from.x, e.to.x) < r.x && r.x < std::max(e.from.x, e.to.x);
  return std::min(e.from.y, e.to.y) < r.y && r.y < std::max(e.from.y, e.to.y);
}

struct Division {
  std::uint32_t edge;
  PathPoint point;
  std::int32_t vertex;
};

// The divisions that make e and f meet only at shared ends (none when they already do).
void divisionsFor(const std::vector<ResultEdge>& edges, std::uint32_t ei, std::uint32_t fi,
                  std::vector<Division>& out) {
  out.clear();
  const ResultEdge& e = edges[ei];
  const ResultEdge& f = edges[fi];
  if (!boxesMeet(e, f)) return;
  const double o1 = signedArea(e.from, e.to, f.from);
  const double o2 = signedArea(e.from, e.to, f.to);
  const double o3 = signedArea(f.from, f.to, e.from);
  const double o4 = signedArea(f.from, f.to, e.to);
  // An end lying on the other edge, collinear overlaps included.
  if (o1 == 0 && strictlyInside(e, f.from)) out.push_back({ei, f.from, f.fromVertex});
  if (o2 == 0 && strictlyInside(e, f.to)) out.push_back({ei, f.to, f.toVertex});
  if (o3 == 0 && strictlyInside(f, e.from)) out.push_back({fi, e.from, e.fromVertex});
  if (o4 == 0 && strictlyInside(f, e.to)) out.push_back({fi, e.to, e.toVertex});
  if (!out.empty()) return;
  const bool cross = ((o1 > 0 && o2 < 0) || (o1 < 0 && o2 > 0)) && ((o3 > 0 && o4 < 0) || (o3 < 0 && o4 > 0));
  if (!cross) return;
  // A proper crossing: the end nearest the other edge's line was rounded across it.
  const double lengthE = std::hypot(e.to.x - e.from.x, e.to.y - e.from.y);
  const double lengthF = std::hypot(f.to.x - f.from.x, f.to.y - f.from.y);
  const Division options[4] = {{ei, f.from, f.fromVertex}, {ei, f.to, f.toVertex}, {fi, e.from, e.fromVertex},
                               {fi, e.to, e.toVertex}};
  const double distances[4] = {std::fabs(o1) / lengthE, std::fabs(o2) / lengthE, std::fabs(o3) / lengthF,
                               std::fabs(o4) / lengthF};
  const auto nearest = static_cast<std::size_t>(std::min_element(distances, distances + 4) - distances);
  out.push_back(options[nearest]);
}

}  // namespace

void separateResultEdges(std::vector<ResultEdge>& edges) {
  std::vector<std::uint32_t> work;
  for (std::uint32_t i = 0; i < edges.size(); ++i) {
    if (edges[i].divided) work.push_back(i);
  }
  if (work.empty()) return;
  SlabIndex index(edges);
  std::vector<std::uint32_t> near;
  std::vector<Division> divisions;
  // Every division puts an existing vertex on an edge, so the edges only get shorter;
  // the cap is a guard, not a bound that inputs reach.
  std::size_t budget = 8 * edges.size() + 1024;
  while (!work.empty() && budget > 0) {
    const std::uint32_t ei = work.back();
    work.pop_back();
    index.near(edges[ei], near);
    for (std::uint32_t fi : near) {
      if (fi == ei) continue;
      divisionsFor(edges, ei, fi, divisions);
      if (divisions.empty()) continue;
      // One division at a time: the next test of the two pieces finds any other.
      const Division& d = divisions.front();
      const ResultEdge original = edges[d.edge];
      if (original.fromVertex == d.vertex || original.toVertex == d.vertex) continue;
      ResultEdge tail = original;
      tail.from = d.point;
      tail.fromVertex = d.vertex;
      tail.divided = true;
      edges[d.edge].to = d.point;
      edges[d.edge].toVertex = d.vertex;
      edges[d.edge].divided = true;
      const auto added = static_cast<std::uint32_t>(edges.size());
      edges.push_back(tail);
      index.add(added);
      work.push_back(added);
      --budget;
      work.push_back(ei);
      work.push_back(fi);
      break;
    }
  }
}

}  // namespace kovra::boolean_detail
