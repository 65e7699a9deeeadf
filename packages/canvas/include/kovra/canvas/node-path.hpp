#pragma once
// The outline of every node type in node-local space.
//
// The box of a node runs from (0, 0) to (width, height); an inset shrinks it on
// every side (a negative inset grows it). Rectangles and the other box-shaped
// types get independent corner radii clamped to half the smaller side of the
// inset box; ellipses make rings, ring sectors and wedges from their arc fields;
// polygons and stars are offset by the inset and rounded by their first corner
// radius; lines lie along their own x axis; vector nodes read their path data
// and corner radii and ignore the inset. Degenerate geometry gives empty or
// shorter outlines, never errors.

#include <array>
#include <optional>
#include <vector>

#include "kovra/canvas/path.hpp"
#include "kovra/document-model/nodes.hpp"

namespace kovra {

struct Box {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  friend bool operator==(const Box&, const Box&) = default;
};

struct EllipseGeometry {
  double cx = 0;
  double cy = 0;
  double rx = 0;
  double ry = 0;
  double arcStart = 0;
  double arcSweep = 0;
  double innerRadius = 0;
  bool full = false;
};

/// Corner radii in the order top-left, top-right, bottom-right, bottom-left.
using CornerRadii = std::array<double, 4>;

Path nodePath(const Node& node, double inset = 0);
/// As above, except that a text node whose glyph outlines are given (text layout's
/// `textOutline`, in node-local space) is drawn by them; glyphs are never offset. With no
/// glyphs (an empty path, such as a text whose fonts are missing) a text node is its box.
Path nodePath(const Node& node, double inset, const Path& glyphOutlines);
Box insetBox(const Node& node, double inset);
/// Nothing when the type has no corner radius or all four radii are 0.
std::optional<CornerRadii> clampedCornerRadii(const Node& node, double inset = 0);
EllipseGeometry ellipseGeometry(const Node& node, double inset = 0);
/// Points of a polygon or star on the node's box, first straight above the centre, clockwise
/// on screen, offset inwards by a positive inset.
std::vector<PathPoint> polygonPoints(const Node& node, double inset = 0);
/// Every vertex moved along its bisector by d / max(cos, 0.1) (positive d shrinks).
std::vector<PathPoint> offsetPolygon(const std::vector<PathPoint>& points, double distance);

}  // namespace kovra
