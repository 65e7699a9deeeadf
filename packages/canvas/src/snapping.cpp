/*
 * Finds the small shift that lines a moving rectangle up with guides, other objects, equal gaps or
 * a grid, each axis on its own. Guides and object edges compete by distance in one AxisSnap per
 * axis; equal spacing and then the grid are tried only where that left no offset. The result joins
 * the shifts and the indicators of both axes. The rectangle itself is not changed; the caller
 * applies dx and dy.
 */
#include "kovra/canvas/snapping.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "scene-candidates.hpp"
#include "snap-threshold.hpp"

namespace kovra {

namespace {

// The best snap found so far on one axis and the indicators that show it.
struct AxisSnap {
  // Starts at the threshold, so the first candidate must already be nearer than that.
  double best = 0;
  std::optional<double> offset;
  std::vector<SnapGuide> indicators;

  // Keeps a candidate only if it is strictly nearer than the best so far. On a tie the earlier
  // offer stays, so guides win over objects at the same distance, and a NaN candidate is refused.
  // A new best replaces the indicator of the old one.
  void offer(double candidate, const SnapGuide& indicator) {
    if (!(std::abs(candidate) < best)) return;
    best = std::abs(candidate);
    offset = candidate;
    indicators.assign(1, indicator);
  }
};

// Low edge, centre, high edge of a rectangle on an axis.
std::array<double, 3> valuesOn(const Rectangle& rect, Axis axis) noexcept {
  double low = axis == Axis::x ? rect.x : rect.y;
  double size = axis == Axis::x ? rect.width : rect.height;
  return {low, low + size / 2, low + size};
}

// The extent of a rectangle across an axis: the span an indicator on that axis covers.
std::array<double, 2> spanAcross(const Rectangle& rect, Axis axis) noexcept {
  return axis == Axis::x ? std::array<double, 2>{rect.y, rect.y + rect.height}
                         : std::array<double, 2>{rect.x, rect.x + rect.width};
}

void snapToLines(AxisSnap& snap, Axis axis, const std::vector<double>& lines, const Rectangle& moving) {
  std::array<double, 3> values = valuesOn(moving, axis);
  std::array<double, 2> span = spanAcross(moving, axis);
  for (double line : lines) {
    // The low edge, centre and high edge can each land on the line; the shift is line minus value.
    for (double value : values) snap.offer(line - value, {axis, line, span[0], span[1], SnapKind::guide, {}});
  }
}

void snapToTarget(AxisSnap& snap, Axis axis, const Rectangle& moving, const Rectangle& target) {
  std::array<double, 3> values = valuesOn(moving, axis);
  std::array<double, 3> targetValues = valuesOn(target, axis);
  std::array<double, 2> movingSpan = spanAcross(moving, axis);
  std::array<double, 2> targetSpan = spanAcross(target, axis);
  // The indicator runs across both rectangles, so it visibly connects the moving box with its
  // target.
  double start = std::min(movingSpan[0], targetSpan[0]);
  double end = std::max(movingSpan[1], targetSpan[1]);
  for (std::size_t i = 0; i < values.size(); ++i) {
    for (std::size_t j = 0; j < targetValues.size(); ++j) {
      // Only centre on centre counts as center; an edge meeting a centre is still an edge snap.
      SnapKind kind = i == 1 && j == 1 ? SnapKind::center : SnapKind::edge;
      snap.offer(targetValues[j] - values[i], {axis, targetValues[j], start, end, kind, {}});
    }
  }
}

// Equal gaps to the nearest targets left and right of the box, within the threshold.
void snapToEqualSpacing(AxisSnap& snap, const Rectangle& moving, const DrawItems& targets, double threshold) {
  double left = moving.x, right = moving.x + moving.width, middle = moving.y + moving.height / 2;
  const Rectangle* before = nullptr;
  const Rectangle* after = nullptr;
  for (const DrawItem* item : targets) {
    const Rectangle& bounds = *item->bounds;
    // Targets count as neighbours if the box's middle lies within their height extended by one
    // height above and below.
    if (!(middle >= bounds.y - bounds.height && middle <= bounds.y + 2 * bounds.height)) continue;
    double boundsRight = bounds.x + bounds.width;
    // Neighbours may overlap the box by up to the threshold, since the shift could still separate
    // them.
    if (boundsRight <= left + threshold && (before == nullptr || boundsRight > before->x + before->width)) {
      before = &bounds;
    }
    if (bounds.x >= right - threshold && (after == nullptr || bounds.x < after->x)) after = &bounds;
  }
  // Because of that tolerance a narrow target can qualify on both sides, and it cannot form two
  // gaps.
  if (before == nullptr || after == nullptr || before == after) return;
  double leftGap = left - (before->x + before->width);
  double rightGap = after->x - right;
  // With gaps of 10 and 20 the wanted gap is 15, so the box moves by +5 and both gaps become
  // equal.
  double wanted = (leftGap + rightGap) / 2;
  double offset = wanted - leftGap;
  if (!(std::abs(offset) <= threshold)) return;
  double distance = std::round(wanted);
  snap.offset = offset;
  snap.indicators.push_back({Axis::y, middle, before->x + before->width, left + offset, SnapKind::spacing, distance});
  snap.indicators.push_back({Axis::y, middle, right + offset, after->x, SnapKind::spacing, distance});
}

void snapToGrid(AxisSnap& snap, Axis axis, const Rectangle& moving, double gridSize, double threshold) {
  // Only the low edge is aligned to the grid: at size 10 a low edge of 23 snaps to 20, a shift of
  // -3, if the threshold allows it. A distance equal to the threshold is accepted here, unlike in
  // offer.
  double low = valuesOn(moving, axis)[0];
  double snapped = std::round(low / gridSize) * gridSize;
  if (!(std::abs(snapped - low) <= threshold)) return;
  std::array<double, 2> span = spanAcross(moving, axis);
  snap.offset = snapped - low;
  snap.indicators.push_back({axis, snapped, span[0], span[1], SnapKind::grid, {}});
}

}  // namespace

std::string_view snapKindName(SnapKind kind) noexcept {
  static constexpr std::array<std::string_view, 6> NAMES{"guide", "edge", "center", "spacing", "grid", "point"};
  return NAMES[static_cast<std::size_t>(kind)];
}

SnapResult computeSnap(SceneGraph& scene, const Rectangle& moving, const SnapOptions& options) {
  double threshold = snapThreshold(options.thresholdPx, options.zoom);
  AxisSnap x{threshold, {}, {}};
  AxisSnap y{threshold, {}, {}};
  snapToLines(x, Axis::x, options.guides.x, moving);
  snapToLines(y, Axis::y, options.guides.y, moving);

  DrawItems targets;
  if (options.snapToObjects && options.searchArea) {
    for (const DrawItem* item : drawnCandidates(scene, *options.searchArea)) {
      // Excluded ids are dropped here, so neither edge snapping nor equal spacing sees them.
      if (options.exclude.count(item->id) == 0) targets.push_back(item);
    }
  }
  for (const DrawItem* item : targets) {
    snapToTarget(x, Axis::x, moving, *item->bounds);
    snapToTarget(y, Axis::y, moving, *item->bounds);
  }
  // Equal spacing looks at left and right neighbours only, so it is tried for x alone.
  if (!x.offset) snapToEqualSpacing(x, moving, targets, threshold);
  if (options.snapToGrid && options.gridSize > 0) {
    if (!x.offset) snapToGrid(x, Axis::x, moving, options.gridSize, threshold);
    if (!y.offset) snapToGrid(y, Axis::y, moving, options.gridSize, threshold);
  }

  SnapResult result;
  result.dx = x.offset.value_or(0);
  result.dy = y.offset.value_or(0);
  result.guides = std::move(x.indicators);
  result.guides.insert(result.guides.end(), y.indicators.begin(), y.indicators.end());
  return result;
}

}  // namespace kovra
