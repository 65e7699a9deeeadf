#pragma once
// Where a moving box or a dragged ruler guide snaps.
//
// The threshold is thresholdPx / zoom world units. Candidates are tried in a fixed order
// and one is taken only when strictly nearer than the best so far (the best starts at the
// threshold), so earlier candidates win ties. Nodes are candidates only when the scene's
// spatial index returns them for `searchArea` (none without one) and they are drawn; they
// are tried in painting order. Nothing here fails: unknown ids, missing bounds and
// singular transforms simply do not snap.

#include <kovra/canvas/guides.hpp>
#include <kovra/canvas/path.hpp>
#include <kovra/canvas/scene.hpp>
#include <kovra/document-model/geometry.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace kovra {

enum class SnapKind : std::uint8_t { guide, edge, center, spacing, grid, point };

std::string_view snapKindName(SnapKind kind) noexcept;

/// A snap indicator: axis `x` is a vertical line at x = position spanning y from start to
/// end, axis `y` a horizontal one. `distance` is the rounded gap of a `spacing` indicator.
struct SnapGuide {
  Axis axis = Axis::x;
  double position = 0;
  double start = 0;
  double end = 0;
  SnapKind kind = SnapKind::edge;
  std::optional<double> distance;
  friend bool operator==(const SnapGuide&, const SnapGuide&) = default;
};

inline constexpr double SNAP_THRESHOLD_PX = 6;
/// The canvas searches the visible rectangle grown by this many screen pixels.
inline constexpr double SNAP_SEARCH_MARGIN_PX = 200;
/// Indicators are 1-pixel lines of this colour; a `point` snap of a guide is a mark this long.
inline constexpr std::string_view SNAP_INDICATOR_COLOUR = "#ff3b6b";
inline constexpr double SNAP_POINT_MARK_PX = 28;

struct SnapOptions {
  double zoom = 1;
  double thresholdPx = SNAP_THRESHOLD_PX;
  /// Ruler guides and layout-grid lines, tried first and in order.
  Guides guides;
  bool snapToObjects = true;
  std::optional<Rectangle> searchArea;
  std::unordered_set<std::string> exclude;
  bool snapToGrid = false;
  double gridSize = 0;
};

struct SnapResult {
  double dx = 0;
  double dy = 0;
  std::vector<SnapGuide> guides;  // x indicators, then y indicators
};

/// Snaps the moving box (left, centre, right; top, middle, bottom) in this order: to the
/// lines; to the bounds of the other nodes (`center` when both values are centres, else
/// `edge`, spanning both boxes); with no x snap, to equal gaps between the nearest nodes
/// left and right of the box whose bands [top − height, bottom + height] hold its middle
/// (two `spacing` indicators); and on an axis still without a snap, the left (top) edge to
/// the pixel grid.
SnapResult computeSnap(SceneGraph& scene, const Rectangle& moving, const SnapOptions& options = {});

struct GuideSnapOptions {
  double zoom = 1;
  double thresholdPx = SNAP_THRESHOLD_PX;
  /// The other ruler guides on the dragged guide's axis.
  std::vector<double> guides;
  std::optional<Rectangle> searchArea;
  /// Snap points of a node in world space (see nodeSnapPoints); none when not given.
  std::function<std::vector<Point>(const std::string& id)> points;
  bool snapToGrid = false;
  double gridSize = 0;
};

/// Where a dragged guide snaps. `start` and `end` give the indicator's extent on the other
/// axis; none for `guide` and `grid` snaps (drawn across the canvas), equal for a `point`.
struct GuideSnap {
  double position = 0;
  SnapKind kind = SnapKind::guide;
  std::optional<double> start;
  std::optional<double> end;
  friend bool operator==(const GuideSnap&, const GuideSnap&) = default;
};

/// Candidates in order: the other guides; the snap points of nodes whose extent on the
/// axis, grown by the threshold, holds the position; every node's low edge, centre and
/// high edge; only when nothing was found, the pixel grid.
std::optional<GuideSnap> snapGuide(SceneGraph& scene, Axis axis, double position,
                                   const GuideSnapOptions& options = {});

/// The node's outline (text as its box) in world space with only move, line, cubic and
/// close commands; empty for an id the scene does not hold.
Path nodeWorldPath(SceneGraph& scene, std::string_view id);
/// The end points of the move, line and cubic commands of a path.
std::vector<Point> pathSnapPoints(const Path& path);
/// pathSnapPoints of nodeWorldPath: what the canvas offers snapGuide as a node's points.
std::vector<Point> nodeSnapPoints(SceneGraph& scene, std::string_view id);

/// The layout-grid lines objects snap to: for every drawn frame or component in the area
/// that has layout grids, is not excluded, has bounds and whose world transform neither
/// turns nor skews, both edges of every stripe of each visible grid in world space
/// (x lines for columns and square grids, y lines for rows and square grids).
Guides layoutGridLines(SceneGraph& scene, const Rectangle& area, const std::unordered_set<std::string>& exclude = {});

}  // namespace kovra
