// Result assembly: the directed result edges, once no two of them cross, are walked into
// rings. Edges leave each vertex in processing order; a ring continues with the next
// unused edge leaving the vertex it reached.

#include <cmath>
#include <cstdint>

#include "polygon-boolean-internal.hpp"
#include "polygon-boolean-repair.hpp"

namespace kovra::boolean_detail {

std::vector<std::vector<PathPoint>> chainRings(std::vector<ResultEdge> edges, std::int32_t vertexCount) {
  separateResultEdges(edges);
  // The edges leaving each vertex, in processing order: slots[first[v]] up to
  // slots[first[v + 1]].
  std::vector<std::uint32_t> first(static_cast<std::size_t>(vertexCount) + 1, 0);
  for (const ResultEdge& edge : edges) ++first[static_cast<std::size_t>(edge.fromVertex) + 1];
  for (std::size_t v = 1; v < first.size(); ++v) first[v] += first[v - 1];
  std::vector<std::uint32_t> slots(edges.size());
  {
    std::vector<std::uint32_t> fill(first.begin(), first.end() - 1);
    for (std::uint32_t e = 0; e < edges.size(); ++e) slots[fill[static_cast<std::size_t>(edges[e].fromVertex)]++] = e;
  }
  // Where each vertex's unused edges begin.
  std::vector<std::uint32_t> cursor(first.begin(), first.end() - 1);
  std::vector<bool> used(edges.size(), false);
  // Two result edges between the same points in opposite directions bound a region of
  // no width (coincident edges that rounding kept apart until late): both go.
  for (std::size_t e = 0; e < edges.size(); ++e) {
    if (used[e]) continue;
    const auto to = static_cast<std::size_t>(edges[e].toVertex);
    for (std::uint32_t j = first[to]; j < first[to + 1]; ++j) {
      const std::uint32_t back = slots[j];
      if (!used[back] && back != e && edges[back].toVertex == edges[e].fromVertex) {
        used[e] = used[back] = true;
        break;
      }
    }
  }
  // The result lies to the left of every directed edge (x right, y up). Where several
  // unused edges leave a vertex, the ring takes the one turning most sharply to the
  // left, the first met turning clockwise from the way back: rings that only touch at
  // a vertex then come out as separate simple rings, so holes and islands meeting at
  // a point nest correctly.
  auto nextFrom = [&](const ResultEdge& arriving, std::int64_t closing) -> std::int64_t {
    const auto v = static_cast<std::size_t>(arriving.toVertex);
    std::uint32_t i = cursor[v];
    while (i < first[v + 1] && used[slots[i]]) ++i;
    cursor[v] = i;
    std::size_t unused = 0;
    for (std::uint32_t j = i; j < first[v + 1]; ++j) unused += used[slots[j]] ? 0 : 1;
    if (unused == 0) return closing;
    if (unused == 1 && closing < 0) return slots[i];
    const PathPoint& p = arriving.to;
    const double back = std::atan2(arriving.from.y - p.y, arriving.from.x - p.x);
    std::int64_t best = -1;
    double bestTurn = 0;
    auto consider = [&](std::int64_t candidate) {
      const ResultEdge& e = edges[static_cast<std::size_t>(candidate)];
      double turn = back - std::atan2(e.to.y - p.y, e.to.x - p.x);
      while (turn <= 0) turn += 2 * M_PI;
      while (turn > 2 * M_PI) turn -= 2 * M_PI;
      if (best < 0 || turn < bestTurn) {
        best = candidate;
        bestTurn = turn;
      }
    };
    if (closing >= 0) consider(closing);
    for (std::uint32_t j = i; j < first[v + 1]; ++j) {
      if (!used[slots[j]]) consider(slots[j]);
    }
    return best;
  };
  std::vector<std::vector<PathPoint>> rings;
  for (std::size_t start = 0; start < edges.size(); ++start) {
    if (used[start]) continue;
    std::vector<PathPoint> ring;
    std::int64_t current = static_cast<std::int64_t>(start);
    const std::int32_t origin = edges[start].fromVertex;
    for (std::size_t steps = 0; current >= 0 && steps < edges.size(); ++steps) {
      const ResultEdge& edge = edges[static_cast<std::size_t>(current)];
      used[static_cast<std::size_t>(current)] = true;
      ring.push_back(edge.from);
      const bool atOrigin = edge.toVertex == origin;
      current = nextFrom(edge, atOrigin ? static_cast<std::int64_t>(start) : -1);
      if (current == static_cast<std::int64_t>(start)) break;
    }
    if (ring.size() >= 3) rings.push_back(std::move(ring));
  }
  return rings;
}

}  // namespace kovra::boolean_detail
