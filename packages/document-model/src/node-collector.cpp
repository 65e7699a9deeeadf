#include "node-collector.hpp"

#include "kovra/document-model/json.hpp"
#include "value-heap.hpp"

namespace kovra::detail {

void NodeCollector::beginNode(std::string_view id) {
  id_.assign(id);
  open_ = false;
  waiting_.clear();
}

void NodeCollector::apply(Node& node, std::string_view key, Value value) {
  if (auto field = fieldFromName(key)) {
    node.set(*field, std::move(value));
  } else if (key == "parent") {
    if (value.isString()) node.parent = std::string(ValueAccess::text(value));
    else node.parent.reset();
  } else if (key == "children") {
    node.children.clear();
    node.children.reserve(value.size());
    for (const Value& child : value.asList()) {
      node.children.emplace_back(child.isString() ? std::string(ValueAccess::text(child)) : toJson(child));
    }
  } else if (key != "id" && key != "type") {
    node.set(key, std::move(value));
  }
}

void NodeCollector::field(std::string_view key, Value& value) {
  if (key == "type") {
    auto type = value.isString() ? nodeTypeFromName(ValueAccess::text(value)) : std::nullopt;
    // A second type that disagrees with the first is not worth a fast path.
    if (open_ && (!type || *type != nodes.back().type)) throw NodeTableFallback();
    if (open_) return;
    if (!type) return;  // a later type may still name a known one
    Node& node = nodes.emplace_back(id_, *type);
    open_ = true;
    for (auto& [waitingKey, waitingValue] : waiting_) apply(node, ValueAccess::text(waitingKey), std::move(waitingValue));
    waiting_.clear();
    return;
  }
  if (open_) {
    apply(nodes.back(), key, std::move(value));
  } else {
    waiting_.emplace_back(Value(key), std::move(value));
  }
}

void NodeCollector::endNode() {
  if (!open_) warnings.push_back("Removed malformed node " + id_);
  open_ = false;
  waiting_.clear();
}

void NodeCollector::otherEntry(std::string_view id, Value&) { warnings.push_back("Removed malformed node " + std::string(id)); }

}  // namespace kovra::detail
