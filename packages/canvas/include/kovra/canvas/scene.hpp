#pragma once
// The scene graph: a page of a document turned into what the renderer and the tools need —
// world transforms, own and subtree bounds, effective opacity, depth, clip chains, a spatial
// index, the draw list in painting order and the damaged rectangles. It follows the store's
// change notifications incrementally and lazily: a change only marks what it touched, and
// every query first brings the caches up to date. Nothing here throws; ids the scene does not
// hold give nothing (or opacity 1).

#include <kovra/canvas/draw-item.hpp>
#include <kovra/canvas/spatial-index.hpp>
#include <kovra/document-model/document.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kovra {

/// `set` keys that change how a node looks but not where it is.
bool isAppearanceKey(std::string_view key) noexcept;

constexpr std::size_t MAX_CACHED_PAGE_ENTRIES = 20000;

struct Damage {
  bool all = false;
  std::vector<Rectangle> rects;  // world rectangles
};

class SceneGraph {
 public:
  /// Subscribes to the store at once; without a page id, shows the document's first page.
  explicit SceneGraph(KovraDocument& doc, std::optional<std::string> pageId = {});
  ~SceneGraph();
  SceneGraph(const SceneGraph&) = delete;
  SceneGraph& operator=(const SceneGraph&) = delete;

  /// Unsubscribes, empties the index and drops the cached page. Final.
  void dispose();

  const std::string& pageId() const noexcept;
  void setPage(std::string_view pageId);
  const KovraDocument& document() const noexcept;

  std::optional<Matrix> worldTransform(std::string_view id);
  std::optional<Rectangle> boundsOf(std::string_view id);
  std::optional<Rectangle> subtreeBoundsOf(std::string_view id);
  double opacityOf(std::string_view id);
  /// The clip chain of an id (empty when unknown).
  std::vector<std::string> clipChainOf(std::string_view id);
  /// Union of each node's own bounds (a group's subtree bounds); nothing when none is known.
  std::optional<Rectangle> unionBounds(const std::vector<std::string>& ids);

  /// The whole page in painting order. The reference stays valid until the next query.
  const std::vector<DrawItem>& getDrawList();
  /// Items whose own bounds meet the world rectangle and whose clippers are not all off it.
  DrawItems getVisibleDrawList(const Rectangle& rect);
  /// Every node, hidden ones included, whose own bounds meet the rectangle, with empty clip chains.
  DrawItems getStructuralDrawList(const Rectangle& rect);
  /// Position in the draw list, or -1.
  int drawIndexOf(std::string_view id);
  const DrawItem* itemFor(std::string_view id);

  /// Ids of visible nodes whose own bounds meet the rectangle, in no particular order.
  std::vector<std::string> queryRect(const Rectangle& rect);

  /// The damage since the last call (then reset).
  Damage takeDamage();
  void invalidateAll();
  std::uint64_t contentEpoch() const noexcept;
  std::size_t nodeCount();
  SpatialIndexStats indexStats();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kovra
