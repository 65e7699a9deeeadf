// The dot grid and the pixel grid, each drawn as one path in screen space.

#include <cmath>

#include "canvas2d-renderer-internal.hpp"

namespace kovra::renderer {
namespace {

// A grid never asks for more lines or dots than this, however large the surface.
constexpr double MAX_GRID_MARKS = 200000;

// Draws the dots first and the pixel lines over them, in light or dark ink depending on the canvas
// background, which drawGrids works out once for both. Each grid gathers its marks into one path
// and paints it with a single call. The dot grid sets no transform and needs the surface to be in
// screen pixels already, while the pixel grid switches to device pixels between save and restore.
void drawDotGrid(State& state, double spacing, bool dark) {
  const Frame& f = state.frame;
  if (f.zoom < MIN_DOT_ZOOM || !(spacing > 0) || !std::isfinite(spacing)) return;
  // Doubling keeps the dots on multiples of the spacing: 8 at zoom 0.5 is 4 px apart, so the step
  // grows to 32, or 16 px. A spacing of 0 would never end the loop, hence the check above.
  double step = spacing;
  while (step * f.zoom < MIN_DOT_GAP_PX) step *= 2;
  DrawingSurface& s = *state.surface;
  const double width = s.width() / f.dpr, height = s.height() / f.dpr;
  const double radius = std::min(1.6, std::max(0.7, 0.9 * f.zoom));
  // These are the first and last multiples of the step inside the view, so no dot is centred
  // outside it.
  const double x0 = std::ceil(f.x / step), x1 = std::floor((f.x + width / f.zoom) / step);
  const double y0 = std::ceil(f.y / step), y1 = std::floor((f.y + height / f.zoom) / step);
  if ((x1 - x0 + 1) * (y1 - y0 + 1) > MAX_GRID_MARKS) return;
  s.setFillColour(dark ? "rgba(255,255,255,0.22)" : "rgba(15,18,22,0.18)");
  s.beginPath();
  for (double i = x0; i <= x1; ++i) {
    for (double j = y0; j <= y1; ++j) {
      const double sx = (i * step - f.x) * f.zoom, sy = (j * step - f.y) * f.zoom;
      // Moving to the start of each arc keeps a line from joining it to the previous dot.
      s.moveTo(sx + radius, sy);
      s.arc(sx, sy, radius, 0, 2 * PI);
    }
  }
  s.fill();
}

void drawPixelGrid(State& state, bool dark) {
  const Frame& f = state.frame;
  if (f.zoom < PIXEL_GRID_MIN_ZOOM) return;
  DrawingSurface& s = *state.surface;
  const double width = s.width(), height = s.height();
  const double x0 = std::ceil(f.x), x1 = std::floor(f.x + width / f.k);
  const double y0 = std::ceil(f.y), y1 = std::floor(f.y + height / f.k);
  // The two counts are added, not multiplied as for dots, since each mark is a whole line.
  if ((x1 - x0) + (y1 - y0) > MAX_GRID_MARKS) return;
  s.save();
  s.setTransform(IDENTITY);
  s.setStrokeColour(dark ? "rgba(255,255,255,0.12)" : "rgba(0,0,0,0.08)");
  s.setLineWidth(1);
  s.setLineDash({});
  s.beginPath();
  for (double x = x0; x <= x1; ++x) {
    // The half centres a line of width 1 on one device pixel so it stays sharp: x 1 with f.x 0.3
    // and k 4 gives 2.8, floored to 2 and drawn at 2.5.
    const double device = std::floor((x - f.x) * f.k) + 0.5;
    s.moveTo(device, 0);
    s.lineTo(device, height);
  }
  for (double y = y0; y <= y1; ++y) {
    const double device = std::floor((y - f.y) * f.k) + 0.5;
    s.moveTo(0, device);
    s.lineTo(width, device);
  }
  s.stroke();
  s.restore();
}

}  // namespace

void drawGrids(State& state) {
  const RenderOptions& options = *state.frame.options;
  if (!options.dotGrid && !options.showGrid) return;
  const bool dark = isDark(opaqueCanvasBackground(options.background));
  if (options.dotGrid) drawDotGrid(state, *options.dotGrid, dark);
  if (options.showGrid) drawPixelGrid(state, dark);
}

}  // namespace kovra::renderer
