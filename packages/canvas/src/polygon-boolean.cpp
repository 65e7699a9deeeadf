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

BooleanComplexityError::BooleanComplexityError(std::size_t edges, std::size_t budget)
    : KovraError("the shapes cross each other too finely to combine: " + std::to_string(edges) +
                 " edges produced " + std::to_string(budget) + " sweep events without finishing"),
      edges(edges),
      budget(budget) {}

std::size_t eventBudget(std::size_t initial) noexcept {
  const double squared = static_cast<double>(initial) * static_cast<double>(initial);
  const double budget = std::min(1'000'000.0, std::max(50'000.0, squared));
  return static_cast<std::size_t>(budget);
}

namespace {

using boolean_detail::Box;

enum class EdgeType : std::uint8_t { normal, nonContributing, sameTransition, differentTransition };

struct SweepEvent {
  PathPoint point;
  std::int32_t other = -1;
  std::int32_t contourId = 0;
  bool left = false;
  bool subject = false;
  bool inOut = false;
  bool otherInOut = false;
  bool inResult = false;
  std::int8_t resultTransition = 0;
  EdgeType type = EdgeType::normal;
};

bool samePoint(const PathPoint& a, const PathPoint& b) noexcept { return a.x == b.x && a.y == b.y; }

// Lexicographic (x, then y) order of points, the sweep's primary order.
int comparePoints(const PathPoint& a, const PathPoint& b) noexcept {
  if (a.x != b.x) return a.x < b.x ? -1 : 1;
  if (a.y != b.y) return a.y < b.y ? -1 : 1;
  return 0;
}

class Sweep {
 public:
  explicit Sweep(BooleanOp op) : op_(op) {}

  void addOperand(const MultiPolygon& polygons, bool subject, Box& box) {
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

  std::vector<Ring> run(const Box& subjectBox, const Box& clippingBox) {
    const std::size_t initial = events_.size();
    const std::size_t budget = eventBudget(initial);
    std::sort(sorted_.begin(), sorted_.end(),
              [this](std::int32_t a, std::int32_t b) { return eventAfter(b, a); });
    const double rightBound = std::min(subjectBox.maxX, clippingBox.maxX);
    std::vector<std::int32_t> processed;
    processed.reserve(initial + initial / 4);
    status_.reserve(64);
    std::int32_t index;
    while (pop(index)) {
      processed.push_back(index);
      if (processed.size() > budget) throw BooleanComplexityError(initial / 2, budget);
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
  bool isBelow(std::int32_t e, const PathPoint& p) const noexcept {
    const SweepEvent& ev = events_[e];
    return ev.left ? signedArea(ev.point, farPoint(e), p) > 0 : signedArea(farPoint(e), ev.point, p) > 0;
  }

  bool isVertical(std::int32_t e) const noexcept { return events_[e].point.x == farPoint(e).x; }

  // Event order: true when a is processed after b.
  bool eventAfter(std::int32_t a, std::int32_t b) const noexcept {
    const SweepEvent& e1 = events_[a];
    const SweepEvent& e2 = events_[b];
    const int byPoint = comparePoints(e1.point, e2.point);
    if (byPoint != 0) return byPoint > 0;
    if (e1.left != e2.left) return e1.left;
    if (signedArea(e1.point, farPoint(a), farPoint(b)) != 0) return !isBelow(a, farPoint(b));
    return !e1.subject && e2.subject;
  }

  // Status-line order of two left events: true when a lies below b.
  bool segmentBelow(std::int32_t a, std::int32_t b) const noexcept {
    if (a == b) return false;
    const SweepEvent& le1 = events_[a];
    const SweepEvent& le2 = events_[b];
    const PathPoint& r1 = farPoint(a);
    const PathPoint& r2 = farPoint(b);
    if (signedArea(le1.point, r1, le2.point) != 0 || signedArea(le1.point, r1, r2) != 0) {
      if (samePoint(le1.point, le2.point)) return isBelow(a, r2);
      if (le1.point.x == le2.point.x) return le1.point.y < le2.point.y;
      if (eventAfter(a, b)) return !isBelow(b, le1.point);
      return isBelow(a, le2.point);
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
    const double o1 = signedArea(a1, a2, b1);
    const double o2 = signedArea(a1, a2, b2);
    if ((o1 > 0 && o2 > 0) || (o1 < 0 && o2 < 0)) return 0;
    if (o1 == 0 && o2 == 0) {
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
    const double o3 = signedArea(b1, b2, a1);
    const double o4 = signedArea(b1, b2, a2);
    if ((o3 > 0 && o4 > 0) || (o3 < 0 && o4 < 0)) return 0;
    if (o1 == 0) { out[0] = b1; return 1; }
    if (o2 == 0) { out[0] = b2; return 1; }
    if (o3 == 0) { out[0] = a1; return 1; }
    if (o4 == 0) { out[0] = a2; return 1; }
    const double vax = a2.x - a1.x, vay = a2.y - a1.y;
    const double vbx = b2.x - b1.x, vby = b2.y - b1.y;
    const double ex = b1.x - a1.x, ey = b1.y - a1.y;
    const double kross = vax * vby - vay * vbx;
    double s = (ex * vby - ey * vbx) / kross;
    s = std::clamp(s, 0.0, 1.0);
    PathPoint p{a1.x + s * vax, a1.y + s * vay};
    // The crossing lies in both edges' boxes; rounding must not move it out of them,
    // or the divided pieces would change their left/right order.
    p.x = std::clamp(p.x, std::max(std::min(a1.x, a2.x), std::min(b1.x, b2.x)),
                     std::min(std::max(a1.x, a2.x), std::max(b1.x, b2.x)));
    p.y = std::clamp(p.y, std::max(std::min(a1.y, a2.y), std::min(b1.y, b2.y)),
                     std::min(std::max(a1.y, a2.y), std::max(b1.y, b2.y)));
    out[0] = p;
    return 1;
  }

  // Divides the two edges where they meet; returns 2 when their types changed and
  // their fields must be computed again.
  int possibleIntersection(std::int32_t se1, std::int32_t se2) {
    PathPoint meet[2];
    const int count = intersect(se1, se2, meet);
    if (count == 0) return 0;
    if (count == 1) {
      divideSegment(se1, meet[0]);
      divideSegment(se2, meet[0]);
      return 1;
    }
    const bool sameOperand = events_[se1].subject == events_[se2].subject;
    const bool leftCoincide = samePoint(events_[se1].point, events_[se2].point);
    const std::int32_t right1 = events_[se1].other;
    const std::int32_t right2 = events_[se2].other;
    const bool rightCoincide = samePoint(events_[right1].point, events_[right2].point);
    if (leftCoincide) {
      if (sameOperand) {
        // Coincident edges of one operand cancel under the even-odd rule: neither bounds
        // anything, and the fields above them still alternate correctly.
        events_[se1].type = EdgeType::nonContributing;
        events_[se2].type = EdgeType::nonContributing;
      } else {
        events_[se2].type = EdgeType::nonContributing;
        events_[se1].type = events_[se2].inOut == events_[se1].inOut ? EdgeType::sameTransition
                                                                     : EdgeType::differentTransition;
      }
      if (!rightCoincide) {
        // The longer edge is divided at the shorter one's right end.
        const bool firstLonger = eventAfter(right1, right2);
        divideSegment(firstLonger ? se1 : se2, events_[firstLonger ? right2 : right1].point);
      }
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

  bool inResult(const SweepEvent& e) const noexcept {
    switch (e.type) {
      case EdgeType::normal:
        switch (op_) {
          case BooleanOp::intersection: return !e.otherInOut;
          case BooleanOp::union_: return e.otherInOut;
          default: return (e.subject && e.otherInOut) || (!e.subject && !e.otherInOut);
        }
      case EdgeType::sameTransition: return op_ == BooleanOp::intersection || op_ == BooleanOp::union_;
      case EdgeType::differentTransition: return op_ == BooleanOp::difference;
      case EdgeType::nonContributing: return false;
    }
    return false;
  }

  std::int8_t resultTransition(const SweepEvent& e) const noexcept {
    if (e.type == EdgeType::sameTransition || e.type == EdgeType::differentTransition) {
      return e.inOut ? -1 : 1;
    }
    const bool thisIn = !e.inOut;
    const bool thatIn = !e.otherInOut;
    bool above = false;
    switch (op_) {
      case BooleanOp::intersection: above = thisIn && thatIn; break;
      case BooleanOp::union_: above = thisIn || thatIn; break;
      default: above = e.subject ? thisIn && !thatIn : thatIn && !thisIn; break;
    }
    return above ? 1 : -1;
  }

  void computeFields(std::int32_t index, std::int32_t below) {
    SweepEvent& e = events_[index];
    if (below < 0) {
      e.inOut = false;
      e.otherInOut = true;
    } else {
      const SweepEvent& b = events_[below];
      if (e.subject == b.subject) {
        e.inOut = !b.inOut;
        e.otherInOut = b.otherInOut;
      } else {
        e.inOut = !b.otherInOut;
        e.otherInOut = isVertical(below) ? !b.inOut : b.inOut;
      }
    }
    e.inResult = inResult(e);
    e.resultTransition = e.inResult ? resultTransition(e) : 0;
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
    computeFields(event, below);
    if (above >= 0 && possibleIntersection(event, above) == 2) {
      computeFields(event, below);
      computeFields(above, event);
    }
    if (below >= 0 && possibleIntersection(below, event) == 2) {
      computeFields(below, statusAt(pos - 2));
      computeFields(event, below);
    }
  }

  void handleRight(std::int32_t event) {
    const std::int32_t leftEvent = events_[event].other;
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
    if (below >= 0 && above >= 0) possibleIntersection(below, above);
  }

  std::vector<Ring> chainRings(const std::vector<std::int32_t>& processed) const {
    struct Edge {
      PathPoint from;
      PathPoint to;
    };
    std::vector<Edge> edges;
    for (std::int32_t index : processed) {
      const SweepEvent& e = events_[index];
      if (!e.left || e.resultTransition == 0) continue;
      const PathPoint& far = farPoint(index);
      if (samePoint(e.point, far)) continue;
      edges.push_back(e.resultTransition > 0 ? Edge{e.point, far} : Edge{far, e.point});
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
    auto nextFrom = [&](const PathPoint& p) -> std::int64_t {
      auto it = std::lower_bound(byStart.begin(), byStart.end(), p, [&](std::uint32_t e, const PathPoint& q) {
        return comparePoints(edges[e].from, q) < 0;
      });
      if (it == byStart.end() || !samePoint(edges[*it].from, p)) return -1;
      // The group's first slot remembers where its unused edges begin.
      std::uint32_t& group = groupCursor[static_cast<std::size_t>(it - byStart.begin())];
      std::size_t i = group;
      while (i < byStart.size() && samePoint(edges[byStart[i]].from, p) && used[byStart[i]]) ++i;
      group = static_cast<std::uint32_t>(i);
      if (i < byStart.size() && samePoint(edges[byStart[i]].from, p)) return byStart[i];
      return -1;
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
        if (samePoint(edge.to, origin)) break;
        current = nextFrom(edge.to);
      }
      if (ring.size() >= 3) rings.push_back(std::move(ring));
    }
    return rings;
  }

  BooleanOp op_;
  std::vector<SweepEvent> events_;
  std::vector<std::int32_t> sorted_;
  std::size_t cursor_ = 0;
  std::vector<std::int32_t> heap_;
  std::vector<std::int32_t> status_;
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

MultiPolygon polygonBoolean(const MultiPolygon& subject, const MultiPolygon& clipping, BooleanOp op) {
  if (op == BooleanOp::exclusion) {
    return polygonBoolean(polygonBoolean(subject, clipping, BooleanOp::difference),
                          polygonBoolean(clipping, subject, BooleanOp::difference), BooleanOp::union_);
  }
  if (subject.empty() || clipping.empty()) {
    if (op == BooleanOp::intersection) return {};
    if (op == BooleanOp::union_ && subject.empty()) return clipping;
    return subject;
  }
  Sweep sweep(op);
  Box subjectBox;
  Box clippingBox;
  sweep.addOperand(subject, true, subjectBox);
  sweep.addOperand(clipping, false, clippingBox);
  if (subjectBox.empty() || clippingBox.empty()) {
    // An operand whose rings have no usable edge counts as empty.
    if (op == BooleanOp::intersection) return {};
    if (op == BooleanOp::union_ && subjectBox.empty()) return clipping;
    return subject;
  }
  if (separated(subjectBox, clippingBox)) {
    if (op == BooleanOp::intersection) return {};
    if (op == BooleanOp::difference) return subject;
    return concatenate(subject, clipping);
  }
  return nestRings(sweep.run(subjectBox, clippingBox));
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
