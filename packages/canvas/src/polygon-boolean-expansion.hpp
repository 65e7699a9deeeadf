#pragma once
// Exact arithmetic on floating-point expansions (Shewchuk): a value is held as a sum of
// nonoverlapping doubles, smallest first, and sums and products of such values are
// formed without rounding error. The clipper uses them for its crossing points and the
// comparisons that involve them; every routine here is error-free as long as nothing
// overflows or underflows.

#include <cmath>

namespace kovra::boolean_detail {

/// An exact value as a sum of nonoverlapping doubles in increasing magnitude, no zeros;
/// the last term has the value's sign. Fixed room: the clipper's values need a few
/// dozen terms at most once compressed; a value that would overflow the room keeps
/// its magnitude, folded into its largest term.
struct Expansion {
  static constexpr int CAPACITY = 128;
  int size = 0;
  double terms[CAPACITY];

  void push(double term) noexcept {
    if (term == 0) return;
    if (size == CAPACITY) {
      terms[size - 1] += term;
      return;
    }
    terms[size++] = term;
  }
  int sign() const noexcept { return size == 0 ? 0 : terms[size - 1] > 0 ? 1 : -1; }
  double estimate() const noexcept {
    double sum = 0;
    for (int i = 0; i < size; ++i) sum += terms[i];
    return sum;
  }
  void negate() noexcept {
    for (int i = 0; i < size; ++i) terms[i] = -terms[i];
  }
  void assign(const double* values, int count) noexcept {
    size = 0;
    for (int i = 0; i < count; ++i) push(values[i]);
  }
  void assign(const Expansion& other) noexcept { assign(other.terms, other.size); }
};

inline void twoSum(double a, double b, double& sum, double& error) noexcept {
  sum = a + b;
  const double bv = sum - a;
  const double av = sum - bv;
  error = (a - av) + (b - bv);
}

// |a| >= |b|.
inline void fastTwoSum(double a, double b, double& sum, double& error) noexcept {
  sum = a + b;
  error = b - (sum - a);
}

// Dekker's product without fma, which is a slow library call where the hardware has none.
inline void twoProduct(double a, double b, double& product, double& error) noexcept {
  constexpr double SPLITTER = 134217729.0;  // 2^27 + 1
  product = a * b;
  const double ca = SPLITTER * a;
  const double ah = ca - (ca - a);
  const double al = a - ah;
  const double cb = SPLITTER * b;
  const double bh = cb - (cb - b);
  const double bl = b - bh;
  error = al * bl - (((product - ah * bh) - al * bh) - ah * bl);
}

/// a − b exactly.
inline void difference(double a, double b, Expansion& out) noexcept {
  double sum, error;
  twoSum(a, -b, sum, error);
  out.size = 0;
  out.push(error);
  out.push(sum);
}

/// a · b exactly.
inline void product(double a, double b, Expansion& out) noexcept {
  double p, error;
  twoProduct(a, b, p, error);
  out.size = 0;
  out.push(error);
  out.push(p);
}

/// h = e + sign · f (sign 1 or −1): the terms merged by magnitude and summed in that order.
inline void add(const Expansion& e, const Expansion& f, Expansion& h, double sign = 1) noexcept {
  int i = 0;
  int j = 0;
  auto next = [&]() noexcept {
    if (j >= f.size || (i < e.size && std::fabs(e.terms[i]) < std::fabs(f.terms[j]))) return e.terms[i++];
    return sign * f.terms[j++];
  };
  h.size = 0;
  const int total = e.size + f.size;
  if (total == 0) return;
  double q = next();
  for (int k = 1; k < total; ++k) {
    double sum, error;
    twoSum(q, next(), sum, error);
    h.push(error);
    q = sum;
  }
  h.push(q);
}

/// h = e · b.
inline void scale(const Expansion& e, double b, Expansion& h) noexcept {
  h.size = 0;
  if (e.size == 0 || b == 0) return;
  double q, error;
  twoProduct(e.terms[0], b, q, error);
  h.push(error);
  for (int i = 1; i < e.size; ++i) {
    double high, low, sum;
    twoProduct(e.terms[i], b, high, low);
    twoSum(q, low, sum, error);
    h.push(error);
    fastTwoSum(high, sum, q, error);
    h.push(error);
  }
  h.push(q);
}

/// The same value in fewer terms, the largest then within an ulp of the value.
inline void compress(Expansion& e) noexcept {
  if (e.size <= 1) return;
  double high[Expansion::CAPACITY];
  int bottom = e.size - 1;
  double q = e.terms[bottom];
  for (int i = e.size - 2; i >= 0; --i) {
    double sum, small;
    fastTwoSum(q, e.terms[i], sum, small);
    if (small != 0) {
      high[bottom--] = sum;
      q = small;
    } else {
      q = sum;
    }
  }
  int top = 0;
  for (int i = bottom + 1; i < e.size; ++i) {
    double sum, small;
    fastTwoSum(high[i], q, sum, small);
    if (small != 0) e.terms[top++] = small;
    q = sum;
  }
  e.size = top;
  e.push(q);
}

/// h = e · f, compressed.
inline void multiply(const Expansion& e, const Expansion& f, Expansion& h) noexcept {
  Expansion part;
  Expansion spare;
  Expansion* sum = &h;
  Expansion* next = &spare;
  sum->size = 0;
  for (int i = 0; i < f.size; ++i) {
    scale(e, f.terms[i], part);
    add(*sum, part, *next);
    compress(*next);
    Expansion* swap = sum;
    sum = next;
    next = swap;
  }
  if (sum != &h) h.assign(*sum);
}

/// h = e − f.
inline void subtract(const Expansion& e, const Expansion& f, Expansion& h) noexcept { add(e, f, h, -1); }

}  // namespace kovra::boolean_detail
