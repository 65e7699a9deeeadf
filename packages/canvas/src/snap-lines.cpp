/*
 * Supplies the raw material for snapping: outline points of nodes and layout grid lines of frames,
 * all in world coordinates. A node's path is flattened, mapped through its world transform and
 * then reduced to the end points of its commands. Grid lines are computed in the frame's local
 * space and then carried over by scale and translation alone.
 */
#include <cmath>

#include "kovra/canvas/node-path.hpp"
#include "kovra/canvas/snapping.hpp"
#include "kovra/document-model/layout-grid.hpp"
#include "scene-candidates.hpp"

namespace kovra {

Path nodeWorldPath(SceneGraph& scene, std::string_view id) {
  const Node* node = scene.document().get(id);
  std::optional<Matrix> world = scene.worldTransform(id);
  // An unknown id or a node without a world transform yields an empty path, and so no snap points.
  if (node == nullptr || !world) return {};
  Path path = flattenPath(nodePath(*node));
  for (PathPoint& point : path.points) {
    Point mapped = applyToPoint(*world, point.x, point.y);
    point = {mapped.x, mapped.y};
  }
  return path;
}

std::vector<Point> pathSnapPoints(const Path& path) {
  std::vector<Point> points;
  points.reserve(path.size());
  forEachCommand(path, [&points](const PathCommandView& command) {
    // A close command only returns to a point that is already listed, so it adds none.
    if (command.verb == PathVerb::close) return;
    PathPoint end = command.end();
    points.push_back({end.x, end.y});
  });
  return points;
}

std::vector<Point> nodeSnapPoints(SceneGraph& scene, std::string_view id) {
  return pathSnapPoints(nodeWorldPath(scene, id));
}

Guides layoutGridLines(SceneGraph& scene, const Rectangle& area, const std::unordered_set<std::string>& exclude) {
  Guides lines;
  for (const DrawItem* item : drawnCandidates(scene, area)) {
    const Node& node = *item->node;
    if (node.type != NodeType::frame && node.type != NodeType::component) continue;
    const Value& grids = node.get(Field::layoutGrids);
    if (grids.size() == 0 || exclude.count(item->id) != 0 || item->bounds == nullptr) continue;
    const Matrix& world = *item->world;
    // Stripes of a turned or skewed frame are not axis lines.
    if (std::abs(world.b) > 1e-9 || std::abs(world.c) > 1e-9) continue;
    double width = node.number(Field::width), height = node.number(Field::height);
    for (const Value& grid : grids.asList()) {
      SnapLines local = snapLinesOf(grid, width, height);
      // With b and c near zero each axis maps on its own: at a = 2 and e = 100, local x 30 becomes
      // 160. Lines of several frames are appended without removing duplicates.
      for (double x : local.x) lines.x.push_back(world.a * x + world.e);
      for (double y : local.y) lines.y.push_back(world.d * y + world.f);
    }
  }
  return lines;
}

}  // namespace kovra
