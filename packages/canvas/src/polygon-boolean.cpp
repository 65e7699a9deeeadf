// The sweep-line clipper: events at both ends of every edge are processed left to
// right; a status line keeps the edges crossing the sweep position ordered bottom to
// top; crossing and overlapping edges are divided where they meet, so at the end no
// two processed edges cross. Each edge learns from the edge just below it whether it
// is an inside/outside transition of its own operand and of the other, which decides
// whether it bounds the result.

#include "kovra/canvas/polygon-boolean.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <optional>

#include "polygon-boolean-internal.hpp"
#include "polygon-boolean-orient.hpp"

namespace kovra {

BooleanOp booleanOpFromName(std::string_view name) noexcept {
  if (name == "union") return BooleanOp::union_;
  if (name == "intersection") return BooleanOp::intersection;
  if (name == "exclusion") return BooleanOp::exclusion;
  return BooleanOp::difference;
}

const char* booleanOpName(BooleanOp op) noexcept {
  switch (op) {
    case BooleanOp::union_: return "union";
    case BooleanOp::intersection: return "intersection";
    case BooleanOp::exclusion: return "exclusion";
    case BooleanOp::difference: break;
  }
  return "difference";
}

std::size_t eventBudget(std::size_t initial) noexcept {
  const double squared = static_cast<double>(initial) * static_cast<double>(initial);
  const double budget = std::min(1'000'000.0, std::max(50'000.0, squared));
  return static_cast<std::size_t>(budget);
}

namespace {

using boolean_detail::Box;

struct SweepEvent {
  PathPoint point;
  std::int32_t other = -1;
  std::int32_t contourId = 0;
  std::int32_t source = 0;  // the input edge this piece was cut from
  bool left = false;
  bool subject = false;
  // Inside the subject / the clipping just below the edge.
  bool belowSubject = false;
  bool belowClipping = false;
  // Whether crossing the edge upwards enters or leaves the subject / the clipping: an
  // input edge flips its own operand; coincident edges are merged into one that
  // carries the flips of all of them (two of one operand cancel).
  bool flipSubject = false;
  bool flipClipping = false;
  // Merged into a coincident edge; no longer in the status line.
  bool absorbed = false;
};

bool samePoint(const PathPoint& a, const PathPoint& b) noexcept { return a.x == b.x && a.y == b.y; }

// Lexicographic (x, then y) order of points, the sweep's primary order.
int comparePoints(const PathPoint& a, const PathPoint& b) noexcept {
  if (a.x != b.x) return a.x < b.x ? -1 : 1;
  if (a.y != b.y) return a.y < b.y ? -1 : 1;
  return 0;
}

class Sweep {
  struct Source {
    PathPoint from;
    PathPoint to;
  };

 public:
  explicit Sweep(BooleanOp op) : op_(op) {}

  void addOperand(const MultiPolygon& polygons, bool subject, Box& box) {
    std::size_t edges = 0;
    for (const Polygon& polygon : polygons) {
      for (const Ring& ring : polygon) edges += ring.size() >= 3 ? ring.size() : 0;
    }
    // Room for the divisions that usually follow, so the pools rarely move.
    events_.reserve(events_.size() + 3 * edges);
    sorted_.reserve(sorted_.size() + 2 * edges);
    sources_.reserve(sources_.size() + edges);
    for (const Polygon& polygon : polygons) {
      for (const Ring& ring : polygon) {
        if (ring.size() < 3) continue;
        const std::int32_t contour = ++contours_;
        for (std::size_t i = 0; i < ring.size(); ++i) {
          const PathPoint& a = ring[i];
          const PathPoint& b = ring[i + 1 == ring.size() ? 0 : i + 1];
          if (samePoint(a, b)) continue;
          box.add(a);
          addEdge(a, b, subject, contour);
        }
      }
    }
  }

  // Nothing when the sweep ran past its budget (and `overrun` says how far it got).
  std::optional<std::vector<Ring>> run(const Box& subjectBox, const Box& clippingBox, SweepOverrun* overrun) {
    const std::size_t initial = events_.size();
    const std::size_t budget = eventBudget(initial);
    sortInitialEvents();
    const double rightBound = std::min(subjectBox.maxX, clippingBox.maxX);
    std::vector<std::int32_t> processed;
    processed.reserve(initial + initial / 4);
    status_.reserve(64);
    std::int32_t index;
    while (pop(index)) {
      processed.push_back(index);
      if (processed.size() > budget) {
        if (overrun) *overrun = SweepOverrun{initial / 2, budget};
        return std::nullopt;
      }
      const double x = events_[index].point.x;
      if (op_ == BooleanOp::intersection && x > rightBound) break;
      if (op_ == BooleanOp::difference && x > subjectBox.maxX) break;
      if (events_[index].left) {
        handleLeft(index);
      } else {
        handleRight(index);
      }
    }
    return chainRings(processed);
  }

 private:
  void addEdge(const PathPoint& a, const PathPoint& b, bool subject, std::int32_t contour) {
    const auto ia = static_cast<std::int32_t>(events_.size());
    const std::int32_t ib = ia + 1;
    SweepEvent ea;
    ea.point = a;
    ea.other = ib;
    ea.subject = subject;
    ea.contourId = contour;
    ea.flipSubject = subject;
    ea.flipClipping = !subject;
    ea.source = static_cast<std::int32_t>(sources_.size());
    sources_.push_back(comparePoints(a, b) < 0 ? Source{a, b} : Source{b, a});
    SweepEvent eb = ea;
    eb.point = b;
    eb.other = ia;
    events_.push_back(ea);
    events_.push_back(eb);
    if (comparePoints(a, b) < 0) {
      events_[ia].left = true;
    } else {
      events_[ib].left = true;
    }
    sorted_.push_back(ia);
    sorted_.push_back(ib);
  }

  const PathPoint& farPoint(std::int32_t e) const noexcept { return events_[events_[e].other].point; }

  // Whether p lies below the edge of e (looking from its left end to its right end).
  bool isBelow(std::int32_t e, const PathPoint& p) const noexcept { return orient(e, p) > 0; }

  // Which side of the edge of event e the point lies on, judged against the input edge
  // the piece was cut from (left end to right end). Every piece lies on its input
  // edge's line up to the rounding of its division points; judging all pieces by the
  // input lines keeps every decision of the sweep consistent with every other, and a
  // vertex that lies exactly on an input edge is seen to lie on each of its pieces.
  double orient(std::int32_t e, const PathPoint& p) const noexcept {
    const Source& source = sources_[static_cast<std::size_t>(events_[e].source)];
    return signedArea(source.from, source.to, p);
  }

  bool isVertical(std::int32_t e) const noexcept { return events_[e].point.x == farPoint(e).x; }

  // Whether the piece of event e has an end made by a division (a rounded point).
  bool isCut(std::int32_t e) const noexcept {
    const Source& source = sources_[static_cast<std::size_t>(events_[e].source)];
    const PathPoint& p = events_[e].point;
    const PathPoint& q = farPoint(e);
    return !((samePoint(p, source.from) || samePoint(p, source.to)) && (samePoint(q, source.from) || samePoint(q, source.to)));
  }

  // Whether the pieces of events a and b lie on one line. Pieces cut from collinear
  // input edges count as collinear even when rounded division points put their ends a
  // hair off the line: coincident edges must stay coincident however they are cut.
  bool collinear(std::int32_t a, std::int32_t b) const noexcept {
    if (orient(a, events_[b].point) == 0 && orient(a, farPoint(b)) == 0) return true;
    return sourcesCollinear(a, b);
  }

  // The second half of collinear(): pieces cut from collinear input edges.
  bool sourcesCollinear(std::int32_t a, std::int32_t b) const noexcept {
    if (!isCut(a) && !isCut(b)) return false;
    const Source& sa = sources_[static_cast<std::size_t>(events_[a].source)];
    const Source& sb = sources_[static_cast<std::size_t>(events_[b].source)];
    return signedArea(sa.from, sa.to, sb.from) == 0 && signedArea(sa.from, sa.to, sb.to) == 0;
  }

  // Event order: true when a is processed after b.
  bool eventAfter(std::int32_t a, std::int32_t b) const noexcept {
    const SweepEvent& e1 = events_[a];
    const SweepEvent& e2 = events_[b];
    const int byPoint = comparePoints(e1.point, e2.point);
    if (byPoint != 0) return byPoint > 0;
    if (e1.left != e2.left) return e1.left;
    // Both start at one point: one orientation test decides both collinearity and
    // which edge lies below.
    const double area = orient(a, farPoint(b));
    if (area != 0 && !sourcesCollinear(a, b)) return !(area > 0);
    return !e1.subject && e2.subject;
  }

  // Status-line order of two left events: true when a lies below b.
  bool segmentBelow(std::int32_t a, std::int32_t b) const noexcept {
    if (a == b) return false;
    const SweepEvent& le1 = events_[a];
    const SweepEvent& le2 = events_[b];
    const PathPoint& r2 = farPoint(b);
    // The two orientation tests of the collinearity check answer the common cases too.
    const double toLeft = orient(a, le2.point);
    const double toRight = orient(a, r2);
    if ((toLeft != 0 || toRight != 0) && !sourcesCollinear(a, b)) {
      if (samePoint(le1.point, le2.point)) return toRight > 0;
      if (le1.point.x == le2.point.x) return le1.point.y < le2.point.y;
      if (eventAfter(a, b)) return !isBelow(b, le1.point);
      return toLeft > 0;
    }
    if (le1.subject != le2.subject) return le1.subject;
    if (samePoint(le1.point, le2.point)) {
      // Coincident edges of one operand: a strict order keeps the status line's
      // binary searches well defined.
      if (le1.contourId != le2.contourId) return le1.contourId < le2.contourId;
      return a < b;
    }
    return !eventAfter(a, b);
  }

  struct HeapOrder {
    const Sweep* sweep;
    bool operator()(std::int32_t a, std::int32_t b) const noexcept { return sweep->eventAfter(a, b); }
  };
  HeapOrder heapOrder() const noexcept { return HeapOrder{this}; }

  // Sorting on copied coordinates first keeps the comparisons out of the event pool;
  // only events at one point need the full event order.
  void sortInitialEvents() {
    struct Key {
      double x, y;
      std::int32_t event;
    };
    std::vector<Key> keys(sorted_.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
      const PathPoint& p = events_[static_cast<std::size_t>(sorted_[i])].point;
      keys[i] = {p.x, p.y, sorted_[i]};
    }
    std::sort(keys.begin(), keys.end(), [this](const Key& a, const Key& b) {
      if (a.x != b.x) return a.x < b.x;
      if (a.y != b.y) return a.y < b.y;
      return eventAfter(b.event, a.event);
    });
    for (std::size_t i = 0; i < keys.size(); ++i) sorted_[i] = keys[i].event;
  }

  bool pop(std::int32_t& out) {
    const bool haveSorted = cursor_ < sorted_.size();
    if (!heap_.empty() && (!haveSorted || eventAfter(sorted_[cursor_], heap_.front()))) {
      std::pop_heap(heap_.begin(), heap_.end(), heapOrder());
      out = heap_.back();
      heap_.pop_back();
      return true;
    }
    if (!haveSorted) return false;
    out = sorted_[cursor_++];
    return true;
  }

  void push(std::int32_t e) {
    heap_.push_back(e);
    std::push_heap(heap_.begin(), heap_.end(), heapOrder());
  }

  void divideSegment(std::int32_t se, const PathPoint& p) {
    const std::int32_t oldRight = events_[se].other;
    if (samePoint(events_[se].point, p) || samePoint(events_[oldRight].point, p)) return;
    const auto r = static_cast<std::int32_t>(events_.size());
    const std::int32_t l = r + 1;
    SweepEvent right;
    right.point = p;
    right.other = se;
    right.subject = events_[se].subject;
    right.contourId = events_[se].contourId;
    right.source = events_[se].source;
    right.flipSubject = events_[se].flipSubject;
    right.flipClipping = events_[se].flipClipping;
    SweepEvent leftEvent = right;
    leftEvent.left = true;
    leftEvent.other = oldRight;
    events_.push_back(right);
    events_.push_back(leftEvent);
    if (eventAfter(l, oldRight)) {
      events_[oldRight].left = true;
      events_[l].left = false;
    }
    events_[oldRight].other = l;
    events_[se].other = r;
    push(l);
    push(r);
  }

  // Where the two edges meet: 0 points, 1 point or, for collinear overlapping edges,
  // the 2 ends of the overlap. Points that are ends of an edge are returned exactly.
  int intersect(std::int32_t e1, std::int32_t e2, PathPoint out[2]) const {
    const PathPoint& a1 = events_[e1].point;
    const PathPoint& a2 = farPoint(e1);
    const PathPoint& b1 = events_[e2].point;
    const PathPoint& b2 = farPoint(e2);
    if (collinear(e1, e2)) {
      // Collinear: left ends precede right ends in point order, so the overlap runs
      // from the later left end to the earlier right end.
      const PathPoint& from = comparePoints(a1, b1) >= 0 ? a1 : b1;
      const PathPoint& to = comparePoints(a2, b2) <= 0 ? a2 : b2;
      const int order = comparePoints(from, to);
      if (order > 0) return 0;
      out[0] = from;
      if (order == 0) return 1;
      out[1] = to;
      return 2;
    }
    const double o1 = orient(e1, b1);
    const double o2 = orient(e1, b2);
    if ((o1 > 0 && o2 > 0) || (o1 < 0 && o2 < 0)) return 0;
    const double o3 = orient(e2, a1);
    const double o4 = orient(e2, a2);
    if ((o3 > 0 && o4 > 0) || (o3 < 0 && o4 < 0)) return 0;
    if (o1 == 0) { out[0] = b1; return 1; }
    if (o2 == 0) { out[0] = b2; return 1; }
    if (o3 == 0) { out[0] = a1; return 1; }
    if (o4 == 0) { out[0] = a2; return 1; }
    // The point comes from the input edges, not the pieces: every piece of one input
    // edge crosses another edge at the same point, however it was cut before.
    const Source& sa = sources_[static_cast<std::size_t>(events_[e1].source)];
    const Source& sb = sources_[static_cast<std::size_t>(events_[e2].source)];
    PathPoint p = crossing(sa.from, sa.to, sb.from, sb.to);
    // Input edges that are parallel can still have pieces that cross after rounding.
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) p = crossing(a1, a2, b1, b2);
    // The crossing lies in both pieces' boxes; rounding must not move it out of them,
    // or the divided pieces would change their left/right order.
    p.x = std::clamp(p.x, std::max(std::min(a1.x, a2.x), std::min(b1.x, b2.x)),
                     std::min(std::max(a1.x, a2.x), std::max(b1.x, b2.x)));
    p.y = std::clamp(p.y, std::max(std::min(a1.y, a2.y), std::min(b1.y, b2.y)),
                     std::min(std::max(a1.y, a2.y), std::max(b1.y, b2.y)));
    out[0] = snapToEnd(p, {&a1, &a2, &b1, &b2});
    return 1;
  }

  // A computed crossing within a few thousand units in the last place of an end of
  // either piece is that end. Three edges through one point are divided pairwise, and
  // each pair rounds the common point differently; without this the one vertex would
  // become a cluster of points a hair apart, joined by edges that cross each other.
  static PathPoint snapToEnd(const PathPoint& p, std::initializer_list<const PathPoint*> ends) noexcept {
    const double reach = 1e-12 * std::max({1.0, std::fabs(p.x), std::fabs(p.y)});
    for (const PathPoint* end : ends) {
      if (std::fabs(end->x - p.x) <= reach && std::fabs(end->y - p.y) <= reach) return *end;
    }
    return p;
  }

  // The crossing point of two edges that cross properly, the same whichever edge is
  // named first: coincident copies of an edge are divided at identical points.
  static PathPoint crossing(const PathPoint& p1, const PathPoint& p2, const PathPoint& q1, const PathPoint& q2) {
    const int order = comparePoints(p1, q1);
    const bool swap = order > 0 || (order == 0 && comparePoints(p2, q2) > 0);
    const PathPoint& a1 = swap ? q1 : p1;
    const PathPoint& a2 = swap ? q2 : p2;
    const PathPoint& b1 = swap ? p1 : q1;
    const PathPoint& b2 = swap ? p2 : q2;
    const double vax = a2.x - a1.x, vay = a2.y - a1.y;
    const double vbx = b2.x - b1.x, vby = b2.y - b1.y;
    const double ex = b1.x - a1.x, ey = b1.y - a1.y;
    const double kross = vax * vby - vay * vbx;
    double s = (ex * vby - ey * vbx) / kross;
    s = std::clamp(s, 0.0, 1.0);
    return PathPoint{a1.x + s * vax, a1.y + s * vay};
  }

  // Divides the two edges where they meet; returns 2 when they now coincide from the
  // same left end, so the fields of their bundle must be computed again.
  int possibleIntersection(std::int32_t se1, std::int32_t se2) {
    PathPoint meet[2];
    const int count = intersect(se1, se2, meet);
    if (count == 0) return 0;
    if (count == 1) {
      divideSegment(se1, meet[0]);
      divideSegment(se2, meet[0]);
      return 1;
    }
    const bool leftCoincide = samePoint(events_[se1].point, events_[se2].point);
    const std::int32_t right1 = events_[se1].other;
    const std::int32_t right2 = events_[se2].other;
    const bool rightCoincide = samePoint(events_[right1].point, events_[right2].point);
    if (leftCoincide) {
      if (!rightCoincide) {
        // The longer edge is divided at the shorter one's right end.
        const bool firstLonger = eventAfter(right1, right2);
        divideSegment(firstLonger ? se1 : se2, events_[firstLonger ? right2 : right1].point);
      }
      absorb(se1, se2);
      return 2;
    }
    const std::int32_t first = eventAfter(se1, se2) ? se2 : se1;
    const std::int32_t second = first == se1 ? se2 : se1;
    if (rightCoincide) {
      divideSegment(first, events_[second].point);
      return 3;
    }
    const std::int32_t firstRight = eventAfter(right1, right2) ? right2 : right1;
    const std::int32_t lastRight = firstRight == right1 ? right2 : right1;
    if (events_[lastRight].other == first) {
      // first contains second: divide it at both ends of second. After the first
      // division the piece ending at lastRight starts at second's left end.
      divideSegment(first, events_[second].point);
      divideSegment(events_[lastRight].other, events_[firstRight].point);
      return 3;
    }
    divideSegment(first, events_[second].point);
    divideSegment(second, events_[firstRight].point);
    return 3;
  }

  // Whether a region inside (or not) the subject and the clipping is in the result.
  bool regionInResult(bool inSubject, bool inClipping) const noexcept {
    switch (op_) {
      case BooleanOp::intersection: return inSubject && inClipping;
      case BooleanOp::union_: return inSubject || inClipping;
      case BooleanOp::exclusion: return inSubject != inClipping;
      default: return inSubject && !inClipping;
    }
  }

  // +1 when the region above the edge is in the result and the one below is not, -1 for
  // the reverse, 0 when the edge bounds nothing.
  std::int8_t resultTransition(const SweepEvent& e) const noexcept {
    const bool below = regionInResult(e.belowSubject, e.belowClipping);
    const bool above = regionInResult(e.belowSubject != e.flipSubject, e.belowClipping != e.flipClipping);
    return above == below ? 0 : above ? 1 : -1;
  }

  // The region below an edge is the region above the edge just below it. A vertical
  // edge below hides its flip of an operand from edges of the other operand: it has no
  // extent to the right of the sweep, where the region below the new edge lies.
  void computeFields(std::int32_t index, std::int32_t below) {
    SweepEvent& e = events_[index];
    if (below < 0) {
      e.belowSubject = false;
      e.belowClipping = false;
      return;
    }
    const SweepEvent& b = events_[below];
    const bool vertical = isVertical(below);
    e.belowSubject = b.belowSubject != (b.flipSubject && (!vertical || e.subject));
    e.belowClipping = b.belowClipping != (b.flipClipping && (!vertical || !e.subject));
  }

  std::int32_t statusAt(std::ptrdiff_t i) const noexcept {
    return i >= 0 && i < static_cast<std::ptrdiff_t>(status_.size()) ? status_[static_cast<std::size_t>(i)] : -1;
  }

  void handleLeft(std::int32_t event) {
    const auto it = std::lower_bound(status_.begin(), status_.end(), event,
                                     [this](std::int32_t a, std::int32_t b) { return segmentBelow(a, b); });
    const std::ptrdiff_t pos = it - status_.begin();
    status_.insert(it, event);
    const std::int32_t below = statusAt(pos - 1);
    const std::int32_t above = statusAt(pos + 1);
    refreshRun(pos);
    // A merge removes the upper of the two edges from the status line.
    if (above >= 0 && possibleIntersection(event, above) == 2) refreshRun(pos);
    if (below >= 0 && possibleIntersection(below, event) == 2) refreshRun(pos - 1);
    testMergedNeighbours();
  }

  // Merges `gone` (just above `keep` in the status line, now with the same two ends)
  // into `keep`.
  void absorb(std::int32_t keep, std::int32_t gone) {
    events_[keep].flipSubject = events_[keep].flipSubject != events_[gone].flipSubject;
    events_[keep].flipClipping = events_[keep].flipClipping != events_[gone].flipClipping;
    events_[gone].absorbed = true;
    const auto it = std::find(status_.begin(), status_.end(), gone);
    if (it != status_.end()) status_.erase(it);
    merged_.push_back(keep);
  }

  // A merge makes the edge that was above the absorbed one a neighbour of the kept
  // edge: they must be tested like any new pair of neighbours.
  void testMergedNeighbours() {
    while (!merged_.empty()) {
      const std::int32_t keep = merged_.back();
      merged_.pop_back();
      const auto it = std::find(status_.begin(), status_.end(), keep);
      if (it == status_.end()) continue;
      const std::ptrdiff_t pos = it - status_.begin();
      const std::int32_t above = statusAt(pos + 1);
      if (above >= 0 && possibleIntersection(keep, above) == 2) refreshRun(pos);
    }
  }

  // Computes the fields of the run of edges that start where the edge at status
  // position pos starts again, bottom to top, from the edge below the run. They were
  // all inserted at this sweep point, and rounding in earlier divisions can make the
  // status order of such edges differ from the order they were inserted in.
  void refreshRun(std::ptrdiff_t pos) {
    const PathPoint start = events_[statusAt(pos)].point;
    auto startsHere = [&](std::ptrdiff_t i) { return statusAt(i) >= 0 && samePoint(events_[statusAt(i)].point, start); };
    std::ptrdiff_t low = pos;
    std::ptrdiff_t high = pos;
    while (startsHere(low - 1)) --low;
    while (startsHere(high + 1)) ++high;
    for (std::ptrdiff_t i = low; i <= high; ++i) {
      computeFields(statusAt(i), statusAt(i - 1));
    }
  }

  void handleRight(std::int32_t event) {
    const std::int32_t leftEvent = events_[event].other;
    if (events_[leftEvent].absorbed) return;
    auto it = std::lower_bound(status_.begin(), status_.end(), leftEvent,
                               [this](std::int32_t a, std::int32_t b) { return segmentBelow(a, b); });
    if (it == status_.end() || *it != leftEvent) {
      it = std::find(status_.begin(), status_.end(), leftEvent);
      if (it == status_.end()) return;
    }
    const std::ptrdiff_t pos = it - status_.begin();
    const std::int32_t below = statusAt(pos - 1);
    const std::int32_t above = statusAt(pos + 1);
    status_.erase(it);
    if (below >= 0 && above >= 0 && possibleIntersection(below, above) == 2) refreshRun(pos - 1);
    testMergedNeighbours();
  }

  struct Edge {
    PathPoint from;
    PathPoint to;
  };

  std::vector<Ring> chainRings(const std::vector<std::int32_t>& processed) const {
    std::vector<Edge> edges;
    for (std::int32_t index : processed) {
      const SweepEvent& e = events_[index];
      if (!e.left || e.absorbed) continue;
      const PathPoint& far = farPoint(index);
      if (samePoint(e.point, far)) continue;
      const std::int8_t transition = resultTransition(e);
      if (transition != 0) edges.push_back(transition > 0 ? Edge{e.point, far} : Edge{far, e.point});
    }
    // Edges indexed by their start point; ties keep processing order.
    std::vector<std::uint32_t> byStart(edges.size());
    for (std::uint32_t i = 0; i < byStart.size(); ++i) byStart[i] = i;
    std::stable_sort(byStart.begin(), byStart.end(), [&](std::uint32_t a, std::uint32_t b) {
      return comparePoints(edges[a].from, edges[b].from) < 0;
    });
    std::vector<std::uint32_t> groupCursor(byStart.size());
    for (std::uint32_t i = 0; i < groupCursor.size(); ++i) groupCursor[i] = i;
    std::vector<bool> used(edges.size(), false);
    auto groupOf = [&](const PathPoint& p) -> std::size_t {
      return static_cast<std::size_t>(
          std::lower_bound(byStart.begin(), byStart.end(), p,
                           [&](std::uint32_t e, const PathPoint& q) { return comparePoints(edges[e].from, q) < 0; }) -
          byStart.begin());
    };
    // Two result edges between the same points in opposite directions bound a region of
    // no width (coincident edges that rounding kept apart until late): both go.
    for (std::size_t e = 0; e < edges.size(); ++e) {
      if (used[e]) continue;
      for (std::size_t j = groupOf(edges[e].to); j < byStart.size() && samePoint(edges[byStart[j]].from, edges[e].to);
           ++j) {
        const std::uint32_t back = byStart[j];
        if (!used[back] && back != e && samePoint(edges[back].to, edges[e].from)) {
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
    auto nextFrom = [&](const PathPoint& from, const PathPoint& p, std::int64_t closing) -> std::int64_t {
      const std::size_t slot = groupOf(p);
      if (slot == byStart.size() || !samePoint(edges[byStart[slot]].from, p)) return closing;
      // The group's first slot remembers where its unused edges begin.
      std::uint32_t& group = groupCursor[slot];
      std::size_t i = group;
      while (i < byStart.size() && samePoint(edges[byStart[i]].from, p) && used[byStart[i]]) ++i;
      group = static_cast<std::uint32_t>(i);
      std::int64_t best = closing;
      double bestTurn = 0;
      double back = 0;
      auto consider = [&](std::int64_t candidate) {
        const Edge& e = edges[static_cast<std::size_t>(candidate)];
        double turn = back - std::atan2(e.to.y - p.y, e.to.x - p.x);
        while (turn <= 0) turn += 2 * M_PI;
        while (turn > 2 * M_PI) turn -= 2 * M_PI;
        if (best < 0 || turn < bestTurn) {
          best = candidate;
          bestTurn = turn;
        }
      };
      std::size_t unused = 0;
      for (std::size_t j = i; j < byStart.size() && samePoint(edges[byStart[j]].from, p); ++j) {
        if (!used[byStart[j]]) ++unused;
      }
      if (unused == 0) return closing;
      if (unused == 1 && closing < 0) return byStart[i];
      back = std::atan2(from.y - p.y, from.x - p.x);
      if (closing >= 0) consider(closing);
      for (std::size_t j = i; j < byStart.size() && samePoint(edges[byStart[j]].from, p); ++j) {
        if (!used[byStart[j]]) consider(byStart[j]);
      }
      return best;
    };
    std::vector<Ring> rings;
    for (std::size_t start = 0; start < edges.size(); ++start) {
      if (used[start]) continue;
      Ring ring;
      std::int64_t current = static_cast<std::int64_t>(start);
      const PathPoint origin = edges[start].from;
      for (std::size_t steps = 0; current >= 0 && steps < edges.size(); ++steps) {
        const Edge& edge = edges[static_cast<std::size_t>(current)];
        used[static_cast<std::size_t>(current)] = true;
        ring.push_back(edge.from);
        const bool atOrigin = samePoint(edge.to, origin);
        current = nextFrom(edge.from, edge.to, atOrigin ? static_cast<std::int64_t>(start) : -1);
        if (current == static_cast<std::int64_t>(start)) break;
      }
      if (ring.size() >= 3) rings.push_back(std::move(ring));
    }
    return rings;
  }

  BooleanOp op_;
  std::vector<SweepEvent> events_;
  std::vector<Source> sources_;
  std::vector<std::int32_t> sorted_;
  std::size_t cursor_ = 0;
  std::vector<std::int32_t> heap_;
  std::vector<std::int32_t> status_;
  std::vector<std::int32_t> merged_;
  std::int32_t contours_ = 0;
};

bool separated(const Box& a, const Box& b) noexcept {
  return a.maxX < b.minX || b.maxX < a.minX || a.maxY < b.minY || b.maxY < a.minY;
}

MultiPolygon concatenate(const MultiPolygon& a, const MultiPolygon& b) {
  MultiPolygon out = a;
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

}  // namespace

std::optional<MultiPolygon> polygonBooleanWithinBudget(const MultiPolygon& subject, const MultiPolygon& clipping,
                                                       BooleanOp op, SweepOverrun* overrun) {
  // Exclusion is the region of union(difference(A, B), difference(B, A)), swept at once:
  // three sweeps would each round the crossings of shared edges in their own way, and
  // the last would have to unite near-identical points.
  if (subject.empty() || clipping.empty()) {
    if (op == BooleanOp::intersection) return MultiPolygon{};
    if (op != BooleanOp::difference && subject.empty()) return clipping;
    return subject;
  }
  Sweep sweep(op);
  Box subjectBox;
  Box clippingBox;
  sweep.addOperand(subject, true, subjectBox);
  sweep.addOperand(clipping, false, clippingBox);
  if (subjectBox.empty() || clippingBox.empty()) {
    // An operand whose rings have no usable edge counts as empty.
    if (op == BooleanOp::intersection) return MultiPolygon{};
    if (op != BooleanOp::difference && subjectBox.empty()) return clipping;
    return subject;
  }
  if (separated(subjectBox, clippingBox)) {
    if (op == BooleanOp::intersection) return MultiPolygon{};
    if (op == BooleanOp::difference) return subject;
    return concatenate(subject, clipping);
  }
  std::optional<std::vector<Ring>> rings = sweep.run(subjectBox, clippingBox, overrun);
  if (!rings) return std::nullopt;
  return boolean_detail::nestOrientedRings(std::move(*rings));
}

double ringArea(const Ring& ring) noexcept {
  double sum = 0;
  const std::size_t n = ring.size();
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    sum += ring[j].x * ring[i].y - ring[i].x * ring[j].y;
  }
  return sum / 2;
}

double polygonArea(const MultiPolygon& polygons) noexcept {
  double total = 0;
  for (const Polygon& polygon : polygons) {
    for (std::size_t i = 0; i < polygon.size(); ++i) {
      const double area = std::fabs(ringArea(polygon[i]));
      total += i == 0 ? area : -area;
    }
  }
  return total;
}

std::vector<Ring> flattenMultiPolygon(const MultiPolygon& polygons) {
  std::vector<Ring> rings;
  for (const Polygon& polygon : polygons) rings.insert(rings.end(), polygon.begin(), polygon.end());
  return rings;
}

}  // namespace kovra
