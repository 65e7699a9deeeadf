#pragma once
// Builds nodes straight from a compact file's node table as it is read (see
// json-node-table.hpp): no record per node is made. Private to the package.
//
// A node is made once its `type` is known (fields read before it wait); an entry that is
// not a record or has no known type is dropped with the "Removed malformed node" warning,
// as repair does for a parsed file.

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
  void apply(Node& node, std::string_view key, Value value);
  std::string id_;
  bool open_ = false;   // the current entry's node exists (its type was read)
  std::vector<std::pair<Value, Value>> waiting_;  // fields read before the type
};

}  // namespace kovra::detail
