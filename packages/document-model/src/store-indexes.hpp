#pragma once
// Secondary indexes of the store: ids of the nodes that have a feature. Private to the package.

#include <array>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "kovra/document-model/document.hpp"

namespace kovra::detail {

constexpr std::size_t STORE_INDEX_COUNT = 10;

/// "bindings", "library", "motion", "task", "decisions", "votes", "scroll", "layoutGrids",
/// "sliceNodes", "connector"; nothing for other names.
std::optional<std::size_t> storeIndexFromName(std::string_view name) noexcept;
bool nodeInIndex(std::size_t index, const Node& node) noexcept;

struct StoreIndexes {
  // Null until the index is first asked for.
  std::array<std::unique_ptr<IdSet>, STORE_INDEX_COUNT> sets;
  bool anyBuilt = false;  // lets edits skip index upkeep until an index is asked for
};

}  // namespace kovra::detail
