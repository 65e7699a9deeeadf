#pragma once
// Per-type default records shared by every node of the type. Private to the package.

#include <array>
#include <bitset>
#include <vector>

#include "kovra/document-model/nodes.hpp"

namespace kovra::detail {

struct NodeTemplate {
  NodeType type;
  std::vector<Field> order;  // the type's fields in model order
  std::array<Value, FIELD_COUNT> defaults;
  std::bitset<FIELD_COUNT> present;
};

const NodeTemplate& templateFor(NodeType type) noexcept;

}  // namespace kovra::detail
