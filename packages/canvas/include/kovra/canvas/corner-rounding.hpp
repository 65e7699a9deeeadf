#pragma once
// Corner rounding of paths and the segment form it works on.
//
// Segment form: each contour is a Subpath with a start point, line and cubic
// segments and a closed flag. toSubpaths converts horizontal, vertical and arc
// commands to lines and cubics, opens a contour at the current point for a
// drawing command without one, and closes a closed contour whose last segment
// ends more than 1e-6 away from its start with a line back; contours without
// segments are dropped.
//
// Anchors are counted contour by contour: an open contour has one more anchor
// than segments, a closed one as many. roundPathCorners hands radii out by
// anchor number (missing entries are 0); the end anchors of open contours, hairpins,
// straight continuations and zero-length directions are never rounded, and a
// trim longer than half of a neighbouring segment is shrunk to fit. Rounded
// corners between two lines become circular arcs, others cubic fillets.

#include <vector>

#include "kovra/canvas/path.hpp"

namespace kovra {

struct PathSegment {
  enum class Kind : unsigned char { line, curve };
  Kind kind = Kind::line;
  PathPoint c1;  // curves only
  PathPoint c2;  // curves only
  PathPoint to;
  friend bool operator==(const PathSegment&, const PathSegment&) = default;
};

struct Subpath {
  PathPoint start;
  std::vector<PathSegment> segments;
  bool closed = false;
  friend bool operator==(const Subpath&, const Subpath&) = default;
};

std::vector<Subpath> toSubpaths(const Path& path);
/// Writes segment form back as move, line, cubic and close.
Path fromSubpaths(const std::vector<Subpath>& subpaths);
/// Number of anchors across all contours, in the numbering corner radii use.
std::size_t pathAnchorCount(const Path& path);

/// The path with anchor i rounded by radii[i]; the input itself (a copy) when no radius is above 0.
Path roundPathCorners(const Path& path, const std::vector<double>& radii);
/// Closed path through the points, every corner rounded by radius when it is above 0.
Path roundedPolygonPath(const std::vector<PathPoint>& points, double radius);

}  // namespace kovra
