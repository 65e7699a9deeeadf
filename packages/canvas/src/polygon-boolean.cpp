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
#include <limits>
#include <optional>

#include "polygon-boolean-exact.hpp"
#include "polygon-boolean-internal.hpp"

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
using boolean_detail::ExactPoints;

struct SweepEvent {
  // Rounded to doubles for a crossing, whose exact value is number `exact` of the
  // sweep's ExactPoints (−1 for an input vertex).
  PathPoint point;
  std::int32_t exact = -1;
  std::int32_t other = -1;
  std::int32_t contourId = 0;
  // The input edge this piece was cut from, as its left event: the two events made for
  // an input edge keep its ends, at indices source and source ^ 1.
  std::int32_t source = 0;
  bool left : 1 = false;
  bool subject : 1 = false;
  // Inside the subject / the clipping just below the edge.
  bool belowSubject : 1 = false;
  bool belowClipping : 1 = false;
  // Whether crossing the edge upwards enters or leaves the subject / the clipping: an
  // input edge flips its own operand; coincident edges are merged into one that
  // carries the flips of all of them (two of one operand cancel).
  bool flipSubject : 1 = false;
  bool flipClipping : 1 = false;
  // Merged into a coincident edge; no longer in the status line.
  bool absorbed : 1 = false;
  // Made by dividing an edge: its point may be a rounded crossing.
  bool divided : 1 = false;
};

// A point where an edge is divided: an existing event's point or a new crossing.
struct Spot {
  PathPoint point;
  std::int32_t exact = -1;
};

bool samePlainPoint(const PathPoint& a, const PathPoint& b) noexcept { return a.x == b.x && a.y == b.y; }

struct OrderedKey {
  std::uint32_t key;
  std::int32_t event;
};

// Stable least-significant-digit radix sort by key, a byte at a time; bytes that are the
// same in every key are skipped.
void radixSort(std::vector<OrderedKey>& keys) {
  constexpr int DIGITS = 4;
  std::uint32_t counts[DIGITS][256] = {};
  for (const OrderedKey& k : keys) {
    for (int d = 0; d < DIGITS; ++d) ++counts[d][(k.key >> (8 * d)) & 0xff];
  }
  std::vector<OrderedKey> scratch(keys.size());
  for (int d = 0; d < DIGITS; ++d) {
    std::uint32_t* count = counts[d];
    if (keys.empty() || count[(keys[0].key >> (8 * d)) & 0xff] == keys.size()) continue;
    std::uint32_t offset = 0;
    for (int b = 0; b < 256; ++b) {
      const std::uint32_t c = count[b];
      count[b] = offset;
      offset += c;
    }
    for (const OrderedKey& k : keys) scratch[count[(k.key >> (8 * d)) & 0xff]++] = k;
    keys.swap(scratch);
  }
}

class Sweep {
 public:
  explicit Sweep(BooleanOp op) : op_(op) {}

  void addOperand(const MultiPolygon& polygons, bool subject, Box& box) {
    std::size_t edges = 0;
    for (const Polygon& polygon : polygons) {
      for (const Ring& ring : polygon) edges += ring.size() >= 3 ? ring.size() : 0;
    }
    // Room for a few divisions, so the pool rarely moves.
    events_.reserve(events_.size() + 2 * edges + edges / 8 + 16);
    sorted_.reserve(sorted_.size() + 2 * edges);
    for (const Polygon& polygon : polygons) {
      for (const Ring& ring : polygon) {
        if (ring.size() < 3) continue;
        const std::int32_t contour = ++contours_;
        for (std::size_t i = 0; i < ring.size(); ++i) {
          const PathPoint& a = ring[i];
          const PathPoint& b = ring[i + 1 == ring.size() ? 0 : i + 1];
          if (samePlainPoint(a, b)) continue;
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
    Box all = subjectBox;
    all.add(clippingBox);
    sortInitialEvents(all);
    // A rounded x beyond a bound (an input coordinate) means the exact x is beyond it.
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
    std::int32_t vertexCount = 0;
    std::vector<boolean_detail::ResultEdge> edges = resultEdges(processed, vertexCount);
    return boolean_detail::chainRings(std::move(edges), vertexCount);
  }

 private:
  void addEdge(const PathPoint& a, const PathPoint& b, bool subject, std::int32_t contour) {
    const auto ia = static_cast<std::int32_t>(events_.size());
    const std::int32_t ib = ia + 1;
    const bool aFirst = a.x < b.x || (a.x == b.x && a.y < b.y);
    SweepEvent ea;
    ea.point = a;
    ea.other = ib;
    ea.subject = subject;
    ea.contourId = contour;
    ea.flipSubject = subject;
    ea.flipClipping = !subject;
    ea.source = aFirst ? ia : ib;
    SweepEvent eb = ea;
    eb.point = b;
    eb.other = ia;
    ea.left = aFirst;
    eb.left = !aFirst;
    events_.push_back(ea);
    events_.push_back(eb);
    sorted_.push_back(ia);
    sorted_.push_back(ib);
  }

  Spot spotOf(std::int32_t e) const noexcept { return {events_[e].point, events_[e].exact}; }

  // Lexicographic (x, then y) order of exact points, the sweep's primary order.
  int comparePoints(const Spot& a, const Spot& b) const noexcept {
    const int x = exact_.compare(a.point, a.exact, b.point, b.exact, 0);
    return x != 0 ? x : exact_.compare(a.point, a.exact, b.point, b.exact, 1);
  }
  int comparePoints(std::int32_t a, std::int32_t b) const noexcept { return comparePoints(spotOf(a), spotOf(b)); }
  bool samePoint(std::int32_t a, std::int32_t b) const noexcept { return comparePoints(a, b) == 0; }
  bool sameX(std::int32_t a, std::int32_t b) const noexcept {
    return exact_.compare(events_[a].point, events_[a].exact, events_[b].point, events_[b].exact, 0) == 0;
  }

  // Which side of the edge of event e (looking from its left end to its right end) the
  // point of event q lies on: 1 below, −1 above, 0 on its line. Judged against the
  // input edge the piece was cut from, on whose line every piece lies exactly.
  int orient(std::int32_t e, std::int32_t q) const noexcept {
    const std::int32_t line = events_[e].source;
    return exact_.orient(events_[line].point, events_[line ^ 1].point, events_[q].point, events_[q].exact, line);
  }

  bool isVertical(std::int32_t e) const noexcept { return sameX(e, events_[e].other); }

  // Event order: true when a is processed after b.
  bool eventAfter(std::int32_t a, std::int32_t b) const noexcept {
    const SweepEvent& e1 = events_[a];
    const SweepEvent& e2 = events_[b];
    const int byPoint = comparePoints(a, b);
    if (byPoint != 0) return byPoint > 0;
    if (e1.left != e2.left) return e1.left;
    // Both at one point: one orientation test decides both collinearity and which edge
    // lies below.
    const int area = orient(a, e2.other);
    if (area != 0) return area < 0;
    return !e1.subject && e2.subject;
  }

  // Status-line order of two left events: true when a lies below b.
  bool segmentBelow(std::int32_t a, std::int32_t b) const noexcept {
    if (a == b) return false;
    const SweepEvent& le1 = events_[a];
    const SweepEvent& le2 = events_[b];
    // The two orientation tests of the collinearity check answer the common cases too.
    const int toLeft = orient(a, b);
    const int toRight = orient(a, le2.other);
    if (toLeft != 0 || toRight != 0) {
      if (samePoint(a, b)) return toRight > 0;
      if (sameX(a, b)) return exact_.compare(le1.point, le1.exact, le2.point, le2.exact, 1) < 0;
      if (eventAfter(a, b)) return orient(b, a) <= 0;
      return toLeft > 0;
    }
    if (le1.subject != le2.subject) return le1.subject;
    if (samePoint(a, b)) {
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

  // The initial events (all at input vertices) by x with a radix sort of 32-bit keys
  // that grow with x (a comparison sort cost a fifth of a whole union of two
  // 1,000-point rings, mostly in mispredicted branches); the runs of equal keys, at
  // least the two events of every vertex, are then put in event order.
  void sortInitialEvents(const Box& box) {
    auto before = [this](std::int32_t a, std::int32_t b) {
      const PathPoint& pa = events_[static_cast<std::size_t>(a)].point;
      const PathPoint& pb = events_[static_cast<std::size_t>(b)].point;
      if (pa.x != pb.x) return pa.x < pb.x;
      if (pa.y != pb.y) return pa.y < pb.y;
      return eventAfter(b, a);
    };
    const double extent = box.maxX - box.minX;
    const double scale = 4294967295.0 / extent;
    if (!(extent > 0) || !std::isfinite(scale)) {
      std::sort(sorted_.begin(), sorted_.end(), before);
      return;
    }
    std::vector<OrderedKey> keys(sorted_.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
      // Rounding keeps each step monotonic, so the key never decreases as x grows.
      const double x = events_[static_cast<std::size_t>(sorted_[i])].point.x;
      const double key = std::clamp((x - box.minX) * scale, 0.0, 4294967295.0);
      keys[i] = {static_cast<std::uint32_t>(key), sorted_[i]};
    }
    radixSort(keys);
    for (std::size_t i = 0; i < keys.size(); ++i) sorted_[i] = keys[i].event;
    for (std::size_t begin = 0; begin < keys.size();) {
      std::size_t end = begin + 1;
      while (end < keys.size() && keys[end].key == keys[begin].key) ++end;
      if (end - begin > 16) {
        std::sort(sorted_.begin() + static_cast<std::ptrdiff_t>(begin), sorted_.begin() + static_cast<std::ptrdiff_t>(end),
                  before);
      } else {
        for (std::size_t i = begin + 1; i < end; ++i) {
          const std::int32_t e = sorted_[i];
          std::size_t j = i;
          for (; j > begin && before(e, sorted_[j - 1]); --j) sorted_[j] = sorted_[j - 1];
          sorted_[j] = e;
        }
      }
      begin = end;
    }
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

  void divideSegment(std::int32_t se, const Spot& p) {
    const std::int32_t oldRight = events_[se].other;
    if (comparePoints(spotOf(se), p) == 0 || comparePoints(spotOf(oldRight), p) == 0) return;
    const auto r = static_cast<std::int32_t>(events_.size());
    const std::int32_t l = r + 1;
    SweepEvent right;
    right.point = p.point;
    right.exact = p.exact;
    right.other = se;
    right.subject = events_[se].subject;
    right.contourId = events_[se].contourId;
    right.source = events_[se].source;
    right.flipSubject = events_[se].flipSubject;
    right.flipClipping = events_[se].flipClipping;
    right.divided = true;
    SweepEvent leftEvent = right;
    leftEvent.left = true;
    leftEvent.other = oldRight;
    events_.push_back(right);
    events_.push_back(leftEvent);
    // With exact points a division point lies strictly between the piece's ends, so
    // the new left event precedes the old right one; kept as a guard.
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
  // the 2 ends of the overlap.
  int intersect(std::int32_t e1, std::int32_t e2, Spot out[2]) {
    const std::int32_t a2 = events_[e1].other;
    const std::int32_t b2 = events_[e2].other;
    // Pieces of one input edge follow each other along it and share at most an end.
    if (events_[e1].source == events_[e2].source) return 0;
    // Pieces whose boxes are apart on y cannot meet (on x they overlap, being neighbours
    // at the sweep position); most neighbours are rejected here. Rounded values that
    // differ order the exact ones the same way.
    const PathPoint& p1 = events_[e1].point;
    const PathPoint& p2 = events_[a2].point;
    const PathPoint& q1 = events_[e2].point;
    const PathPoint& q2 = events_[b2].point;
    if (std::max(p1.y, p2.y) < std::min(q1.y, q2.y) || std::max(q1.y, q2.y) < std::min(p1.y, p2.y)) return 0;
    const int o1 = orient(e1, e2);
    const int o2 = orient(e1, b2);
    if (o1 == 0 && o2 == 0) {
      // Collinear: left ends precede right ends in point order, so the overlap runs
      // from the later left end to the earlier right end.
      const std::int32_t from = comparePoints(e1, e2) >= 0 ? e1 : e2;
      const std::int32_t to = comparePoints(a2, b2) <= 0 ? a2 : b2;
      const int order = comparePoints(from, to);
      if (order > 0) return 0;
      out[0] = spotOf(from);
      if (order == 0) return 1;
      out[1] = spotOf(to);
      return 2;
    }
    if (o1 == o2) return 0;
    const int o3 = orient(e2, e1);
    const int o4 = orient(e2, a2);
    if (o3 == o4 && o3 != 0) return 0;
    if (o1 == 0) { out[0] = spotOf(e2); return 1; }
    if (o2 == 0) { out[0] = spotOf(b2); return 1; }
    if (o3 == 0) { out[0] = spotOf(e1); return 1; }
    if (o4 == 0) { out[0] = spotOf(a2); return 1; }
    // A proper crossing of the pieces, which lie on their input edges: the crossing of
    // those, the same exact point for every piece of them.
    const std::int32_t sa = events_[e1].source;
    const std::int32_t sb = events_[e2].source;
    const std::optional<boolean_detail::ExactCrossing> crossing =
        exact_.addCrossing(events_[sa].point, events_[sa ^ 1].point, events_[sb].point, events_[sb ^ 1].point, sa, sb);
    if (!crossing) return 0;
    out[0] = Spot{crossing->rounded, crossing->id};
    return 1;
  }

  // Divides the two edges where they meet; returns 2 when they now coincide from the
  // same left end, so the fields of their bundle must be computed again.
  int possibleIntersection(std::int32_t se1, std::int32_t se2) {
    Spot meet[2];
    const int count = intersect(se1, se2, meet);
    if (count == 0) return 0;
    if (count == 1) {
      divideSegment(se1, meet[0]);
      divideSegment(se2, meet[0]);
      return 1;
    }
    const bool leftCoincide = samePoint(se1, se2);
    const std::int32_t right1 = events_[se1].other;
    const std::int32_t right2 = events_[se2].other;
    const bool rightCoincide = samePoint(right1, right2);
    if (leftCoincide) {
      if (!rightCoincide) {
        // The longer edge is divided at the shorter one's right end.
        const bool firstLonger = eventAfter(right1, right2);
        divideSegment(firstLonger ? se1 : se2, spotOf(firstLonger ? right2 : right1));
      }
      absorb(se1, se2);
      return 2;
    }
    const std::int32_t first = eventAfter(se1, se2) ? se2 : se1;
    const std::int32_t second = first == se1 ? se2 : se1;
    if (rightCoincide) {
      divideSegment(first, spotOf(second));
      return 3;
    }
    const std::int32_t firstRight = eventAfter(right1, right2) ? right2 : right1;
    const std::int32_t lastRight = firstRight == right1 ? right2 : right1;
    if (events_[lastRight].other == first) {
      // first contains second: divide it at both ends of second. After the first
      // division the piece ending at lastRight starts at second's left end.
      divideSegment(first, spotOf(second));
      divideSegment(events_[lastRight].other, spotOf(firstRight));
      return 3;
    }
    divideSegment(first, spotOf(second));
    divideSegment(second, spotOf(firstRight));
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
  // all inserted at this sweep point, and a merge or division among them can change
  // which edge lies just below another after their fields were first computed.
  void refreshRun(std::ptrdiff_t pos) {
    const std::int32_t start = statusAt(pos);
    auto startsHere = [&](std::ptrdiff_t i) { return statusAt(i) >= 0 && samePoint(statusAt(i), start); };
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
    // A short status line is searched directly: cheaper than the comparisons of a
    // binary search.
    auto it = status_.size() <= 16 ? std::find(status_.begin(), status_.end(), leftEvent)
                                   : std::lower_bound(status_.begin(), status_.end(), leftEvent,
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

  // Numbers the distinct rounded points of the processed events: the vertices of the
  // result, where exact points too close to tell apart in doubles become one. Events are
  // processed in exact point order, so equal points mostly arrive together and one scan
  // numbers them; where rounding breaks that order, the points are sorted instead.
  std::vector<std::int32_t> vertexNumbers(const std::vector<std::int32_t>& processed,
                                          const std::vector<std::int32_t>& lefts, std::int32_t& count) const {
    std::vector<std::int32_t> vertex(events_.size(), -1);
    count = 0;
    const PathPoint* last = nullptr;
    for (std::int32_t index : processed) {
      const PathPoint& p = events_[static_cast<std::size_t>(index)].point;
      if (last == nullptr || !samePlainPoint(*last, p)) {
        if (last != nullptr && (p.x < last->x || (p.x == last->x && p.y < last->y))) {
          return sortedVertexNumbers(lefts, count);
        }
        ++count;
      }
      vertex[static_cast<std::size_t>(index)] = count - 1;
      last = &p;
    }
    // A result edge whose right end was not processed (the sweep stopped early) needs
    // its end numbered too.
    for (std::int32_t index : lefts) {
      if (vertex[static_cast<std::size_t>(events_[static_cast<std::size_t>(index)].other)] < 0) {
        return sortedVertexNumbers(lefts, count);
      }
    }
    return vertex;
  }

  // The same numbers from sorted points, for the ends of the given left events.
  std::vector<std::int32_t> sortedVertexNumbers(const std::vector<std::int32_t>& lefts, std::int32_t& count) const {
    std::vector<std::int32_t> ends;
    for (std::int32_t index : lefts) ends.insert(ends.end(), {index, events_[static_cast<std::size_t>(index)].other});
    std::sort(ends.begin(), ends.end(), [&](std::int32_t a, std::int32_t b) {
      const PathPoint& p = events_[static_cast<std::size_t>(a)].point;
      const PathPoint& q = events_[static_cast<std::size_t>(b)].point;
      return p.x < q.x || (p.x == q.x && p.y < q.y);
    });
    std::vector<std::int32_t> vertex(events_.size(), -1);
    count = 0;
    for (std::size_t i = 0; i < ends.size(); ++i) {
      if (i == 0 || !samePlainPoint(events_[static_cast<std::size_t>(ends[i - 1])].point,
                                    events_[static_cast<std::size_t>(ends[i])].point)) {
        ++count;
      }
      vertex[static_cast<std::size_t>(ends[i])] = count - 1;
    }
    return vertex;
  }

  // Every processed left event with a non-zero transition and distinct rounded ends
  // gives a directed edge, from its point to its partner's for +1 and the reverse for −1.
  std::vector<boolean_detail::ResultEdge> resultEdges(const std::vector<std::int32_t>& processed,
                                                      std::int32_t& vertexCount) const {
    std::vector<std::int32_t> lefts;
    for (std::int32_t index : processed) {
      const SweepEvent& e = events_[static_cast<std::size_t>(index)];
      if (e.left && !e.absorbed && !samePlainPoint(e.point, events_[static_cast<std::size_t>(e.other)].point) &&
          resultTransition(e) != 0) {
        lefts.push_back(index);
      }
    }
    const std::vector<std::int32_t> vertex = vertexNumbers(processed, lefts, vertexCount);
    std::vector<boolean_detail::ResultEdge> edges;
    edges.reserve(lefts.size());
    for (std::int32_t index : lefts) {
      const SweepEvent& e = events_[static_cast<std::size_t>(index)];
      const SweepEvent& far = events_[static_cast<std::size_t>(e.other)];
      const std::int32_t here = vertex[static_cast<std::size_t>(index)];
      const std::int32_t there = vertex[static_cast<std::size_t>(e.other)];
      const bool divided = e.divided || far.divided;
      if (resultTransition(e) > 0) {
        edges.push_back({e.point, far.point, here, there, divided});
      } else {
        edges.push_back({far.point, e.point, there, here, divided});
      }
    }
    return edges;
  }

  BooleanOp op_;
  ExactPoints exact_;
  std::vector<SweepEvent> events_;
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
  // three sweeps would cost three times as much, and the last would unite results whose
  // crossings were already rounded.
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
