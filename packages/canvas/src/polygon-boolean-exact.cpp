// Exact crossing points. The crossing of the lines a1 + s·va and b1 + t·vb is
//   x = X / D,  y = Y / D,  X = a1.x·D + va.x·N,  Y = a1.y·D + va.y·N,
//   D = va × vb,  N = (b1 − a1) × vb,  va = a2 − a1,  vb = b2 − b1.
// When every difference, product and sum of that formula is exact in doubles (small
// integer or dyadic coordinates), X, Y and D are single doubles and one IEEE division
// rounds each quotient correctly. Otherwise they are built as expansions, a quotient q
// is estimated, and the sign of the exact remainder X − q·D against half the gap to
// each neighbouring double moves q until it is the nearest double, ties going to the
// even one as IEEE rounding does: both ways give the same double for the same value.

#include "polygon-boolean-exact.hpp"

#include <cmath>
#include <cstring>
#include <limits>

#include "polygon-boolean-expansion.hpp"

namespace kovra::boolean_detail {

namespace {

// out = e·f − g·h (a cross product of two exact vectors).
void cross(const Expansion& e, const Expansion& f, const Expansion& g, const Expansion& h, Expansion& out) noexcept {
  Expansion left, right;
  multiply(e, f, left);
  multiply(g, h, right);
  subtract(left, right, out);
  compress(out);
}

bool even(double q) noexcept {
  std::uint64_t bits;
  std::memcpy(&bits, &q, sizeof bits);
  return (bits & 1) == 0;
}

// The sign of 2·remainder − gap·d.
int compareHalfGap(const Expansion& remainder, double gap, const Expansion& d) noexcept {
  Expansion twice, part, test;
  scale(remainder, 2, twice);
  scale(d, gap, part);
  subtract(twice, part, test);
  return test.sign();
}

// The double nearest to x / d (d > 0), ties to even; NaN when it leaves the range.
double roundQuotient(const Expansion& x, const Expansion& d) noexcept {
  const double divisor = d.terms[d.size - 1];
  double q = x.estimate() / divisor;
  Expansion product, remainder;
  // One correction step from the exact remainder brings q within an ulp or so.
  scale(d, q, product);
  subtract(x, product, remainder);
  q += remainder.estimate() / divisor;
  for (int round = 0; round < 64 && std::isfinite(q); ++round) {
    scale(d, q, product);
    subtract(x, product, remainder);
    const double up = std::nextafter(q, std::numeric_limits<double>::infinity());
    const double down = std::nextafter(q, -std::numeric_limits<double>::infinity());
    const int aboveUp = compareHalfGap(remainder, up - q, d);
    if (aboveUp > 0) {
      q = up;
      continue;
    }
    if (aboveUp == 0) return even(q) ? q : up;
    const int aboveDown = compareHalfGap(remainder, down - q, d);
    if (aboveDown < 0) {
      q = down;
      continue;
    }
    if (aboveDown == 0) return even(q) ? q : down;
    return q;
  }
  return std::numeric_limits<double>::quiet_NaN();
}

bool exactDifference(double a, double b, double& out) noexcept {
  double error;
  twoSum(a, -b, out, error);
  return error == 0;
}

bool exactProduct(double a, double b, double& out) noexcept {
  double error;
  twoProduct(a, b, out, error);
  return error == 0;
}

// X, Y and D when every step of the formula is exact in doubles; false otherwise.
bool crossingInDoubles(const PathPoint& a1, const PathPoint& a2, const PathPoint& b1, const PathPoint& b2,
                       double& x, double& y, double& d) noexcept {
  double vax, vay, vbx, vby, ex, ey;
  if (!exactDifference(a2.x, a1.x, vax) || !exactDifference(a2.y, a1.y, vay) || !exactDifference(b2.x, b1.x, vbx) ||
      !exactDifference(b2.y, b1.y, vby) || !exactDifference(b1.x, a1.x, ex) || !exactDifference(b1.y, a1.y, ey)) {
    return false;
  }
  double p1, p2, p3, p4, n;
  if (!exactProduct(vax, vby, p1) || !exactProduct(vay, vbx, p2) || !exactDifference(p1, p2, d)) return false;
  if (!exactProduct(ex, vby, p3) || !exactProduct(ey, vbx, p4) || !exactDifference(p3, p4, n)) return false;
  if (d == 0) return true;
  double q1, q2, q3, q4;
  if (!exactProduct(a1.x, d, q1) || !exactProduct(vax, n, q2) || !exactDifference(q1, -q2, x)) return false;
  if (!exactProduct(a1.y, d, q3) || !exactProduct(vay, n, q4) || !exactDifference(q3, -q4, y)) return false;
  if (d < 0) {
    x = -x;
    y = -y;
    d = -d;
  }
  return true;
}

// X, Y and D (D > 0) as expansions; false when the lines are parallel.
bool crossingInExpansions(const PathPoint& a1, const PathPoint& a2, const PathPoint& b1, const PathPoint& b2,
                          Expansion& x, Expansion& y, Expansion& d) noexcept {
  Expansion vax, vay, vbx, vby, ex, ey, n;
  difference(a2.x, a1.x, vax);
  difference(a2.y, a1.y, vay);
  difference(b2.x, b1.x, vbx);
  difference(b2.y, b1.y, vby);
  difference(b1.x, a1.x, ex);
  difference(b1.y, a1.y, ey);
  cross(vax, vby, vay, vbx, d);
  if (d.sign() == 0) return false;
  cross(ex, vby, ey, vbx, n);
  auto numerator = [&](double origin, const Expansion& direction, Expansion& sum) {
    Expansion base, offset;
    scale(d, origin, base);
    multiply(direction, n, offset);
    add(base, offset, sum);
    compress(sum);
  };
  numerator(a1.x, vax, x);
  numerator(a1.y, vay, y);
  if (d.sign() < 0) {
    d.negate();
    x.negate();
    y.negate();
  }
  return true;
}

// Upper bound of the distance from a correctly rounded v to the value it was rounded from.
double halfUlp(double v) noexcept { return std::fabs(v) * 0x1p-53 + std::numeric_limits<double>::denorm_min(); }

}  // namespace

std::optional<ExactCrossing> ExactPoints::addCrossing(const PathPoint& a1, const PathPoint& a2, const PathPoint& b1,
                                                      const PathPoint& b2, std::int32_t lineA, std::int32_t lineB) {
  Expansion x, y, d;
  double sx = 0, sy = 0, sd = 0;
  PathPoint rounded;
  if (crossingInDoubles(a1, a2, b1, b2, sx, sy, sd)) {
    if (sd == 0) return std::nullopt;
    x.assign(&sx, 1);
    y.assign(&sy, 1);
    d.assign(&sd, 1);
    rounded = {sx / sd, sy / sd};
  } else {
    if (!crossingInExpansions(a1, a2, b1, b2, x, y, d)) return std::nullopt;
    rounded = {roundQuotient(x, d), roundQuotient(y, d)};
  }
  if (!std::isfinite(rounded.x) || !std::isfinite(rounded.y)) return std::nullopt;
  const auto offset = static_cast<std::uint32_t>(terms_.size());
  terms_.insert(terms_.end(), x.terms, x.terms + x.size);
  terms_.insert(terms_.end(), y.terms, y.terms + y.size);
  terms_.insert(terms_.end(), d.terms, d.terms + d.size);
  entries_.push_back({offset, static_cast<std::uint16_t>(x.size), static_cast<std::uint16_t>(y.size),
                      static_cast<std::uint16_t>(d.size), lineA, lineB});
  return ExactCrossing{rounded, static_cast<std::int32_t>(entries_.size() - 1)};
}

int ExactPoints::compareExactly(double pv, std::int32_t pid, double qv, std::int32_t qid, int axis) const noexcept {
  // Equal rounded values: compare p.X·q.D with q.X·p.D (an input vertex has D = 1).
  auto numerator = [&](std::int32_t id, double value, Expansion& out) {
    if (id < 0) {
      out.assign(&value, 1);
      return;
    }
    const Entry& e = entries_[static_cast<std::size_t>(id)];
    out.assign(&terms_[e.offset + (axis == 0 ? 0u : e.x)], axis == 0 ? e.x : e.y);
  };
  auto denominator = [&](std::int32_t id, Expansion& out) {
    const double one = 1;
    if (id < 0) {
      out.assign(&one, 1);
      return;
    }
    const Entry& e = entries_[static_cast<std::size_t>(id)];
    out.assign(&terms_[e.offset + e.x + e.y], e.d);
  };
  Expansion np, nq, dp, dq, left, right, diff;
  numerator(pid, pv, np);
  numerator(qid, qv, nq);
  denominator(pid, dp);
  denominator(qid, dq);
  multiply(np, dq, left);
  multiply(nq, dp, right);
  subtract(left, right, diff);
  return diff.sign();
}

int ExactPoints::orientCrossing(const PathPoint& a, const PathPoint& b, const PathPoint& p,
                                std::int32_t pid) const noexcept {
  // signedArea is linear in p: moving p by δ changes it by δx·(a.y − b.y) + δy·(b.x − a.x),
  // and a correctly rounded p is within half an ulp of the exact point.
  const double left = (a.x - p.x) * (b.y - p.y);
  const double right = (b.x - p.x) * (a.y - p.y);
  const double det = left - right;
  const double bound = 3.4e-16 * (std::fabs(left) + std::fabs(right)) +
                       1.000001 * (halfUlp(p.x) * std::fabs(a.y - b.y) + halfUlp(p.y) * std::fabs(b.x - a.x));
  if (det > bound) return 1;
  if (-det > bound) return -1;
  // Exactly: sign of D·(a.x·b.y − b.x·a.y) + X·(a.y − b.y) + Y·(b.x − a.x), D > 0.
  const Entry& e = entries_[static_cast<std::size_t>(pid)];
  Expansion x, y, d, ab, ba, constant, dy, dx, t1, t2, t3, total;
  // Zeroed: GCC cannot follow the sizes through the sums and warns otherwise.
  Expansion sum{};
  x.assign(&terms_[e.offset], e.x);
  y.assign(&terms_[e.offset + e.x], e.y);
  d.assign(&terms_[e.offset + e.x + e.y], e.d);
  product(a.x, b.y, ab);
  product(b.x, a.y, ba);
  subtract(ab, ba, constant);
  difference(a.y, b.y, dy);
  difference(b.x, a.x, dx);
  multiply(d, constant, t1);
  multiply(x, dy, t2);
  multiply(y, dx, t3);
  add(t1, t2, sum);
  add(sum, t3, total);
  return total.sign();
}

}  // namespace kovra::boolean_detail
