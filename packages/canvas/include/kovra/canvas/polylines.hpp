#pragma once
// Paths as polylines: curve flattening, dashes and offsets of closed polylines.
//
// Flattening subdivides each cubic at t = 1/2 until the piece is flat (both
// control points within `flatness` of the chord's line, or of the start point
// when the chord is shorter than 1e-6) or 18 levels deep, and keeps the end
// point of each piece. Arcs are converted to cubics first. A point equal to
// the previous one is never added.

#include <vector>

#include "kovra/canvas/path.hpp"

namespace kovra {

/// Default flattening tolerance, in document units.
constexpr double DEFAULT_FLATNESS = 0.05;

struct Polyline {
  std::vector<PathPoint> points;  // at least 2
  bool closed = false;            // the contour ended with Z; the closing edge is implied
};

/// Appends the end points of the flattened cubic p0..p3 (p0 itself is not added).
void flattenCubic(std::vector<PathPoint>& out, PathPoint p0, PathPoint p1, PathPoint p2, PathPoint p3,
                  double flatness = DEFAULT_FLATNESS);

/// Every contour with at least 2 distinct points, closed when it ended with Z.
std::vector<Polyline> pathToPolylines(const Path& path, double flatness = DEFAULT_FLATNESS);

/// Cuts the polyline into open dashes. Negative entries are dropped; a pattern left
/// empty or summing to 0 or less returns the polyline whole; an odd-length pattern is
/// repeated once; entries alternate on and off from `offset` (modulo the period). A
/// closed polyline is walked back to its first point; dashes are not joined across its
/// start. Dashes with fewer than 2 points are dropped.
std::vector<Polyline> dashPolyline(const std::vector<PathPoint>& points, bool closed, const std::vector<double>& pattern,
                                   double offset = 0);

/// Every vertex moved towards the inside (positive distance) along its bisector by
/// distance * min(1/cos, 10); vertices whose normals cancel stay. Fewer than 3 points or
/// a distance of 0 give a copy.
std::vector<PathPoint> offsetClosedPolyline(const std::vector<PathPoint>& points, double distance);

}  // namespace kovra
