/*
 * Decides which of the store's feature indexes a node belongs to. A name becomes a position by a
 * search of INDEX_NAMES, and nodeInIndex takes that position and tests the node's fields, so both
 * depend on the same numbering. The code keeps no state and leaves the node unchanged.
 */
#include "store-indexes.hpp"

namespace kovra::detail {
namespace {

// The position here is the number the switch in nodeInIndex uses: "task" is 3 and is tested by
// case 3, so reorder both together.
constexpr std::array<std::string_view, STORE_INDEX_COUNT> INDEX_NAMES = {
    "bindings", "library", "motion", "task", "decisions", "votes", "scroll", "layoutGrids", "sliceNodes", "connector"};

// A stored false counts as unset, while a number or string counts as set, even 0.
bool isSet(const Value& value) noexcept { return !value.isNullish() && !(value.isBool() && !value.asBool()); }

// A track without keyframes doesn't count, so motion whose tracks are all empty stays out of the
// index.
bool hasKeyframes(const Value& motion) noexcept {
  for (const Value& track : motion["tracks"].asList()) {
    if (track["keyframes"].size() > 0) return true;
  }
  return false;
}

}  // namespace

std::optional<std::size_t> storeIndexFromName(std::string_view name) noexcept {
  for (std::size_t i = 0; i < STORE_INDEX_COUNT; ++i) {
    if (INDEX_NAMES[i] == name) return i;
  }
  return std::nullopt;
}

bool nodeInIndex(std::size_t index, const Node& node) noexcept {
  switch (index) {
    case 0: return node.get(Field::bindings).size() > 0;
    case 1: return node.type == NodeType::component && isSet(node.get(Field::library));
    case 2: return node.get(Field::motion).isRecord() && hasKeyframes(node.get(Field::motion));
    case 3: return !node.get(Field::task).isNullish();
    case 4: return node.get(Field::decisions).size() > 0;
    case 5: return node.get(Field::votes).size() > 0;
    case 6: {
      const Value& scroll = node.get(Field::scroll);
      return node.type == NodeType::frame && scroll.isString() && scroll.asString() != "none";
    }
    case 7:
      return (node.type == NodeType::frame || node.type == NodeType::component) &&
             node.get(Field::layoutGrids).size() > 0;
    case 8: return node.type == NodeType::slice;
    case 9: return !node.get(Field::connector).isNullish();
    default: return false;
  }
}

}  // namespace kovra::detail
