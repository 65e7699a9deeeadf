/*
 * Turns the spatial index's hits for an area into draw items by sorting their positions in the
 * draw list.
 */
#include "scene-candidates.hpp"

#include <algorithm>

namespace kovra {

DrawItems drawnCandidates(SceneGraph& scene, const Rectangle& area) {
  std::vector<int> positions;
  for (const std::string& id : scene.queryRect(area)) {
    int position = scene.drawIndexOf(id);
    // A visible node under a hidden parent is in the index but has no position.
    if (position >= 0) positions.push_back(position);
  }
  std::sort(positions.begin(), positions.end());
  const std::vector<DrawItem>& list = scene.getDrawList();
  DrawItems items;
  items.reserve(positions.size());
  for (int position : positions) items.push_back(&list[static_cast<std::size_t>(position)]);
  return items;
}

}  // namespace kovra
