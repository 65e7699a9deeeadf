/*
 * Picks the position that a guide at a given coordinate snaps to on one axis. Other guides, then
 * item points, then item edges and centres are offered to one NearestGuideSnap, whose best
 * distance shrinks with each accepted offer, so on an exact tie the earlier kind wins. The grid is
 * tried only when none of these was near enough.
 */
#include <array>
#include <cmath>

#include "kovra/canvas/snapping.hpp"
#include "scene-candidates.hpp"
#include "snap-threshold.hpp"

namespace kovra {

namespace {

// The nearest candidate so far; a candidate counts only when strictly nearer.
struct NearestGuideSnap {
  double position = 0;
  double best = 0;
  std::optional<GuideSnap> snap;

  void offer(double candidate, SnapKind kind, std::optional<double> start = {}, std::optional<double> end = {}) {
    double distance = std::abs(candidate - position);
    // Written as a negation so that a NaN distance is turned away too.
    if (!(distance < best)) return;
    best = distance;
    snap = GuideSnap{candidate, kind, start, end};
  }
};

struct Extent {
  double low = 0, high = 0;
};

Extent extentOn(const Rectangle& rect, Axis axis) noexcept {
  return axis == Axis::x ? Extent{rect.x, rect.x + rect.width} : Extent{rect.y, rect.y + rect.height};
}

Axis across(Axis axis) noexcept { return axis == Axis::x ? Axis::y : Axis::x; }

}  // namespace

std::optional<GuideSnap> snapGuide(SceneGraph& scene, Axis axis, double position, const GuideSnapOptions& options) {
  if (!std::isfinite(position)) return std::nullopt;
  double threshold = snapThreshold(options.thresholdPx, options.zoom);
  NearestGuideSnap nearest{position, threshold, {}};
  for (double guide : options.guides) nearest.offer(guide, SnapKind::guide);

  DrawItems items;
  if (options.searchArea) items = drawnCandidates(scene, *options.searchArea);
  if (options.points) {
    for (const DrawItem* item : items) {
      Extent extent = extentOn(*item->bounds, axis);
      // Saves asking for the points of an item whose extent, widened by the threshold, does not
      // reach the position.
      if (!(position >= extent.low - threshold && position <= extent.high + threshold)) continue;
      for (const Point& point : options.points(item->id)) {
        double along = axis == Axis::x ? point.x : point.y;
        double other = axis == Axis::x ? point.y : point.x;
        // A point has no length across the axis, so its start and end are the same.
        nearest.offer(along, SnapKind::point, other, other);
      }
    }
  }
  for (const DrawItem* item : items) {
    Extent extent = extentOn(*item->bounds, axis);
    Extent span = extentOn(*item->bounds, across(axis));
    nearest.offer(extent.low, SnapKind::edge, span.low, span.high);
    nearest.offer((extent.low + extent.high) / 2, SnapKind::center, span.low, span.high);
    nearest.offer(extent.high, SnapKind::edge, span.low, span.high);
  }

  if (!nearest.snap && options.snapToGrid && options.gridSize > 0) {
    // With gridSize 8, position 21 gives 2.625, rounded to 3, so 24; it is taken when the
    // threshold is at least 3.
    double snapped = std::round(position / options.gridSize) * options.gridSize;
    if (std::abs(snapped - position) <= threshold) nearest.snap = GuideSnap{snapped, SnapKind::grid, {}, {}};
  }
  return nearest.snap;
}

}  // namespace kovra
