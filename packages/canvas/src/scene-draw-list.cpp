// The draw list in painting order, the structural list of the outline view and culling.
#include "scene-state.hpp"

#include <algorithm>

namespace kovra {

namespace {

/// Pre-order walk of the page in painting order; visit returns false to skip a subtree.
template <typename Visit>
void walkPaintOrder(const KovraDocument& doc, const Node& pageNode, Visit&& visit) {
  std::vector<const Node*> pending;
  auto pushChildren = [&](const Node& node) {
    std::vector<std::string> order = childIdsInPaintOrder(node);
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
      if (const Node* child = doc.get(*it)) pending.push_back(child);
    }
  };
  pushChildren(pageNode);
  while (!pending.empty()) {
    const Node* node = pending.back();
    pending.pop_back();
    if (visit(*node)) pushChildren(*node);
  }
}

}  // namespace

void SceneGraph::State::ensureDrawList() {
  if (page.drawListValid) return;
  page.drawList.clear();
  page.drawOrder.clear();
  page.drawListValid = true;
  const Node* pageNode = doc->get(page.pageId);
  if (disposed || !pageNode || !pageNode->isPage()) return;
  page.drawList.reserve(page.nodes.size());
  walkPaintOrder(*doc, *pageNode, [&](const Node& node) {
    if (!node.flag(Field::visible)) return false;
    auto found = page.nodes.find(node.id);
    if (found == page.nodes.end()) return false;
    const NodeGeometry& geometry = found->second;
    page.drawOrder.emplace(node.id, page.drawList.size());
    page.drawList.push_back(DrawItem{node.id, &node, &geometry.world, &geometry.own, geometry.opacity, geometry.depth,
                                     geometry.clipChain, 0, {}});
    return true;
  });
}

void SceneGraph::State::ensureStructuralList() {
  if (page.structuralListValid) return;
  page.structuralList.clear();
  page.structuralListValid = true;
  const Node* pageNode = doc->get(page.pageId);
  if (disposed || !pageNode || !pageNode->isPage()) return;
  walkPaintOrder(*doc, *pageNode, [&](const Node& node) {
    auto found = page.nodes.find(node.id);
    if (found == page.nodes.end()) return false;
    const NodeGeometry& geometry = found->second;
    page.structuralList.push_back(
        DrawItem{node.id, &node, &geometry.world, &geometry.own, geometry.opacity, geometry.depth, {}, 0, {}});
    return true;
  });
}

DrawItem* SceneGraph::State::mutableItem(std::string_view id) {
  if (!page.drawListValid) return nullptr;
  auto it = page.drawOrder.find(id);
  return it == page.drawOrder.end() ? nullptr : &page.drawList[it->second];
}

DrawItems SceneGraph::State::visibleItems(const Rectangle& rect) {
  std::vector<const std::string*> candidates;
  page.index.queryIds(rect, candidates);
  const std::size_t total = page.drawList.size();
  std::vector<std::size_t> positions;
  positions.reserve(candidates.size());
  if (candidates.size() * 2 >= total) {
    // Many candidates: one ordered pass over the list beats sorting them.
    std::vector<char> marked(total, 0);
    for (const std::string* id : candidates) {
      auto it = page.drawOrder.find(*id);
      if (it != page.drawOrder.end()) marked[it->second] = 1;
    }
    for (std::size_t i = 0; i < total; ++i) {
      if (marked[i]) positions.push_back(i);
    }
  } else {
    for (const std::string* id : candidates) {
      auto it = page.drawOrder.find(*id);
      if (it != page.drawOrder.end()) positions.push_back(it->second);
    }
    std::sort(positions.begin(), positions.end());
  }
  DrawItems out;
  out.reserve(positions.size());
  for (std::size_t position : positions) {
    const DrawItem& item = page.drawList[position];
    bool clippedAway = std::any_of(item.clipChain.begin(), item.clipChain.end(), [&](const std::string& clipper) {
      const NodeGeometry* geometry = geometryOf(clipper);
      return geometry && geometry->hasOwn && !rectIntersects(geometry->own, rect);
    });
    if (!clippedAway) out.push_back(&item);
  }
  return out;
}

}  // namespace kovra
