// Detaching an instance and swapping the component it shows.

#include <algorithm>
#include <unordered_map>

#include "kovra/document-model/components.hpp"
#include "kovra/document-model/variants.hpp"

namespace kovra {

namespace {

// The id must be longer than the prefix; an id equal to it does not count.
bool hasPrefix(std::string_view id, std::string_view prefix) {
  return id.size() > prefix.size() && id.substr(0, prefix.size()) == prefix;
}

// Walks two component trees side by side, pairing children that share a type and name, and copies
// override entries from the old layer's id to the matching new layer's id in out.
void carryByLayer(const KovraDocument& doc, const Node& from, const Node& to, const Value& overrides, bool paintsOnly,
                  Record& out) {
  auto uniqueByTypeAndName = [&](const Node& parent) {
    std::unordered_map<std::string, const Node*> found;
    std::unordered_set<std::string> repeated;
    for (const auto& id : parent.children) {
      const Node* child = doc.get(id);
      if (!child) continue;
      std::string key = std::string(child->typeName()) + "\n" + std::string(child->name());
      // A key seen twice cannot say which child it means, so it is dropped. The erasing waits
      // until the loop is done; otherwise a third child with the same key would be put back as if
      // unique.
      if (!found.emplace(key, child).second) repeated.insert(key);
    }
    for (const auto& key : repeated) found.erase(key);
    return found;
  };
  auto fromChildren = uniqueByTypeAndName(from);
  auto toChildren = uniqueByTypeAndName(to);
  for (const auto& [key, source] : fromChildren) {
    auto match = toChildren.find(key);
    if (match == toChildren.end()) continue;
    const Value& entry = overrides[source->id];
    Record carried;
    if (paintsOnly) {
      for (std::string_view paintKey : {"fills", "strokes"}) {
        if (!entry[paintKey].isUndefined()) carried.set(paintKey, entry[paintKey]);
      }
    } else {
      carried = entry.asRecord();
    }
    // An entry already in out wins over a carried one, so overrides set directly on the target
    // layer survive.
    if (!carried.empty() && !out.has(match->second->id)) out.set(match->second->id, Value(std::move(carried)));
    // Descends even when this pair carried nothing, since layers below it may still match.
    carryByLayer(doc, *source, *match->second, overrides, paintsOnly, out);
  }
}

}  // namespace

Value carriedOverrides(const KovraDocument& doc, const Node& from, const Node& to, const Value& overrides,
                       bool paintsOnly) {
  // The result starts with the old entries, so a caller that wants only the carried ones has to
  // filter them out.
  Record out = overrides.asRecord();
  carryByLayer(doc, from, to, overrides, paintsOnly, out);
  return Value(std::move(out));
}

// Returns the operations without applying them: the instance is marked detached, its overrides are
// emptied, and each derived child subtree is replaced by a copy with new ids. Anything but an
// existing instance gives an empty list.
std::vector<Operation> detach(KovraDocument& doc, std::string_view instanceId) {
  const Node* instance = doc.get(instanceId);
  if (!instance || instance->type != NodeType::instance) return {};
  std::vector<Operation> ops{Operation::set(std::string(instanceId), "detached", true),
                             Operation::set(std::string(instanceId), "overrides", Value(Record{}))};
  std::string prefix = std::string(instanceId) + DERIVED_SEPARATOR;
  std::vector<std::string> derived;
  for (const auto& id : instance->children) {
    if (hasPrefix(id, prefix)) derived.push_back(id);
  }
  std::unordered_map<std::string, std::string> fresh;
  // Remembers the id given to each node, so that a child visited later names the same new parent
  // id its parent was inserted with.
  auto freshId = [&](const std::string& id) {
    auto found = fresh.find(id);
    if (found != fresh.end()) return found->second;
    return fresh.emplace(id, doc.newId()).first->second;
  };
  for (const auto& id : derived) {
    // Positions come from the unchanged child list and stay valid, because each removal is
    // followed by an insert at the same index. With [a, d1, d2], d1 is replaced at 1 and d2 is
    // still at 2.
    std::int64_t index = std::find(instance->children.begin(), instance->children.end(), id) - instance->children.begin();
    ops.push_back(Operation::remove(id));
    // Reinserting in pre-order rebuilds the subtree: parents before children, children in order.
    doc.walk(id, [&](const Node& node, int) {
      Node copy = node;
      copy.id = freshId(node.id);
      copy.parent.reset();
      copy.children.clear();
      std::string parent = node.id == id ? std::string(instanceId) : freshId(*node.parent);
      std::int64_t at = node.id == id ? index : -1;
      ops.push_back(Operation::insert(std::move(copy), parent, at));
      return true;
    });
  }
  return ops;
}

// Builds the operations that point an instance at another component, leaving doc as it is. A
// missing or non-instance id gives an empty list, while a target that is not a component or would
// contain itself throws.
std::vector<Operation> swapComponent(const KovraDocument& doc, std::string_view instanceId,
                                     std::string_view newComponentId) {
  const Node* instance = doc.get(instanceId);
  if (!instance || instance->type != NodeType::instance) return {};
  const Node* incoming = doc.get(newComponentId);
  if (!incoming || incoming->type != NodeType::component) {
    throw ComponentError(std::string(newComponentId) + " is not a component.");
  }
  std::string setId = variantSetOf(doc, newComponentId);
  // A variant is referenced through its set; the property values built below then say which
  // variant is meant.
  std::string pointedId = setId.empty() ? std::string(newComponentId) : setId;
  if (instance->parent && wouldRecurse(doc, pointedId, *instance->parent)) {
    throw ComponentError("Swapping to \"" + std::string(incoming->name()) + "\" would make it contain itself.");
  }
  const Value& overrides = instance->get(Field::overrides);
  Record kept;
  for (const auto& entry : overrides.asRecord()) {
    // The part before '~' is the layer id: "b~x" gives "b", and a name without '~' is taken whole.
    // Only entries for the incoming component, its set or layers inside it are kept as they are.
    std::string_view base = entry.name().substr(0, entry.name().find('~'));
    if (base == newComponentId || base == pointedId || doc.isAncestorOf(newComponentId, base)) {
      kept.set(entry.name(), entry.value);
    }
  }
  const Node* before = effectiveComponent(doc, *instance);
  Value table(std::move(kept));
  if (before) {
    // Only fills and strokes move across to matching layers of the new component.
    Value carried = carriedOverrides(doc, *before, *incoming, overrides, true);
    for (const auto& entry : carried.asRecord()) {
      // carried also holds the old overrides, so this test stops entries dropped by the loop above
      // from coming back.
      if (!table.asRecord().has(entry.name()) && !overrides.asRecord().has(entry.name())) {
        table = withMember(table, entry.name(), entry.value);
      }
    }
  }
  Value values = Value(Record{});
  if (!setId.empty()) {
    Value defaults = defaultPropertyValues(doc, newComponentId);
    Record axisValues;
    // Only the variant axes are written, not other property defaults. A component outside a set
    // leaves the record empty, which clears the old values.
    for (const auto& axis : variantAxes(doc, setId)) {
      if (!defaults[axis.first].isUndefined()) axisValues.set(axis.first, defaults[axis.first]);
    }
    values = Value(std::move(axisValues));
  }
  std::vector<Operation> ops{Operation::set(std::string(instanceId), "componentId", Value(pointedId)),
                             Operation::set(std::string(instanceId), "propertyValues", values),
                             Operation::set(std::string(instanceId), "overrides", table)};
  // The operations are not applied yet, so doc still shows the old component. This copy takes the
  // same edits and lets the calls below work from the swapped state.
  Node shadow = *instance;
  shadow.set(Field::componentId, Value(pointedId));
  shadow.set(Field::propertyValues, values);
  shadow.set(Field::overrides, table);
  const Node* next = effectiveComponent(doc, shadow);
  if (before && next) {
    for (auto& op : boxFollowOps(*instance, *before, *next)) {
      // The box changes must reach the copy before materializeRecord reads it, and op must be read
      // before it is moved away.
      shadow.set(op.keyName(), op.value);
      ops.push_back(std::move(op));
    }
  }
  for (auto& op : materializeRecord(doc, shadow)) ops.push_back(std::move(op));
  return ops;
}

}  // namespace kovra
