#pragma once
// Gradient paints read into plain numbers for the renderer. The document model's gradient
// header declares its own Point, which clashes with the geometry header's, so its readers
// are reached through this bridge and only canvas2d-renderer-gradient-data.cpp includes it.

#include <array>
#include <optional>
#include <vector>

#include "kovra/document-model/paint.hpp"
#include "kovra/document-model/value.hpp"

namespace kovra::renderer {

struct GradientStopData {
  double position = 0;
  Colour color;
  double opacity = 1;
};

/// Stops sorted by position and the axis in the normalised box.
struct GradientData {
  double fromX = 0.5, fromY = 0, toX = 0.5, toY = 1;
  std::vector<GradientStopData> stops;
};

GradientData gradientData(const Value& paint);

/// One diamond quadrant in pixels of the box: four corners (x, y pairs) and a linear axis.
struct DiamondQuadrantData {
  std::array<double, 8> corners{};
  double fromX = 0, fromY = 0, toX = 0, toY = 0;
};

std::array<DiamondQuadrantData, 4> diamondQuadrantData(const Value& paint, double width, double height);

}  // namespace kovra::renderer
