#include "node-collector.hpp"

#include "kovra/document-model/json.hpp"
#include "value-heap.hpp"

namespace kovra::detail {

NodeCollector::Key NodeCollector::classify(std::string_view key) noexcept {
  if (key.empty()) return {KeyKind::other, Field::name};
  std::size_t slot = (key.size() * 7 + static_cast<unsigned char>(key.front()) * 3 +
                      static_cast<unsigned char>(key.back())) &
                     (remembered_.size() - 1);
  Remembered& entry = remembered_[slot];
  if (entry.name.size() == key.size() && entry.name == key) return entry.key;
  static constexpr std::pair<std::string_view, KeyKind> STRUCTURAL[] = {
      {"id", KeyKind::id}, {"type", KeyKind::type}, {"parent", KeyKind::parent}, {"children", KeyKind::children}};
  for (const auto& [name, kind] : STRUCTURAL) {
    if (key == name) {
      entry = {name, {kind, Field::name}};
      return entry.key;
    }
  }
  if (auto field = fieldFromName(key)) {
    entry = {fieldName(*field), {KeyKind::field, *field}};
    return entry.key;
  }
  return {KeyKind::other, Field::name};  // unknown keys are rare and not remembered
}

void NodeCollector::beginNode(std::string_view id) {
  id_.assign(id);
  open_ = false;
  waiting_.clear();
}

void NodeCollector::apply(Node& node, Key key, std::string_view name, Value& value) {
  switch (key.kind) {
    case KeyKind::field:
      node.set(key.field, std::move(value));
      return;
    case KeyKind::parent:
      if (value.isString()) node.parent = std::string(ValueAccess::text(value));
      else node.parent.reset();
      return;
    case KeyKind::children:
      node.children.clear();
      node.children.reserve(value.size());
      for (const Value& child : value.asList()) {
        node.children.emplace_back(child.isString() ? std::string(ValueAccess::text(child)) : toJson(child));
      }
      return;
    case KeyKind::other:
      node.set(name, std::move(value));
      return;
    case KeyKind::id:
    case KeyKind::type:
      return;
  }
}

void NodeCollector::field(std::string_view name, Value& value) {
  Key key = classify(name);
  if (key.kind == KeyKind::id) return;  // the entry's key is the id
  if (key.kind == KeyKind::type) {
    auto type = value.isString() ? nodeTypeFromName(ValueAccess::text(value)) : std::nullopt;
    // A second type that disagrees with the first is not worth a fast path.
    if (open_ && (!type || *type != nodes.back().type)) throw NodeTableFallback();
    if (open_) return;
    if (!type) return;  // a later type may still name a known one
    Node& node = nodes.emplace_back(std::move(id_), *type);
    open_ = true;
    for (auto& [waitingKey, waitingValue] : waiting_) {
      std::string_view waitingName = ValueAccess::text(waitingKey);
      apply(node, classify(waitingName), waitingName, waitingValue);
    }
    waiting_.clear();
    return;
  }
  if (open_) {
    apply(nodes.back(), key, name, value);
  } else {
    waiting_.emplace_back(Value(name), std::move(value));
  }
}

void NodeCollector::endNode() {
  if (!open_) warnings.push_back("Removed malformed node " + id_);
  open_ = false;
  waiting_.clear();
}

void NodeCollector::otherEntry(std::string_view id, Value&) { warnings.push_back("Removed malformed node " + std::string(id)); }

}  // namespace kovra::detail
