#include "node-collector.hpp"

#include "kovra/document-model/json.hpp"

namespace kovra::detail {
NodeCollector::Key NodeCollector::classifyNew(std::string_view key, Remembered& entry) noexcept {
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
  type_.reset();
  parent_.reset();
  children_.clear();
  fields_.clear();
  extras_ = Record();
}

void NodeCollector::field(std::string_view name, Value& value) {
  Key key = classify(name);
  switch (key.kind) {
    case KeyKind::field:
      fields_.emplace_back(key.field, std::move(value));
      return;
    case KeyKind::type: {
      auto type = value.isString() ? nodeTypeFromName(ValueAccess::text(value)) : std::nullopt;
      // A second type that disagrees with the first is not worth a fast path; before a
      // known one, a type the model does not know may still be followed by one it knows.
      if (type_ && (!type || *type != *type_)) throw NodeTableFallback();
      if (type) type_ = type;
      return;
    }
    case KeyKind::parent:
      if (value.isString()) parent_ = std::string(ValueAccess::text(value));
      else parent_.reset();
      return;
    case KeyKind::children:
      children_.clear();
      children_.reserve(value.size());
      for (const Value& child : value.asList()) {
        children_.emplace_back(child.isString() ? std::string(ValueAccess::text(child)) : toJson(child));
      }
      return;
    case KeyKind::other:
      extras_.set(name, std::move(value));
      return;
    case KeyKind::id:
      return;  // the entry's key is the id
  }
}

void NodeCollector::endNode() {
  if (!type_) {
    warnings.push_back("Removed malformed node " + id_);
    return;
  }
  Node& node = nodes.emplace_back(std::move(id_), *type_);
  node.parent = std::move(parent_);
  node.children = std::move(children_);
  node.fields.setMany(fields_.data(), fields_.size(), std::move(extras_), &arena_);
  fields_.clear();
  extras_ = Record();
}

void NodeCollector::otherEntry(std::string_view id, Value&) { warnings.push_back("Removed malformed node " + std::string(id)); }

}  // namespace kovra::detail
