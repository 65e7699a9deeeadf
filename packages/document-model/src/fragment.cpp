/*
 * Copies parts of a document into a self-contained fragment value and turns such a value back into
 * insert operations for a target document. Export stores the selected subtrees as records keyed by
 * their old ids. Import walks that tree, gives the nodes new ids and rewrites the references
 * between them through the id map. It does not apply the operations itself: they are returned
 * together with the map and the new root ids.
 */
#include "kovra/document-model/fragment.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "kovra/document-model/clone-ids.hpp"
#include "kovra/document-model/clone-records.hpp"
#include "kovra/document-model/serialize.hpp"

namespace kovra {

Value exportFragment(const KovraDocument& doc, const std::vector<std::string>& rootIds) {
  // A partly loaded document could yield a partial subtree, so one existing root is enough to
  // refuse the copy.
  if (!doc.isComplete()) {
    for (const auto& id : rootIds) {
      if (doc.has(id)) throw KovraError("This page is still loading.");
    }
  }
  // The views point into rootIds, which outlives the set.
  std::unordered_set<std::string_view> selected(rootIds.begin(), rootIds.end());
  List roots;
  Record nodes;
  for (const auto& id : rootIds) {
    bool inside = false;
    // A root below another selected root is already covered by that root's walk. Listed twice, it
    // would make importFragment throw for a repeated node.
    for (const Node* ancestor : doc.ancestors(id)) inside = inside || selected.count(ancestor->id);
    if (inside) continue;
    // An id unknown to the document stays in roots without a record; fragmentOrigin and
    // importFragment skip such entries.
    roots.push_back(Value(id));
    if (!doc.has(id)) continue;
    doc.walk(id, [&](const Node& node, int depth) {
      Value record = nodeToRecord(node);
      // The parent of a copied root may lie outside the fragment, so the link is cut.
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
  // The huge start value gives way to the first root read. Roots at (10, 40) and (30, 5) give (10,
  // 5), which need not be the corner of either one.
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
  std::unordered_map<std::string, std::string> listedBy;  // child → the copied node listing it
  std::vector<std::string> stack;
  for (const Value& root : fragment["roots"].asList()) {
    if (!stored.get(root.asString()).isRecord()) continue;
    stack.assign(1, std::string(root.asString()));
    while (!stack.empty()) {
      std::string id = std::move(stack.back());
      stack.pop_back();
      // Besides duplicates this stops cycles: each pass adds an unseen id or throws, so the walk
      // ends.
      if (!seen.insert(id).second) throw KovraError("Clipboard fragment contains a repeated node.");
      order.push_back(id);
      const List& children = stored.get(id)["children"].asList();
      // Children are pushed last to first because the stack pops the newest. For children b and c,
      // c is pushed before b, so b and its whole subtree come out before c.
      for (auto it = children.end(); it != children.begin();) {
        --it;
        if (!stored.get(it->asString()).isRecord()) continue;
        listedBy[std::string(it->asString())] = id;
        stack.emplace_back(it->asString());
      }
    }
    result.rootIds.push_back(std::string(root.asString()));
  }
  // The copies, with new ids by the copying rules of the store: ids derived from an
  // instance or a repeat frame are rebuilt from their owner's new id.
  std::unordered_map<std::string, Node> copies;
  for (const auto& id : order) {
    Node& copy = copies.emplace(id, expandCompactNode(id, stored.get(id))).first->second;
    // The tree is the one walked: each node under the node that listed it, roots on top.
    auto lister = listedBy.find(id);
    if (lister == listedBy.end()) copy.parent.reset();
    else copy.parent = lister->second;
  }
  IdMap external;
  // Entries whose value is not a string are left out of the pairs given to copiedNodeIds.
  for (const auto& entry : componentTargets) {
    if (entry.value.isString()) external.emplace(std::string(entry.name()), std::string(entry.value.asString()));
  }
  bool otherDocument = fragment["sourceDocumentId"].asString() != doc.meta.id;
  CopiedIds ids = copiedNodeIds(
      order,
      [&](const std::string& id) -> const Node* {
        auto found = copies.find(id);
        return found == copies.end() ? nullptr : &found->second;
      },
      [&] { return doc.newId(); }, otherDocument, &external);
  for (const auto& id : order) result.idMap.append(id, Value(ids.ids.at(id)));

  RecordCloner records(doc);
  std::unordered_set<std::string> roots(result.rootIds.begin(), result.rootIds.end());
  // Roots go after the parent's present children: with 3 children, two pasted roots get indexes 3
  // and 4.
  std::size_t rootIndex = parent.children.size();
  for (const auto& oldId : order) {
    Node clone = copies.at(oldId);
    clone.id = ids.copyId(oldId);
    // Each child arrives by its own insert operation; the list copied from the fragment would
    // still name old ids.
    clone.children.clear();
    std::optional<std::string> newParent = parentId;
    std::int64_t index = -1;
    if (roots.count(oldId)) {
      index = static_cast<std::int64_t>(rootIndex++);
      clone.set(Field::x, clone.number(Field::x) + offset.x);
      clone.set(Field::y, clone.number(Field::y) + offset.y);
    } else {
      // The parent is set here, because a node that is not a root entered the order through the
      // node that listed it.
      newParent = ids.copyId(*clone.parent);
    }
    if (clone.type == NodeType::instance) {
      if (clone.get(Field::componentId).isString()) {
        clone.set(Field::componentId, Value(ids.copyId(std::string(clone.text(Field::componentId)))));
      }
      if (clone.get(Field::overrides).isRecord()) {
        clone.set(Field::overrides, remapInstanceOverrides(clone.get(Field::overrides), ids.ids));
      }
    }
    if (clone.type == NodeType::component && clone.get(Field::variantOf).isString()) {
      std::string variantOf(clone.text(Field::variantOf));
      // When the variant's base was not copied along, the reference keeps its old id.
      if (ids.ids.count(variantOf)) clone.set(Field::variantOf, Value(ids.ids.at(variantOf)));
    }
    clone.parent = newParent;
    // This has to come before the insert operation, which moves the clone away.
    records.clone(clone);
    result.ops.push_back(KovraDocument::insertOp(std::move(clone), newParent, index));
  }
  for (Operation& op : records.finish()) result.ops.push_back(std::move(op));
  // Up to here rootIds held the fragment's ids, which the roots set was built from.
  for (auto& id : result.rootIds) id = ids.ids.at(id);
  return result;
}

}  // namespace kovra
