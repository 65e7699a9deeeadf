#pragma once
// Exact sign of the clipper's signed area
//   signedArea(p, q, r) = (p.x - r.x)(q.y - r.y) - (q.x - r.x)(p.y - r.y).
// The floating-point value is returned when its error bound proves the sign; otherwise
// the determinant is expanded into six products of input coordinates, each split
// exactly into two doubles with fma, and summed as a nonoverlapping expansion whose
// most significant component carries the exact sign. The fallback runs only for
// (nearly) collinear triples, so the common case costs one filter test.

#include <cmath>

#include "kovra/canvas/path.hpp"

namespace kovra::orient_detail {

// Out of line: it runs rarely, and keeping it apart lets the filter inline.
[[gnu::noinline]] inline double exactSignedArea(const PathPoint& p, const PathPoint& q, const PathPoint& r) noexcept {
  const double products[6][2] = {{p.x, q.y},  {-p.x, r.y}, {-r.x, q.y},
                                 {-q.x, p.y}, {q.x, r.y},  {r.x, p.y}};
  double expansion[12];
  int size = 0;
  auto grow = [&](double term) {
    int kept = 0;
    double sum = term;
    for (int i = 0; i < size; ++i) {
      const double s = sum + expansion[i];
      const double bv = s - sum;
      const double av = s - bv;
      const double error = (sum - av) + (expansion[i] - bv);
      if (error != 0) expansion[kept++] = error;
      sum = s;
    }
    if (sum != 0) expansion[kept++] = sum;
    size = kept;
  };
  for (const auto& pair : products) {
    const double hi = pair[0] * pair[1];
    const double lo = std::fma(pair[0], pair[1], -hi);
    grow(hi);
    grow(lo);
  }
  return size == 0 ? 0.0 : expansion[size - 1];
}

}  // namespace kovra::orient_detail

namespace kovra {

/// A value whose sign is the exact sign of the determinant (its magnitude is the
/// floating-point estimate when that is certain).
[[gnu::always_inline]] inline double signedArea(const PathPoint& p, const PathPoint& q, const PathPoint& r) noexcept {
  const double left = (p.x - r.x) * (q.y - r.y);
  const double right = (q.x - r.x) * (p.y - r.y);
  const double det = left - right;
  // Shewchuk's bound for this evaluation order: (3 + 16 eps) eps.
  const double bound = 3.3306690738754716e-16 * (std::fabs(left) + std::fabs(right));
  if (det > bound || -det > bound) return det;
  // Both products with an exactly zero factor (shared or aligned points, the common
  // uncertain case): the determinant is exactly zero.
  if ((p.x == r.x || q.y == r.y) && (q.x == r.x || p.y == r.y)) return 0;
  return orient_detail::exactSignedArea(p, q, r);
}

}  // namespace kovra
