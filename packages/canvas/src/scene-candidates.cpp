#include "scene-candidates.hpp"

#include <algorithm>
#include <utility>

namespace kovra {

DrawItems drawnCandidates(SceneGraph& scene, const Rectangle& area) {
  std::vector<std::pair<int, const DrawItem*>> ordered;
  for (const std::string& id : scene.queryRect(area)) {
    int index = scene.drawIndexOf(id);
    if (index < 0) continue;
    if (const DrawItem* item = scene.itemFor(id)) ordered.emplace_back(index, item);
  }
  std::sort(ordered.begin(), ordered.end(),
            [](const auto& left, const auto& right) { return left.first < right.first; });
  DrawItems items;
  items.reserve(ordered.size());
  for (const auto& entry : ordered) items.push_back(entry.second);
  return items;
}

}  // namespace kovra
