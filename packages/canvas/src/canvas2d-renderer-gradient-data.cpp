// The bridge to the document model's gradient readers (see the header for why).

#include "canvas2d-renderer-gradient-data.hpp"

#include "kovra/document-model/gradient.hpp"

namespace kovra::renderer {

// Copies what the document model's gradient readers return into structs of plain numbers, so
// callers need none of that model's point or axis types. One function takes a gradient's axis and
// sorted stops, the other the corners and axis of the four diamond quadrants.
GradientData gradientData(const Value& paint) {
  GradientData data;
  GradientAxis axis = axisOf(paint);
  data.fromX = axis.from.x;
  data.fromY = axis.from.y;
  data.toX = axis.to.x;
  data.toY = axis.to.y;
  // The local keeps the sorted list alive while the loop below walks it.
  Value stops = sortStops(paint["stops"]);
  data.stops.reserve(stops.size());
  for (const Value& stop : stops.asList())
    data.stops.push_back({stop["position"].numberOr(0), readColour(stop["color"]), stop["opacity"].numberOr(1)});
  return data;
}

std::array<DiamondQuadrantData, 4> diamondQuadrantData(const Value& paint, double width, double height) {
  std::array<DiamondQuadrantData, 4> out;
  std::array<DiamondQuadrant, 4> quadrants = diamondQuadrants(paint, width, height);
  for (std::size_t q = 0; q < 4; ++q) {
    for (std::size_t i = 0; i < 4; ++i) {
      // Corner i takes slots 2i and 2i + 1, so corner 1 is at 2 and 3.
      out[q].corners[2 * i] = quadrants[q].corners[i].x;
      out[q].corners[2 * i + 1] = quadrants[q].corners[i].y;
    }
    out[q].fromX = quadrants[q].axis.from.x;
    out[q].fromY = quadrants[q].axis.from.y;
    out[q].toX = quadrants[q].axis.to.x;
    out[q].toY = quadrants[q].axis.to.y;
  }
  return out;
}

}  // namespace kovra::renderer
