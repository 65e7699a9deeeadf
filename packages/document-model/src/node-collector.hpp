#pragma once
// Builds nodes straight from a compact file's node table as it is read (see
// json-node-table.hpp): no record per node is made. Private to the package.
//
// A node's fields are gathered while its record is read and stored in one go at its end
// (see FieldTable::setMany), their block cut from an arena like the values read with it.
// An entry that is not a record or has no known type is dropped with the "Removed
// malformed node" warning, as repair does for a parsed file.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "json-node-table.hpp"
#include "kovra/document-model/nodes.hpp"
#include "value-heap.hpp"

namespace kovra::detail {

class NodeCollector final : public NodeTableReader {
 public:
  std::vector<Node> nodes;
  std::vector<std::string> warnings;

  void beginNode(std::string_view id) override;
  void field(std::string_view key, Value& value) override;
  void endNode() override;
  void otherEntry(std::string_view id, Value& value) override;

 private:
  // What a key of a node record names.
  enum class KeyKind : std::uint8_t { field, id, type, parent, children, other };
  struct Key {
    KeyKind kind;
    Field field;  // for KeyKind::field
  };
  Key classify(std::string_view key) noexcept;

  // The same few keys come in every node record: what each one names is remembered by
  // its length and end bytes, so most keys cost one comparison instead of a name lookup.
  struct Remembered {
    std::string_view name;  // a field name or a structural key (static text); empty when unused
    Key key;
  };
  std::array<Remembered, 64> remembered_{};

  // The entry being read.
  std::string id_;
  std::optional<NodeType> type_;  // once a known type was read
  std::optional<std::string> parent_;
  std::vector<std::string> children_;
  std::vector<std::pair<Field, Value>> fields_;  // known fields in the order read
  Record extras_;                                // other keys
  ValueArena arena_;                             // field blocks
};

}  // namespace kovra::detail
