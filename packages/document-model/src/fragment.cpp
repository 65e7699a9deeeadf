#include "kovra/document-model/fragment.hpp"

#include <algorithm>
#include <unordered_set>

#include "kovra/document-model/serialize.hpp"

namespace kovra {

Value exportFragment(const KovraDocument& doc, const std::vector<std::string>& rootIds) {
  if (!doc.isComplete()) {
    for (const auto& id : rootIds) {
      if (doc.has(id)) throw KovraError("This page is still loading.");
    }
  }
  std::unordered_set<std::string_view> selected(rootIds.begin(), rootIds.end());
  List roots;
  Record nodes;
  for (const auto& id : rootIds) {
    bool inside = false;
    for (const Node* ancestor : doc.ancestors(id)) inside = inside || selected.count(ancestor->id);
    if (inside) continue;
    roots.push_back(Value(id));
    if (!doc.has(id)) continue;
    doc.walk(id, [&](const Node& node, int depth) {
      Value record = nodeToRecord(node);
      if (depth == 0) record = withMember(record, "parent", nullptr);
      nodes.set(node.id, std::move(record));
      return true;
    });
  }
  return Value(Record{{"format", FRAGMENT_FORMAT},
                      {"version", SCHEMA_VERSION},
                      {"sourceDocumentId", doc.meta.id},
                      {"roots", std::move(roots)},
                      {"nodes", std::move(nodes)}});
}

Point fragmentOrigin(const Value& fragment) {
  const Value& roots = fragment["roots"];
  if (roots.size() == 0) return {};
  Point origin{1e300, 1e300};
  bool any = false;
  for (const Value& id : roots.asList()) {
    const Value& node = fragment["nodes"][id.asString()];
    if (!node.isRecord()) continue;
    any = true;
    origin.x = std::min(origin.x, node["x"].numberOr(0));
    origin.y = std::min(origin.y, node["y"].numberOr(0));
  }
  return any ? origin : Point{};
}

FragmentImport importFragment(KovraDocument& doc, const Value& fragment, const std::string& parentId,
                              Point offset, const Record& componentTargets) {
  if (fragment["format"].asString() != FRAGMENT_FORMAT || !fragment["format"].isString()) {
    throw KovraError("Not a Kovra clipboard fragment.");
  }
  assertDocumentSchemaVersion(fragment["version"]);
  const Node& parent = doc.expect(parentId);
  const Record& stored = fragment["nodes"].asRecord();

  // The copied set in insertion order (parents first), each node once.
  FragmentImport result;
  std::vector<std::string> order;
  std::unordered_set<std::string> seen;
  std::vector<std::string> stack;
  for (const Value& root : fragment["roots"].asList()) {
    if (!stored.get(root.asString()).isRecord()) continue;
    stack.assign(1, std::string(root.asString()));
    while (!stack.empty()) {
      std::string id = std::move(stack.back());
      stack.pop_back();
      if (!seen.insert(id).second) throw KovraError("Clipboard fragment contains a repeated node.");
      order.push_back(id);
      const List& children = stored.get(id)["children"].asList();
      for (auto it = children.end(); it != children.begin();) {
        --it;
        if (stored.get(it->asString()).isRecord()) stack.emplace_back(it->asString());
      }
    }
    result.rootIds.push_back(std::string(root.asString()));
  }
  for (const auto& id : order) result.idMap.append(id, Value(doc.newId()));

  auto mapped = [&](std::string_view id) -> std::string {
    return std::string(result.idMap.get(id).asString());
  };
  std::size_t rootIndex = parent.children.size();
  for (const auto& oldId : order) {
    const Value& record = stored.get(oldId);
    Node clone = expandCompactNode(mapped(oldId), record);
    clone.children.clear();
    std::optional<std::string> newParent = parentId;
    bool isRoot = std::find(result.rootIds.begin(), result.rootIds.end(), oldId) != result.rootIds.end();
    std::int64_t index = -1;
    if (isRoot) {
      index = static_cast<std::int64_t>(rootIndex++);
      clone.set(Field::x, clone.number(Field::x) + offset.x);
      clone.set(Field::y, clone.number(Field::y) + offset.y);
    } else {
      newParent = mapped(record["parent"].asString());
    }
    if (clone.type == NodeType::instance) {
      std::string_view componentId = clone.text(Field::componentId);
      if (result.idMap.has(componentId)) clone.set(Field::componentId, Value(mapped(componentId)));
      else if (componentTargets.get(componentId).isString()) clone.set(Field::componentId, componentTargets.get(componentId));
    }
    if (clone.type == NodeType::component && result.idMap.has(clone.text(Field::variantOf))) {
      clone.set(Field::variantOf, Value(mapped(clone.text(Field::variantOf))));
    }
    result.ops.push_back(KovraDocument::insertOp(std::move(clone), newParent, index));
  }
  for (auto& id : result.rootIds) id = mapped(id);
  return result;
}

}  // namespace kovra
