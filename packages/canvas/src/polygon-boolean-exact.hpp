#pragma once
// The clipper's crossing points, kept exactly.
//
// Where two edges cross, the sweep divides them at a new point. Its coordinates are the
// exact crossing rounded to the nearest double (ties to even), as one IEEE operation
// would round it, and the exact value is kept beside them as homogeneous coordinates
// (X / D, Y / D) in floating-point expansions. Comparisons look at the rounded values
// first: correct rounding never reverses an order, so different rounded values decide;
// only equal ones (or an orientation too close to call) consult the exact values. The
// sweep therefore orders points and edges as the exact geometry does, however close
// the crossings are, and three or more edges through one point meet at one vertex.

#include <cstdint>
#include <optional>
#include <vector>

#include "kovra/canvas/path.hpp"
#include "polygon-boolean-orient.hpp"

namespace kovra::boolean_detail {

/// A crossing added to an ExactPoints pool: its rounded coordinates and its number.
struct ExactCrossing {
  PathPoint rounded;
  std::int32_t id;
};

/// A pool of exact crossing points. A point is given to the comparisons as its rounded
/// coordinates with its number in the pool, or −1 for a point that is exactly its
/// coordinates (an input vertex).
class ExactPoints {
 public:
  /// The crossing of the line through a1, a2 with the line through b1, b2, which the
  /// caller numbers lineA and lineB (any numbers, −1 for none); nothing when the lines are
  /// parallel (or the values leave the range of doubles).
  std::optional<ExactCrossing> addCrossing(const PathPoint& a1, const PathPoint& a2, const PathPoint& b1,
                                           const PathPoint& b2, std::int32_t lineA = -1, std::int32_t lineB = -1);

  /// The sign of p − q along x (axis 0) or y (axis 1).
  int compare(const PathPoint& p, std::int32_t pid, const PathPoint& q, std::int32_t qid, int axis) const noexcept {
    const double pv = axis == 0 ? p.x : p.y;
    const double qv = axis == 0 ? q.x : q.y;
    if (pv != qv) return pv < qv ? -1 : 1;
    if (pid == qid) return 0;
    return compareExactly(pv, pid, qv, qid, axis);
  }

  /// The sign of signedArea(a, b, p) (see polygon-boolean-orient.hpp) for the exact p;
  /// `line` numbers the line through a and b as addCrossing did (−1 for none), so that a
  /// crossing on it is known to lie on it without arithmetic.
  int orient(const PathPoint& a, const PathPoint& b, const PathPoint& p, std::int32_t pid,
             std::int32_t line = -1) const noexcept {
    if (pid < 0) {
      const double area = signedArea(a, b, p);
      return area > 0 ? 1 : area < 0 ? -1 : 0;
    }
    const Entry& e = entries_[static_cast<std::size_t>(pid)];
    if (line >= 0 && (e.lineA == line || e.lineB == line)) return 0;
    return orientCrossing(a, b, p, pid);
  }

 private:
  int compareExactly(double pv, std::int32_t pid, double qv, std::int32_t qid, int axis) const noexcept;
  int orientCrossing(const PathPoint& a, const PathPoint& b, const PathPoint& p, std::int32_t pid) const noexcept;

  struct Entry {
    std::uint32_t offset;
    std::uint16_t x, y, d;
    std::int32_t lineA, lineB;
  };
  std::vector<double> terms_;
  std::vector<Entry> entries_;
};

}  // namespace kovra::boolean_detail
