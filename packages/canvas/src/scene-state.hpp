#pragma once
// The scene graph's caches and the steps that keep them current, shared by the scene's
// source files (scene.cpp: queries; scene-changes.cpp: store notifications;
// scene-rebuild.cpp: revalidation; scene-draw-list.cpp: painting order and culling).

#include <kovra/canvas/scene.hpp>

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace kovra {

/// Ids are looked up by string_view without building a string.
struct SceneIdHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view id) const noexcept { return std::hash<std::string_view>{}(id); }
};
template <typename T>
using SceneIdMap = std::unordered_map<std::string, T, SceneIdHash, std::equal_to<>>;
using SceneIdSet = std::unordered_set<std::string, SceneIdHash, std::equal_to<>>;

/// Parent walks stop after this many levels (cyclic or absurdly deep chains).
constexpr int MAX_ANCESTOR_WALK = 10000;

/// What the scene knows about one node of the page. Map nodes never move, so `world` and
/// `own` are the stable records draw items point at.
struct NodeGeometry {
  Matrix world;
  Rectangle own;
  bool hasOwn = false;  // pages have no own bounds
  Rectangle subtree;
  bool hasSubtree = false;
  double opacity = 1;
  int depth = 0;
  std::vector<std::string> clipChain;
  /// Position in the draw list when drawList[drawIndex].world == &world (checked on use,
  /// so stale values after a rebuild of the list are harmless): the draw order by id.
  std::size_t drawIndex = SIZE_MAX;
};

/// The caches of one page.
struct PageGeometry {
  std::string pageId;
  SceneIdMap<NodeGeometry> nodes;
  SpatialIndex index;
  SceneIdMap<std::string> maskParent;  // mask id → its parent id
  SceneIdSet parentsWithMask;
  SceneIdSet clippers;
  SceneIdSet dirtyRoots;
  SceneIdSet staleSubtrees;
  bool allDirty = true;
  std::vector<DrawItem> drawList;
  bool drawListValid = false;
  std::vector<DrawItem> structuralList;  // every node, hidden ones included
  bool structuralListValid = false;

  void invalidateDrawList() noexcept {
    drawListValid = false;
    structuralListValid = false;
  }
  /// True when nothing is pending and the page can be kept as it is.
  bool complete() const noexcept { return !allDirty && drawListValid && dirtyRoots.empty(); }
};

struct SceneGraph::State {
  KovraDocument* doc = nullptr;
  std::function<void()> unsubscribe;
  bool disposed = false;
  PageGeometry page;
  std::unique_ptr<PageGeometry> cachedPage;
  Damage damage;
  std::uint64_t contentEpoch = 0;
  std::vector<std::uint64_t> positionBits;  // scratch of visibleItems

  // scene-changes.cpp
  void onChange(const Change& change);
  bool isRelevant(std::string_view id) const;
  void updateMaskNeighbourhood(std::string_view id);
  void updateClipRole(std::string_view id);

  // scene-rebuild.cpp
  void revalidate();
  void rebuildAll();
  void rebuildRoot(const Node& node);
  void rebuildSubtree(const Node& root, const Matrix& parentWorld, double parentOpacity, int depth,
                      std::vector<std::string> chain);
  void forget(std::string_view id);
  void forgetSubtree(std::string_view id);
  void markAncestorsStale(const Node& node);
  /// Re-unions the subtree bounds of a stale node (stale children first).
  void settleSubtree(std::string_view id);
  void recordDamage(std::string_view id);
  const NodeGeometry* geometryOf(std::string_view id) const;

  // scene-draw-list.cpp
  void buildList(bool structural);
  void ensureDrawList();
  void ensureStructuralList();
  DrawItem* mutableItem(std::string_view id);
  DrawItems visibleItems(const Rectangle& rect);
};

}  // namespace kovra
