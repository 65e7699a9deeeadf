// The draw list in painting order, the structural list of the outline view and culling.
#include "scene-state.hpp"

#include <algorithm>
#include <bit>

namespace kovra {

namespace {

/// Pre-order walk of the page in painting order; visit returns false to skip a subtree.
template <typename Visit>
void walkPaintOrder(const KovraDocument& doc, const Node& pageNode, Visit&& visit) {
  std::vector<const Node*> pending;
  std::vector<std::string> reordered;
  auto pushChildren = [&](const Node& node) {
    // Only auto-layout containers can reverse their paint order; others use the stored list.
    if (hasAutoLayout(node)) reordered = childIdsInPaintOrder(node);
    const std::vector<std::string>& order = hasAutoLayout(node) ? reordered : node.children;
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

void SceneGraph::State::buildList(bool structural) {
  std::vector<DrawItem>& list = structural ? page.structuralList : page.drawList;
  list.clear();
  (structural ? page.structuralListValid : page.drawListValid) = true;
  const Node* pageNode = doc->get(page.pageId);
  if (disposed || !pageNode || !pageNode->isPage()) return;
  list.reserve(page.nodes.size());
  walkPaintOrder(*doc, *pageNode, [&](const Node& node) {
    // The draw list skips hidden subtrees; the outline view's list keeps them, unclipped.
    if (!structural && !node.flag(Field::visible)) return false;
    auto found = page.nodes.find(node.id);
    if (found == page.nodes.end()) return false;
    NodeGeometry& geometry = found->second;
    if (!structural) geometry.drawIndex = list.size();
    list.push_back(DrawItem{node.id, &node, &geometry.world, &geometry.own, geometry.opacity, geometry.depth,
                            structural ? std::vector<std::string>{} : geometry.clipChain, 0, {}});
    return true;
  });
}

void SceneGraph::State::ensureDrawList() {
  if (!page.drawListValid) buildList(false);
}

void SceneGraph::State::ensureStructuralList() {
  if (!page.structuralListValid) buildList(true);
}

DrawItem* SceneGraph::State::mutableItem(std::string_view id) {
  if (!page.drawListValid) return nullptr;
  const NodeGeometry* geometry = geometryOf(id);
  if (!geometry || geometry->drawIndex >= page.drawList.size()) return nullptr;
  DrawItem& item = page.drawList[geometry->drawIndex];
  return item.world == &geometry->world ? &item : nullptr;
}

DrawItems SceneGraph::State::visibleItems(const Rectangle& rect) {
  // The index hands back each node's geometry record, which knows its draw position: no id
  // lookups on the way (they dominated the cost on large pages).
  std::vector<const void*> candidates;
  page.index.queryTags(rect, candidates);
  const std::size_t total = page.drawList.size();
  auto positionOf = [&](const void* tag) {
    const auto* geometry = static_cast<const NodeGeometry*>(tag);
    if (!geometry || geometry->drawIndex >= total) return SIZE_MAX;
    return page.drawList[geometry->drawIndex].world == &geometry->world ? geometry->drawIndex : SIZE_MAX;
  };
  // Candidates are put in painting order through a bit per draw position: one pass over
  // total/64 words beats both sorting the candidates and walking every item, on small and
  // large pages alike.
  std::vector<std::uint64_t>& bits = positionBits;
  bits.assign((total + 63) / 64, 0);
  std::size_t found = 0;
  for (const void* tag : candidates) {
    std::size_t position = positionOf(tag);
    if (position == SIZE_MAX) continue;
    bits[position / 64] |= std::uint64_t{1} << (position % 64);
    ++found;
  }
  std::vector<std::size_t> positions;
  positions.reserve(found);
  for (std::size_t word = 0; word < bits.size() && positions.size() < found; ++word) {
    for (std::uint64_t w = bits[word]; w != 0; w &= w - 1) {
      positions.push_back(word * 64 + static_cast<std::size_t>(std::countr_zero(w)));
    }
  }
  DrawItems out;
  out.reserve(positions.size());
  // Siblings share their chain: its verdict is kept while the chain repeats.
  const std::vector<std::string>* lastChain = nullptr;
  bool lastClipped = false;
  for (std::size_t position : positions) {
    const DrawItem& item = page.drawList[position];
    bool clippedAway = false;
    if (!item.clipChain.empty()) {
      if (lastChain && *lastChain == item.clipChain) {
        clippedAway = lastClipped;
      } else {
        clippedAway = std::any_of(item.clipChain.begin(), item.clipChain.end(), [&](const std::string& clipper) {
          const NodeGeometry* geometry = geometryOf(clipper);
          return geometry && geometry->hasOwn && !rectIntersects(geometry->own, rect);
        });
        lastChain = &item.clipChain;
        lastClipped = clippedAway;
      }
    }
    if (!clippedAway) out.push_back(&item);
  }
  return out;
}

}  // namespace kovra
