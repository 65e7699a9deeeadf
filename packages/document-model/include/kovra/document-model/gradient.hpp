#pragma once
// Gradient paints: stop editing, sampling, axes, style-sheet text and raster approximations.
//
// A gradient paint is {type, stops, from, to, opacity, visible, tokenId}; a stop is
// {position, color, opacity} with position in 0..1. Stops may be stored in any order:
// every reader here sorts them by position first (stable, so equal positions keep their
// stored order). `from` and `to` are points in the node box normalised to 0..1 (y grows
// downwards); a linear gradient runs from `from` (position 0) to `to` (position 1), the
// others have their centre at `from`. A missing axis point reads as the 90-degree axis
// (top to bottom); a missing stop position as 0, a missing stop opacity as 1.
//
// The raster helpers work in pixels of a box `width` × `height`, for renderers that have
// no diamond or angular gradient of their own.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kovra/document-model/paint.hpp"
#include "kovra/document-model/value.hpp"

namespace kovra {

struct Point {
  double x = 0;
  double y = 0;
};

struct PixelSize {
  double width = 0;
  double height = 0;
};

struct GradientAxis {
  Point from;
  Point to;
};

/// The colour a gradient shows at one position.
struct StopColour {
  Colour color;
  double opacity = 1;
};

/// The stops sorted by position (stable, ascending).
Value sortStops(const Value& stops);
/// Black with opacity 1 for no stops; the first (last) stop at or before (after) the ends;
/// otherwise colour and opacity interpolated between the two enclosing stops.
StopColour sampleAt(const Value& stops, double position);
/// As sampleAt, except that no stops give black with opacity 0 (nothing to paint).
StopColour colourAt(const Value& stops, double position);
/// The sorted stops with a new stop at position (clamped to 0..1) showing the colour
/// sampled there; it goes after any stop at the same position.
Value insertStop(const Value& stops, double position);
/// The stops without entry `index` (in stored order); unchanged when only two or fewer
/// stops remain or the index is out of range, because a gradient needs two stops.
Value removeStop(const Value& stops, std::size_t index);

/// A gradient of `type`. A gradient paint keeps its stops and axis; any other paint gives
/// two stops of its solid colour (black for an image), opaque at 0 and transparent at 1,
/// on the axis of `angle` degrees, with the paint's opacity and visibility and no token.
Value toGradient(const Value& paint, std::string_view type, double angle = 90);
/// A solid paint: a solid as it is; a gradient its first stop's colour (black without
/// stops) with its opacity and visibility; an image (or anything else) visible black with
/// the paint's opacity.
Value toSolid(const Value& paint);

/// The axis through the box centre at `degrees` (0: left to right, 90: top to bottom).
GradientAxis axisForAngle(double degrees) noexcept;
/// The axis direction in degrees 0 ≤ a < 360; 0 for a zero-length axis.
double angleOfAxis(Point from, Point to) noexcept;
/// The paint's `from` and `to`.
GradientAxis axisOf(const Value& paint) noexcept;

/// The paint as a style-sheet background image: "linear-gradient(…)", "radial-gradient(…)",
/// "conic-gradient(…)" or, for a diamond, diamondToCss without a size. Empty for a paint
/// that is not a gradient.
std::string gradientToCss(const Value& paint);
/// The stops left to right, for swatches: "linear-gradient(to right, …)".
std::string gradientRampToCss(const Value& paint);
/// A diamond gradient as four background layers, one per quadrant around the centre.
/// With a pixel size the ramps are in pixels, which is exact for an axis-aligned diamond;
/// without, in percentages.
std::string diamondToCss(const Value& paint, std::optional<PixelSize> size = std::nullopt);
/// True when the axis is horizontal or vertical to within 1e-6, so diamondToCss is exact.
bool isExactDiamondCss(const Value& paint) noexcept;

/// One quadrant of a diamond gradient drawn as a linear gradient clipped to a quadrilateral.
struct DiamondQuadrant {
  /// The quadrilateral: the corner behind the centre, the far end of the first edge, the
  /// far corner, the far end of the second edge.
  std::array<Point, 4> corners;
  /// The linear gradient's axis: from the centre to the midpoint of the two edge directions.
  GradientAxis axis;
};

/// The gradient position under the diamond (L1) metric at a pixel point:
/// (|q · d| + |q × d|) / |d|², q the point relative to the centre, d the axis in pixels
/// (|d|² of 0 counts as 1).
double diamondValueAt(const Value& paint, double width, double height, Point point) noexcept;
/// The four quadrants in the sign order (+,+), (−,+), (−,−), (+,−) of the axis and its
/// perpendicular (the axis turned a quarter turn clockwise on screen). Each reaches
/// (hypot(width, height) + |centre| + L) · 4 / L + 4 axis lengths L outward and overlaps
/// its neighbours and the centre by `seam` pixels. A zero-length axis counts as one pixel
/// to the right.
std::array<DiamondQuadrant, 4> diamondQuadrants(const Value& paint, double width, double height,
                                                double seam = 1);

/// One slice of an angular gradient as a filled polygon.
struct AngularWedge {
  /// Centre, the rim at the start angle, a mid-angle point 1.2× further out (so the straight
  /// edges never cut inside the rim), the rim at the end angle.
  std::array<Point, 4> points;
  StopColour colour;
};

/// `count` wedges starting at the axis angle (measured in pixels) and turning clockwise on
/// screen; wedge i covers 1.5 slices of 2π / count from i slices on, so neighbours overlap,
/// and shows colourAt((i + 0.5) / count). The rim lies 2 · hypot(width, height) + |centre| + 1
/// pixels from the centre. No wedges for a count below 1.
std::vector<AngularWedge> angularWedges(const Value& paint, double width, double height, int count = 180);

}  // namespace kovra
