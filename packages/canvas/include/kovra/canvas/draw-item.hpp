#pragma once
// One entry of a page's draw list, as the scene graph hands it to the renderer and the tools.
//
// `world` and `bounds` point at the very records the scene keeps in its caches: the scene
// updates them in place, so an item sees new geometry without the list being rebuilt. `node`
// points at the store's record. Pointers stay valid until the scene rebuilds its draw list
// (any change of painting order) or is disposed; the scene never hands out an item whose
// node is gone.

#include <kovra/document-model/geometry.hpp>
#include <kovra/document-model/nodes.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kovra {

/// What the renderer remembers about an item between frames; valid while `epoch` equals the
/// item's epoch. Owned and interpreted by the renderer only.
struct DrawItemMemo {
  std::uint64_t epoch = UINT64_MAX;
  // Which renderer keeps a dense record of the item, where, and the record's serial: it is
  // used only while all still match (a new item at the same address has none).
  const void* stepOwner = nullptr;
  std::uint64_t stepToken = 0;
  std::size_t stepIndex = 0;
  bool overhangKnown = false;
  double overhang = 0;  // node units; infinity when unbounded
  std::int8_t plainBox = -1;  // -1 unknown, 0 no, 1 yes
  std::string plainColour;
  std::int8_t smallColour = -1;  // -1 unknown, 0 none, 1 known
  std::string firstColour;
  std::shared_ptr<void> facts;  // the renderer's other per-node facts (its own type), or null
};

struct DrawItem {
  std::string id;
  const Node* node = nullptr;
  const Matrix* world = nullptr;
  const Rectangle* bounds = nullptr;
  double opacity = 1;  // the node's opacity times all its ancestors'
  int depth = 0;       // 0 for the page, 1 for its children, ...
  std::vector<std::string> clipChain;  // ids whose outline clips this item, outermost first
  std::uint64_t epoch = 0;  // grows whenever the node's appearance may have changed
  mutable DrawItemMemo memo;
};

/// A list of items in painting order (the scene owns the items).
using DrawItems = std::vector<const DrawItem*>;

}  // namespace kovra
