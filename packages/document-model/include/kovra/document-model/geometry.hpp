#pragma once
// Affine matrices and rectangles of the document model.
//
// A Matrix {a, b, c, d, e, f} maps (x, y) to (a·x + c·y + e, b·x + d·y + f).
// Lengths are document units, angles radians.

#include <optional>

namespace kovra {

struct Matrix {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

struct Rectangle {
  double x = 0, y = 0, width = 0, height = 0;
};

struct Point {
  double x = 0, y = 0;
};

constexpr Matrix IDENTITY{};
constexpr double PI = 3.14159265358979323846;
constexpr double DEG_TO_RAD = PI / 180.0;
constexpr double RAD_TO_DEG = 180.0 / PI;

/// m1 applied after m2 (m1 · m2).
Matrix multiply(const Matrix& m1, const Matrix& m2) noexcept;
/// Translation (x, y) · rotation and scale about the pivot (originX, originY).
Matrix composeFull(double x, double y, double rotation, double scaleX, double scaleY, double originX,
                   double originY) noexcept;
/// Nothing when the determinant is 0 or not finite.
std::optional<Matrix> invert(const Matrix& m) noexcept;
Point applyToPoint(const Matrix& m, double x, double y) noexcept;
/// Bounds of the four corners of the box (0, 0, width, height) under m.
Rectangle transformedBounds(const Matrix& m, double width, double height) noexcept;

/// Strict overlap: rectangles that only touch do not intersect.
bool rectIntersects(const Rectangle& r1, const Rectangle& r2) noexcept;
/// Edges included.
bool rectContainsPoint(const Rectangle& r, double x, double y) noexcept;
bool rectContainsRect(const Rectangle& outer, const Rectangle& inner) noexcept;
Rectangle unionRect(const Rectangle& r1, const Rectangle& r2) noexcept;
Rectangle expand(const Rectangle& r, double amount) noexcept;
double clamp(double value, double low, double high) noexcept;
/// Into (−π, π]; −0 comes back as 0.
double normaliseAngle(double radians) noexcept;
/// Rounded to two decimals, as builders write positions.
double round2(double value) noexcept;

}  // namespace kovra
