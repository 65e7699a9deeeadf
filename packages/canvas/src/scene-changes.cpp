// How the scene follows the store: each notification only marks what the transaction
// touched (dirty roots, stale subtrees, damage, item epochs); revalidation does the work.
#include "scene-state.hpp"

namespace kovra {

namespace {

struct Classified {
  SceneIdSet geometry;    // named by an operation that may move or reshape it
  SceneIdSet appearance;  // named only by sets of appearance keys
  SceneIdSet named;       // named by any operation other than an appearance set
  bool orderMayChange = false;
  bool layoutSet = false;
  std::vector<std::string> layoutIds;
};

Classified classify(const Transaction& tx) {
  Classified out;
  for (const Operation& op : tx.ops) {
    bool appearanceSet = op.t == OpKind::set && isAppearanceKey(op.keyName());
    if (appearanceSet) {
      if (!out.geometry.count(op.id)) out.appearance.insert(op.id);
    } else {
      out.appearance.erase(op.id);
      out.geometry.insert(op.id);
      out.named.insert(op.id);
    }
    if (op.t != OpKind::set || op.keyName() == "visible") out.orderMayChange = true;
    if (op.t == OpKind::set && op.keyName() == "layout") out.layoutIds.push_back(op.id);
  }
  return out;
}

}  // namespace

bool SceneGraph::State::isRelevant(std::string_view id) const {
  if (page.nodes.count(id)) return true;
  const Node* pageNode = doc->pageOf(id);
  return pageNode && pageNode->id == page.pageId;
}

void SceneGraph::State::updateMaskNeighbourhood(std::string_view id) {
  const Node* node = doc->get(id);
  auto was = page.maskParent.find(id);
  bool isMask = node && node->flag(Field::isMask);
  if (was != page.maskParent.end() || isMask) {
    if (was != page.maskParent.end() && doc->has(was->second)) page.dirtyRoots.insert(was->second);
    if (node && node->parent) page.dirtyRoots.insert(*node->parent);
    page.invalidateDrawList();
  } else if (node && node->parent && page.parentsWithMask.count(*node->parent)) {
    page.dirtyRoots.insert(*node->parent);
  }
}

void SceneGraph::State::updateClipRole(std::string_view id) {
  const Node* node = doc->get(id);
  bool clips = node && clipsContent(*node);
  auto it = page.clippers.find(id);
  if (clips == (it != page.clippers.end())) return;
  if (clips) {
    page.clippers.emplace(id);
  } else {
    page.clippers.erase(it);
  }
  if (node) page.dirtyRoots.emplace(id);
  page.invalidateDrawList();
}

void SceneGraph::State::onChange(const Change& change) {
  if (disposed) return;
  ++contentEpoch;
  cachedPage.reset();
  Classified ops = classify(change.transaction());
  for (const auto& id : ops.layoutIds) {
    if (isRelevant(id)) page.invalidateDrawList();
  }
  if (page.allDirty) return;  // the next query rebuilds everything anyway

  const IdSet& structural = change.structural();
  const IdSet& touched = change.touched();
  const IdSet& tree = change.tree();
  // Relevance is decided once, before any cache entry is forgotten.
  SceneIdSet relevant;
  for (const IdSet* set : {&structural, &touched, &tree}) {
    for (const auto& id : *set) {
      if (!relevant.count(id) && isRelevant(id)) relevant.insert(id);
    }
  }
  // Each id once, though it may sit in several sets.
  for (const auto& id : relevant) recordDamage(id);
  if (page.drawListValid) {
    SceneIdSet bumped;
    for (const IdSet* set : {&structural, &touched, &tree}) {
      for (const auto& id : *set) {
        DrawItem* item = mutableItem(id);
        if (item && bumped.insert(id).second) ++item->epoch;
      }
    }
  }
  for (const auto& id : structural) {
    if (!relevant.count(id)) continue;
    const Node* node = doc->get(id);
    if (node && node->isPage() && !ops.named.count(id) && !page.parentsWithMask.count(id)) {
      page.staleSubtrees.insert(id);
      continue;
    }
    page.dirtyRoots.insert(id);
    updateMaskNeighbourhood(id);
    updateClipRole(id);
  }
  for (const auto& id : touched) {
    if (!relevant.count(id)) continue;
    bool appearanceOnly = ops.appearance.count(id) > 0;
    // Appearance keys decide neither masking nor clipping, so such edits rebuild nothing.
    if (!appearanceOnly) {
      updateMaskNeighbourhood(id);
      updateClipRole(id);
    }
    if (!doc->has(id)) {
      forget(id);
    } else if (!appearanceOnly) {
      page.dirtyRoots.insert(id);
    }
  }
  if (ops.orderMayChange) {
    for (const auto& id : tree) {
      if (relevant.count(id)) {
        page.invalidateDrawList();
        break;
      }
    }
  }
}

}  // namespace kovra
