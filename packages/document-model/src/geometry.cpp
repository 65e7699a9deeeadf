/*
 * Does the arithmetic for affine matrices, axis-aligned rectangles, angles and rounding. A matrix
 * maps (x, y) to (a·x + c·y + e, b·x + d·y + f), and the other matrix functions keep to that
 * layout. The functions hold no state and report failure, where there is any, through their
 * result.
 */
#include "kovra/document-model/geometry.hpp"

#include <algorithm>
#include <cmath>

namespace kovra {

// The product applies m2 first and m1 second, so swapping the arguments changes the result.
Matrix multiply(const Matrix& m1, const Matrix& m2) noexcept {
  return {m1.a * m2.a + m1.c * m2.b,        m1.b * m2.a + m1.d * m2.b,        m1.a * m2.c + m1.c * m2.d,
          m1.b * m2.c + m1.d * m2.d,        m1.a * m2.e + m1.c * m2.f + m1.e, m1.b * m2.e + m1.d * m2.f + m1.f};
}

Matrix composeFull(double x, double y, double rotation, double scaleX, double scaleY, double originX,
                   double originY) noexcept {
  // Without rotation or scaling the origin cancels out and a plain shift remains.
  if (rotation == 0 && scaleX == 1 && scaleY == 1) return {1, 0, 0, 1, x, y};
  double cosine = std::cos(rotation), sine = std::sin(rotation);
  Matrix m{cosine * scaleX, sine * scaleX, -sine * scaleY, cosine * scaleY, 0, 0};
  // The shift keeps the origin point fixed relative to the box. With x 10, originX 50 and scale 2,
  // e is 10 + 50 - 100 = -40, so local 50 lands on 100 - 40 = 60, which is x + originX.
  m.e = x + originX - (m.a * originX + m.c * originY);
  m.f = y + originY - (m.b * originX + m.d * originY);
  return m;
}

std::optional<Matrix> invert(const Matrix& m) noexcept {
  double det = m.a * m.d - m.b * m.c;
  // A flat matrix has determinant 0 and no inverse; NaN and infinity are turned away too.
  if (det == 0 || !std::isfinite(det)) return std::nullopt;
  double inv = 1 / det;
  return Matrix{m.d * inv,  -m.b * inv, -m.c * inv, m.a * inv, (m.c * m.f - m.d * m.e) * inv,
                (m.b * m.e - m.a * m.f) * inv};
}

Point applyToPoint(const Matrix& m, double x, double y) noexcept {
  return {m.a * x + m.c * y + m.e, m.b * x + m.d * y + m.f};
}

Rectangle transformedBounds(const Matrix& m, double width, double height) noexcept {
  // All four corners are needed, since rotation can make any of them the extreme one.
  Point corners[4] = {applyToPoint(m, 0, 0), applyToPoint(m, width, 0), applyToPoint(m, 0, height),
                      applyToPoint(m, width, height)};
  double minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
  for (const Point& p : corners) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  return {minX, minY, maxX - minX, maxY - minY};
}

bool rectIntersects(const Rectangle& r1, const Rectangle& r2) noexcept {
  // Strict comparisons mean rectangles that merely share an edge do not intersect, whereas
  // rectContainsPoint counts the edge as inside.
  return r1.x < r2.x + r2.width && r2.x < r1.x + r1.width && r1.y < r2.y + r2.height && r2.y < r1.y + r1.height;
}

bool rectContainsPoint(const Rectangle& r, double x, double y) noexcept {
  return x >= r.x && x <= r.x + r.width && y >= r.y && y <= r.y + r.height;
}

bool rectContainsRect(const Rectangle& outer, const Rectangle& inner) noexcept {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
         inner.y + inner.height <= outer.y + outer.height;
}

Rectangle unionRect(const Rectangle& r1, const Rectangle& r2) noexcept {
  double x = std::min(r1.x, r2.x), y = std::min(r1.y, r2.y);
  double right = std::max(r1.x + r1.width, r2.x + r2.width), bottom = std::max(r1.y + r1.height, r2.y + r2.height);
  return {x, y, right - x, bottom - y};
}

Rectangle expand(const Rectangle& r, double amount) noexcept {
  return {r.x - amount, r.y - amount, r.width + 2 * amount, r.height + 2 * amount};
}

// When low exceeds high, high wins.
double clamp(double value, double low, double high) noexcept { return std::min(high, std::max(low, value)); }

double normaliseAngle(double radians) noexcept {
  // The remainder lies within one turn of zero, so a single correction reaches the range (-π, π].
  // For example 1.5π becomes -0.5π, and -π becomes π.
  double turned = std::fmod(radians, 2 * PI);
  if (turned <= -PI) turned += 2 * PI;
  if (turned > PI) turned -= 2 * PI;
  return turned == 0 ? 0 : turned;
}

double round2(double value) noexcept {
  double rounded = std::round(value * 100) / 100;
  // A small negative such as -0.004 rounds to -0; this returns plain 0.
  return rounded == 0 ? 0 : rounded;
}

}  // namespace kovra
