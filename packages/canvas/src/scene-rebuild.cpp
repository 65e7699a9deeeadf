// Revalidation: rebuilding the outermost dirty subtrees in place and re-uniting stale
// subtree bounds on demand. Walks are iterative so that deep trees cannot exhaust the stack.
#include "scene-state.hpp"

#include <kovra/document-model/transform.hpp>

#include <utility>

namespace kovra {

namespace {

// The first rectangle is taken as it is; uniting it with a zero rectangle would pull the origin
// into the bounds.
void unite(std::optional<Rectangle>& into, const Rectangle& rect) { into = into ? unionRect(*into, rect) : rect; }

/// Own bounds united with the children's subtree bounds; a node with neither takes its own box.
void storeSubtree(const Node& node, NodeGeometry& geometry, std::optional<Rectangle> children) {
  if (geometry.hasOwn) unite(children, geometry.own);
  // Only pages lack own bounds, so the fallback serves a page without child bounds, and its world
  // is the identity.
  geometry.subtree = children ? *children
                              : transformedBounds(geometry.world, node.number(Field::width), node.number(Field::height));
  geometry.hasSubtree = true;
}

}  // namespace

const NodeGeometry* SceneGraph::State::geometryOf(std::string_view id) const {
  auto it = page.nodes.find(id);
  return it == page.nodes.end() ? nullptr : &it->second;
}

// Brings geometry up to date before a query reads it. Draw lists are built separately, and the
// ancestors' subtree bounds are only marked stale, to be settled when asked for.
void SceneGraph::State::revalidate() {
  if (disposed) return;
  if (page.allDirty) {
    rebuildAll();
    return;
  }
  if (page.dirtyRoots.empty()) return;
  std::vector<std::string> roots;
  // A dirty node below another dirty node is dropped, since rebuilding the upper one walks through
  // it. With a frame and its grandchild both dirty, only the frame becomes a root.
  for (const auto& id : page.dirtyRoots) {
    bool covered = false;
    const Node* node = doc->get(id);
    for (int steps = 0; node && node->parent && steps < MAX_ANCESTOR_WALK; ++steps) {
      if (page.dirtyRoots.count(*node->parent)) {
        covered = true;
        break;
      }
      node = doc->get(*node->parent);
    }
    if (!covered) roots.push_back(id);
  }
  page.dirtyRoots.clear();
  for (const auto& id : roots) {
    const Node* node = doc->get(id);
    if (!node) {
      forget(id);
      continue;
    }
    // The node still exists but now sits on another page or on none, so its descendants leave this
    // page's caches with it.
    const Node* pageNode = doc->pageOf(id);
    if (!pageNode || pageNode->id != page.pageId) {
      forgetSubtree(id);
      continue;
    }
    rebuildRoot(*node);
    markAncestorsStale(*node);
    // These are the bounds after the edit; recordDamage took those from before it. A node moved
    // from x = 0 to x = 100 thus has both places repainted.
    if (!damage.all) {
      const NodeGeometry* geometry = geometryOf(id);
      if (geometry && geometry->hasSubtree) damage.rects.push_back(geometry->subtree);
    }
  }
}

// Starts from a fresh PageGeometry and keeps only the page id, the emptied index and the old node
// count, which sizes the new map. The fresh record has allDirty set and both lists invalid; the
// flag is cleared here, while the lists wait for their next use.
void SceneGraph::State::rebuildAll() {
  SpatialIndex index = std::move(page.index);
  index.clear();
  std::string pageId = std::move(page.pageId);
  std::size_t expected = page.nodes.size();
  page = PageGeometry{};
  page.pageId = std::move(pageId);
  page.index = std::move(index);
  page.nodes.reserve(expected);
  page.allDirty = false;
  const Node* pageNode = doc->get(page.pageId);
  if (pageNode && pageNode->isPage()) rebuildSubtree(*pageNode, IDENTITY, 1, 0, {});
}

// Works out what a full walk would have handed down to this node, so that a partial rebuild gives
// the same result. The clip chain must grow in the order used by rebuildSubtree: the parent's
// chain, the parent itself if it clips, then the active mask.
void SceneGraph::State::rebuildRoot(const Node& node) {
  if (node.isPage() || !node.parent) {
    rebuildSubtree(node, IDENTITY, 1, 0, {});
    return;
  }
  const std::string& parentId = *node.parent;
  const NodeGeometry* parent = geometryOf(parentId);
  std::vector<std::string> chain = parent ? parent->clipChain : std::vector<std::string>{};
  if (page.clippers.count(parentId)) chain.push_back(parentId);
  if (page.parentsWithMask.count(parentId)) {
    // Only parents known to hold masks pay for the walk over the earlier siblings.
    if (const Node* parentNode = doc->get(parentId)) {
      const Node* active = nullptr;
      // The last active mask before the node wins. With children m1, a, m2, b, where m1 and m2 are
      // active masks, a is clipped by m1 and b by m2 alone.
      for (const auto& siblingId : parentNode->children) {
        if (siblingId == node.id) break;
        const Node* sibling = doc->get(siblingId);
        if (sibling && isActiveMask(*sibling)) active = sibling;
      }
      if (active) chain.push_back(active->id);
    }
  }
  rebuildSubtree(node, parent ? parent->world : IDENTITY, parent ? parent->opacity : 1, parent ? parent->depth + 1 : 1,
                 std::move(chain));
}

// Depth-first walk with one Frame per open node. On the way down, enter writes the world matrix,
// opacity, clip chain and index entry, which need the parent's finished values; once the children
// are used up, the subtree bounds are stored and passed to the frame below on the stack.
void SceneGraph::State::rebuildSubtree(const Node& root, const Matrix& parentWorld, double parentOpacity, int depth,
                                       std::vector<std::string> chain) {
  struct Frame {
    const Node* node;
    NodeGeometry* geometry;
    bool clips;
    std::size_t next = 0;
    const Node* activeMask = nullptr;
    bool hasMasks = false;
    std::optional<Rectangle> children;
  };
  std::vector<Frame> stack;
  auto enter = [&](const Node& node, const Matrix& world, double opacity, int level, std::vector<std::string> clip) {
    // An existing record is reused in place, so the pointers that draw items hold to its world and
    // own bounds stay good.
    NodeGeometry& geometry = page.nodes[node.id];
    bool isPage = node.isPage();
    geometry.world = isPage ? IDENTITY : multiply(world, localTransform(node));
    // Opacity multiplies down the tree: 0.5 inside 0.5 gives 0.25. A page starts again at 1.
    geometry.opacity = isPage ? 1 : opacity * node.number(Field::opacity, 1);
    geometry.depth = level;
    // Draw items point at the matrix and bounds but hold copies of opacity and clip chain, so a
    // list that stays valid needs these two written through. The epoch moves only if one of them
    // differs.
    if (page.drawListValid) {
      if (DrawItem* item = mutableItem(node.id)) {
        if (item->opacity != geometry.opacity || item->clipChain != clip) {
          item->opacity = geometry.opacity;
          item->clipChain = clip;
          ++item->epoch;
        }
      }
    }
    geometry.clipChain = std::move(clip);
    geometry.hasOwn = !isPage;
    if (isPage) {
      page.index.remove(node.id);
    } else {
      geometry.own = transformedBounds(geometry.world, node.number(Field::width), node.number(Field::height));
      // Only the node's own flag counts here; nodes under a hidden parent stay indexed and are
      // left out by the draw list.
      if (node.flag(Field::visible)) {
        page.index.update(node.id, geometry.own, &geometry);
      } else {
        page.index.remove(node.id);
      }
    }
    bool clips = clipsContent(node);
    if (clips) {
      page.clippers.insert(node.id);
    } else if (!page.clippers.empty()) {
      page.clippers.erase(node.id);
    }
    if (!page.staleSubtrees.empty()) page.staleSubtrees.erase(node.id);
    stack.push_back(Frame{&node, &geometry, clips, 0, nullptr, false, std::nullopt});
  };

  enter(root, parentWorld, parentOpacity, depth, std::move(chain));
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next < frame.node->children.size()) {
      const Node* child = doc->get(frame.node->children[frame.next++]);
      if (!child) continue;
      // The clip chain is put together before this child can become the active mask, so a mask
      // never clips itself, only the siblings after it.
      std::vector<std::string> clip = frame.geometry->clipChain;
      if (frame.clips) clip.push_back(frame.node->id);
      if (frame.activeMask) clip.push_back(frame.activeMask->id);
      if (isActiveMask(*child)) frame.activeMask = child;
      // The parent is recorded for any node flagged as a mask, so that updateMaskNeighbourhood can
      // still find the former parent once the mask is moved or deleted.
      if (child->flag(Field::isMask)) {
        page.maskParent.insert_or_assign(child->id, frame.node->id);
        frame.hasMasks = true;
      } else if (!page.maskParent.empty()) {
        page.maskParent.erase(child->id);
      }
      const NodeGeometry& parent = *frame.geometry;
      // enter may reallocate the stack, so frame must not be used after it; parent refers to a map
      // record, which does not move.
      enter(*child, parent.world, parent.opacity, parent.depth + 1, std::move(clip));
      continue;
    }
    if (frame.hasMasks) {
      page.parentsWithMask.insert(frame.node->id);
    } else if (!page.parentsWithMask.empty()) {
      page.parentsWithMask.erase(frame.node->id);
    }
    storeSubtree(*frame.node, *frame.geometry, frame.children);
    Rectangle subtree = frame.geometry->subtree;
    stack.pop_back();
    if (!stack.empty()) unite(stack.back().children, subtree);
  }
}

// Drops one node from the caches keyed by id; its children are left to forgetSubtree.
void SceneGraph::State::forget(std::string_view id) {
  auto it = page.nodes.find(id);
  if (it != page.nodes.end()) page.nodes.erase(it);
  page.index.remove(id);
  if (auto mask = page.maskParent.find(id); mask != page.maskParent.end()) page.maskParent.erase(mask);
  if (auto found = page.parentsWithMask.find(id); found != page.parentsWithMask.end()) page.parentsWithMask.erase(found);
  if (auto found = page.clippers.find(id); found != page.clippers.end()) page.clippers.erase(found);
  if (auto found = page.staleSubtrees.find(id); found != page.staleSubtrees.end()) page.staleSubtrees.erase(found);
}

void SceneGraph::State::forgetSubtree(std::string_view id) {
  std::vector<std::string> pending{std::string(id)};
  while (!pending.empty()) {
    // Moved out first, because inserting the children may reallocate pending.
    std::string next = std::move(pending.back());
    pending.pop_back();
    if (const Node* node = doc->get(next)) pending.insert(pending.end(), node->children.begin(), node->children.end());
    forget(next);
  }
}

void SceneGraph::State::markAncestorsStale(const Node& node) {
  const Node* parent = node.parent ? doc->get(*node.parent) : nullptr;
  for (int steps = 0; parent && steps < MAX_ANCESTOR_WALK; ++steps) {
    // A parent that is already stale had its ancestors marked at that time, so the walk can end.
    if (!page.staleSubtrees.insert(parent->id).second) return;
    parent = parent->parent ? doc->get(*parent->parent) : nullptr;
  }
}

// Each entry is visited twice: first it pushes its stale children, then, when they are done and it
// is on top again, it unites their bounds. Children that are not stale contribute their stored
// bounds without a walk.
void SceneGraph::State::settleSubtree(std::string_view id) {
  if (!page.staleSubtrees.count(id)) return;
  std::vector<std::pair<std::string, bool>> stack{{std::string(id), false}};
  while (!stack.empty() && stack.size() <= static_cast<std::size_t>(MAX_ANCESTOR_WALK)) {
    auto& [nodeId, expanded] = stack.back();
    const Node* node = doc->get(nodeId);
    auto geometry = page.nodes.find(nodeId);
    if (!node || geometry == page.nodes.end()) {
      page.staleSubtrees.erase(nodeId);
      stack.pop_back();
      continue;
    }
    if (!expanded) {
      expanded = true;
      for (const auto& childId : node->children) {
        if (page.staleSubtrees.count(childId)) stack.emplace_back(childId, false);
      }
      continue;
    }
    std::optional<Rectangle> children;
    for (const auto& childId : node->children) {
      const NodeGeometry* child = geometryOf(childId);
      if (child && child->hasSubtree) unite(children, child->subtree);
    }
    storeSubtree(*node, geometry->second, children);
    // nodeId refers into the top stack entry, so it must be used before the pop.
    page.staleSubtrees.erase(nodeId);
    stack.pop_back();
  }
}

// Called while the cache still holds the geometry from before the change. Settling comes first, or
// a stale union could miss where a descendant was last drawn.
void SceneGraph::State::recordDamage(std::string_view id) {
  if (damage.all) return;
  settleSubtree(id);
  const NodeGeometry* geometry = geometryOf(id);
  if (!geometry) return;
  if (geometry->hasSubtree) {
    damage.rects.push_back(geometry->subtree);
  } else if (geometry->hasOwn) {
    damage.rects.push_back(geometry->own);
  }
}

}  // namespace kovra
