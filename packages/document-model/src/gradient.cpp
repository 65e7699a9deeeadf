/*
 * Edits, samples, converts and draws gradient paints held as Value records. Sampling and drawing
 * work on a copy of the stops sorted by position, so stored order matters just for ties and for
 * removal by index. The axis is stored as fractions of the box; axisOf reads it with fallbacks and
 * pixelAxis scales it for the functions that work in pixels. CSS text is built from the same stops
 * and axis, while the diamond and angular functions produce shapes for drawing code that has no
 * such gradient of its own.
 */
#include "kovra/document-model/gradient.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "number-text.hpp"

namespace kovra {

namespace {

double stopPosition(const Value& stop) noexcept {
  double position = stop["position"].numberOr(0);
  // NaN would break the sort's ordering; it counts as 0 like a missing position.
  return std::isnan(position) ? 0 : position;
}

StopColour stopColour(const Value& stop) noexcept { return {readColour(stop["color"]), stop["opacity"].numberOr(1)}; }

std::vector<Value> sortedStops(const Value& stops) {
  std::vector<Value> sorted(stops.asList().begin(), stops.asList().end());
  // A stable sort keeps stops with equal positions in stored order, and that order decides which
  // way a hard colour edge runs.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const Value& a, const Value& b) { return stopPosition(a) < stopPosition(b); });
  return sorted;
}

StopColour sampleSorted(const std::vector<Value>& stops, double position, double emptyOpacity) {
  // The callers differ in the opacity of an empty list: sampleAt asks for 1, colourAt and
  // angularWedges for 0.
  if (stops.empty()) return {Colour{}, emptyOpacity};
  // Positions before the first stop or past the last take that stop's colour; nothing is
  // extrapolated.
  if (position <= stopPosition(stops.front())) return stopColour(stops.front());
  if (position >= stopPosition(stops.back())) return stopColour(stops.back());
  for (std::size_t i = 0; i + 1 < stops.size(); ++i) {
    double start = stopPosition(stops[i]);
    double end = stopPosition(stops[i + 1]);
    // The first enclosing span wins. With stops at 0, 0.5, 0.5 and 1, position 0.5 falls in the
    // first span with t = 1, so the earlier of the two middle stops is returned.
    if (position < start || position > end) continue;
    // A zero-length span can only enclose its own position, so t is 0: the lower stop.
    double t = end > start ? (position - start) / (end - start) : 0;
    StopColour a = stopColour(stops[i]);
    StopColour b = stopColour(stops[i + 1]);
    // Colour channels and opacity are mixed separately with the same t. Between stops at 0.2 and
    // 0.6, position 0.3 gives t = 0.25, a quarter of the way.
    auto mix = [t](double from, double to) { return from + (to - from) * t; };
    return {{mix(a.color.r, b.color.r), mix(a.color.g, b.color.g), mix(a.color.b, b.color.b)},
            mix(a.opacity, b.opacity)};
  }
  return stopColour(stops.back());
}

Point readPoint(const Value& point, Point fallback) noexcept {
  return {point["x"].numberOr(fallback.x), point["y"].numberOr(fallback.y)};
}

Value pointValue(Point point) { return Record{{"x", point.x}, {"y", point.y}}; }

double degrees(double radians) noexcept { return radians * 180 / std::numbers::pi; }

/// The axis in pixels of a width × height box.
GradientAxis pixelAxis(const Value& paint, double width, double height) noexcept {
  GradientAxis axis = axisOf(paint);
  return {{axis.from.x * width, axis.from.y * height}, {axis.to.x * width, axis.to.y * height}};
}

Point offset(Point origin, Point direction, double scale) noexcept {
  return {origin.x + direction.x * scale, origin.y + direction.y * scale};
}

}  // namespace

Value sortStops(const Value& stops) { return Value(List(sortedStops(stops))); }

StopColour sampleAt(const Value& stops, double position) { return sampleSorted(sortedStops(stops), position, 1); }

StopColour colourAt(const Value& stops, double position) { return sampleSorted(sortedStops(stops), position, 0); }

Value insertStop(const Value& stops, double position) {
  double at = std::clamp(position, 0.0, 1.0);
  // Sampling before the stop is added gives it the colour the ramp already has there.
  StopColour sample = sampleAt(stops, at);
  List added = stops.asList();
  added.push_back(Record{{"position", at}, {"color", colourValue(sample.color)}, {"opacity", sample.opacity}});
  return sortStops(Value(std::move(added)));
}

Value removeStop(const Value& stops, std::size_t index) {
  // The index counts in stored order, not by position. A list of two or fewer stops and an index
  // past the end come back unchanged.
  if (stops.size() <= 2 || index >= stops.size()) return stops;
  List remaining = stops.asList();
  remaining.erase(index);
  return Value(std::move(remaining));
}

Value toGradient(const Value& paint, std::string_view type, double angle) {
  // A paint that is already a gradient keeps its stops and axis, and the angle is ignored.
  if (isGradientPaint(paint)) return withMember(paint, "type", type);
  Value color = paint["type"].asString() == "solid" ? paint["color"] : rgb(0, 0, 0);
  GradientAxis axis = axisForAngle(angle);
  // Both ends share one colour and just the opacity falls, so a solid fades out without shifting
  // hue. Paints that are neither solid nor gradient start from black.
  List stops{Record{{"position", 0}, {"color", color}, {"opacity", 1}},
             Record{{"position", 1}, {"color", color}, {"opacity", 0}}};
  return Record{{"type", type},
                {"stops", std::move(stops)},
                {"from", pointValue(axis.from)},
                {"to", pointValue(axis.to)},
                {"opacity", paint["opacity"].numberOr(1)},
                {"visible", paint["visible"].boolOr(true)},
                {"tokenId", nullptr}};
}

Value toSolid(const Value& paint) {
  double opacity = paint["opacity"].numberOr(1);
  std::string_view type = paint["type"].asString();
  if (type == "solid") return paint;
  if (!isGradientPaint(paint)) return solid(rgb(0, 0, 0), opacity);
  // The colour comes from the stop with the lowest position, the opacity from the paint as a
  // whole.
  std::vector<Value> stops = sortedStops(paint["stops"]);
  Value color = stops.empty() ? rgb(0, 0, 0) : stops.front()["color"];
  return withMember(solid(color, opacity), "visible", paint["visible"].boolOr(true));
}

GradientAxis axisForAngle(double angle) noexcept {
  // The axis has length 1 and is centred on (0.5, 0.5). Angle 0 runs from (0, 0.5) to (1, 0.5);
  // angle 90 runs from (0.5, 0) to (0.5, 1), downwards because y grows down.
  double theta = angle * std::numbers::pi / 180;
  double dx = std::cos(theta) / 2;
  double dy = std::sin(theta) / 2;
  return {{0.5 - dx, 0.5 - dy}, {0.5 + dx, 0.5 + dy}};
}

double angleOfAxis(Point from, Point to) noexcept {
  double dx = to.x - from.x;
  double dy = to.y - from.y;
  // An axis without length has no direction and counts as 0 degrees.
  if (dx == 0 && dy == 0) return 0;
  double angle = degrees(std::atan2(dy, dx));
  // atan2 yields -180 to 180; negative angles move up a turn, so -90 becomes 270.
  return angle < 0 ? angle + 360 : angle;
}

GradientAxis axisOf(const Value& paint) noexcept {
  // Missing coordinates fall back one by one, giving an axis from top centre to bottom centre when
  // none is set.
  const GradientAxis fallback{{0.5, 0}, {0.5, 1}};
  return {readPoint(paint["from"], fallback.from), readPoint(paint["to"], fallback.to)};
}

namespace {

/// The stops as "colour position, colour position…"; `unit` scales and names the positions.
std::string stopsText(const Value& paint, double scale, std::string_view unit) {
  std::string text;
  for (const Value& stop : sortedStops(paint["stops"])) {
    if (!text.empty()) text += ", ";
    text += cssColor(stop["color"], stop["opacity"].numberOr(1));
    text += ' ';
    // With scale 100 a stop at 0.25 is written as 25 percent; diamondToCss passes a pixel length
    // instead.
    text += detail::formatRounded(stopPosition(stop) * scale, 2);
    text += unit;
  }
  return text;
}

std::string percentStops(const Value& paint) { return stopsText(paint, 100, "%"); }

std::string cssAngle(const Value& paint) {
  GradientAxis axis = axisOf(paint);
  // CSS measures from straight up, the axis angle from the right, hence the quarter turn. The
  // fallback axis has angle 90 and becomes 180deg, which in CSS runs to the bottom.
  return detail::formatRounded(angleOfAxis(axis.from, axis.to) + 90, 2);
}

}  // namespace

std::string gradientToCss(const Value& paint) {
  std::string_view type = paint["type"].asString();
  if (type == "linear-gradient") return "linear-gradient(" + cssAngle(paint) + "deg, " + percentStops(paint) + ")";
  if (type == "radial-gradient") return "radial-gradient(circle, " + percentStops(paint) + ")";
  if (type == "angular-gradient") {
    Point centre = axisOf(paint).from;
    return "conic-gradient(from " + cssAngle(paint) + "deg at " + detail::formatRounded(centre.x * 100, 2) + "% " +
           detail::formatRounded(centre.y * 100, 2) + "%, " + percentStops(paint) + ")";
  }
  if (type == "diamond-gradient") return diamondToCss(paint);
  // A paint of another type gives empty text.
  return {};
}

std::string gradientRampToCss(const Value& paint) {
  return "linear-gradient(to right, " + percentStops(paint) + ")";
}

std::string diamondToCss(const Value& paint, std::optional<PixelSize> size) {
  std::string ramp;
  if (size) {
    GradientAxis axis = pixelAxis(paint, size->width, size->height);
    double length = std::hypot(axis.to.x - axis.from.x, axis.to.y - axis.from.y);
    // The diamond's edge lies at axis length / √2 from the centre, measured straight across the
    // edge. A 100 px axis therefore puts position 1 at about 70.71 px along each layer's diagonal.
    ramp = stopsText(paint, (length == 0 ? 1 : length) / std::numbers::sqrt2, "px");
  } else {
    ramp = percentStops(paint);
  }
  Point centre = axisOf(paint).from;
  double cx = centre.x * 100;
  double cy = centre.y * 100;
  struct Layer {
    int angle;
    std::string_view anchorX, anchorY;
    double width, height;
  };
  // Four layers meet at the centre, each filling one corner region with its gradient starting at
  // the centre. For a centre at 30%, 40% the bottom-right layer is 70% by 60% and the top-left one
  // 30% by 40%. The anchors pin each layer to its own corner of the box.
  const std::array<Layer, 4> layers = {{{135, "100%", "100%", 100 - cx, 100 - cy},
                                        {225, "0%", "100%", cx, 100 - cy},
                                        {315, "0%", "0%", cx, cy},
                                        {45, "100%", "0%", 100 - cx, cy}}};
  std::string text;
  for (const Layer& layer : layers) {
    if (!text.empty()) text += ", ";
    text += "linear-gradient(" + std::to_string(layer.angle) + "deg, " + ramp + ") ";
    text += std::string(layer.anchorX) + " " + std::string(layer.anchorY) + " / ";
    text += detail::formatRounded(layer.width, 2) + "% " + detail::formatRounded(layer.height, 2) + "% no-repeat";
  }
  return text;
}

bool isExactDiamondCss(const Value& paint) noexcept {
  GradientAxis axis = axisOf(paint);
  // The layers are split along horizontal and vertical lines, which matches the diamond's own axes
  // when the paint's axis is upright or level. The tolerance is in fractions of the box.
  return std::fabs(axis.to.x - axis.from.x) <= 1e-6 || std::fabs(axis.to.y - axis.from.y) <= 1e-6;
}

double diamondValueAt(const Value& paint, double width, double height, Point point) noexcept {
  GradientAxis axis = pixelAxis(paint, width, height);
  double dx = axis.to.x - axis.from.x;
  double dy = axis.to.y - axis.from.y;
  double qx = point.x - axis.from.x;
  double qy = point.y - axis.from.y;
  double lengthSquared = dx * dx + dy * dy;
  // The two terms are the point's distances along and across the axis, in axis lengths; their sum
  // is 0 at the centre and 1 on the diamond's edge. With an axis from (50, 50) to (50, 100), the
  // point (75, 75) gives (1250 + 1250) / 2500 = 1. An axis without length yields 0.
  return (std::fabs(qx * dx + qy * dy) + std::fabs(qx * dy - qy * dx)) / (lengthSquared == 0 ? 1 : lengthSquared);
}

std::array<DiamondQuadrant, 4> diamondQuadrants(const Value& paint, double width, double height, double seam) {
  GradientAxis axis = pixelAxis(paint, width, height);
  Point centre = axis.from;
  Point along{axis.to.x - centre.x, axis.to.y - centre.y};
  double length = std::hypot(along.x, along.y);
  // A one-pixel axis to the right stands in, so the directions exist and the divisions by length
  // below are defined.
  if (length == 0) {
    along = {1, 0};
    length = 1;
  }
  Point across{-along.y, along.x};
  // Counted in axis lengths and generous enough to pass the box's far side. A 300 × 400 box with
  // centre (150, 200) and length 200 gives (500 + 250 + 200) · 4 / 200 + 4 = 23.
  double reach = (std::hypot(width, height) + std::hypot(centre.x, centre.y) + length) * 4 / length + 4;
  constexpr std::array<std::array<int, 2>, 4> SIGNS = {{{1, 1}, {-1, 1}, {-1, -1}, {1, -1}}};
  std::array<DiamondQuadrant, 4> quadrants;
  for (std::size_t i = 0; i < SIGNS.size(); ++i) {
    Point first{along.x * SIGNS[i][0], along.y * SIGNS[i][0]};
    Point second{across.x * SIGNS[i][1], across.y * SIGNS[i][1]};
    // Pixels of overlap as multiples of an edge direction (both are one axis length long).
    double back = seam / length;
    // The shape starts slightly behind the centre, and its sides are shifted likewise, so
    // neighbouring quadrants overlap by the seam instead of leaving a gap.
    Point behind = offset(offset(centre, first, -back), second, -back);
    quadrants[i].corners = {behind, offset(offset(centre, first, reach), second, -back),
                            offset(offset(centre, first, reach), second, reach),
                            offset(offset(centre, second, reach), first, -back)};
    // This axis ends at the middle of the diamond's edge in the quadrant. Both directions are
    // equally long and perpendicular, so a linear gradient along it gives the same values as
    // diamondValueAt there.
    quadrants[i].axis = {centre, offset(offset(centre, first, 0.5), second, 0.5)};
  }
  return quadrants;
}

std::vector<AngularWedge> angularWedges(const Value& paint, double width, double height, int count) {
  std::vector<AngularWedge> wedges;
  if (count < 1) return wedges;
  GradientAxis axis = pixelAxis(paint, width, height);
  Point centre = axis.from;
  double dx = axis.to.x - centre.x;
  double dy = axis.to.y - centre.y;
  double start = dx == 0 && dy == 0 ? 0 : std::atan2(dy, dx);
  // The radius exceeds the box diagonal plus the centre's distance from the corner at (0, 0), so
  // the rim falls outside the box.
  double radius = 2 * std::hypot(width, height) + std::hypot(centre.x, centre.y) + 1;
  double slice = 2 * std::numbers::pi / count;
  std::vector<Value> stops = sortedStops(paint["stops"]);
  auto rim = [&](double angle, double distance) {
    return Point{centre.x + std::cos(angle) * distance, centre.y + std::sin(angle) * distance};
  };
  wedges.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    double from = start + i * slice;
    // A wedge is one and a half slices wide and reaches into the next one. Painted in list order,
    // the next wedge covers that overlap and no seam shows between them.
    double to = from + 1.5 * slice;
    // The middle rim point is pushed out by a fifth so that the straight outer edges do not cut
    // inwards. The colour is sampled at the middle of the wedge's own slice: with count 4 the
    // positions are 0.125, 0.375, 0.625 and 0.875.
    wedges.push_back({{centre, rim(from, radius), rim((from + to) / 2, radius * 1.2), rim(to, radius)},
                      sampleSorted(stops, (i + 0.5) / count, 0)});
  }
  return wedges;
}

}  // namespace kovra
