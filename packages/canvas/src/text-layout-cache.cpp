// Reusing text geometries while a node's layout inputs stay the same stored values.

#include "kovra/canvas/text-layout.hpp"

namespace kovra {

const TextGeometry& TextLayoutCache::geometryFor(const TextMeasure& measure, const Node& node) {
  LayoutInputs inputs = layoutInputs(node);
  auto found = entries_.find(node.id);
  if (found != entries_.end() && sameLayoutInputs(found->second.inputs, inputs)) return found->second.geometry;
  TextGeometry geometry = textGeometry(measure, node);
  Entry& entry = entries_[node.id];
  entry.inputs = std::move(inputs);
  entry.geometry = std::move(geometry);
  return entry.geometry;
}

}  // namespace kovra
