#pragma once
// Builds nodes straight from a compact file's node table as it is read (see
// json-node-table.hpp): no record per node is made. Private to the package.
//
// A node is made once its `type` is known (fields read before it wait); an entry that is
// not a record or has no known type is dropped with the "Removed malformed node" warning,
// as repair does for a parsed file.

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "json-node-table.hpp"
#include "kovra/document-model/nodes.hpp"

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
  void apply(Node& node, Key kind, std::string_view key, Value& value);

  // The same few keys come in every node record: what each one names is remembered by
  // its length and end bytes, so most keys cost one comparison instead of a name lookup.
  struct Remembered {
    std::string_view name;  // a field name or a structural key (static text); empty when unused
    Key key;
  };
  std::array<Remembered, 64> remembered_{};

  std::string id_;
  bool open_ = false;   // the current entry's node exists (its type was read)
  std::vector<std::pair<Value, Value>> waiting_;  // fields read before the type
};

}  // namespace kovra::detail
