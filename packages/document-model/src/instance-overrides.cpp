// Recording, listing and resetting the overrides of instances.

#include <algorithm>
#include <unordered_map>

#include "kovra/document-model/components.hpp"
#include "kovra/document-model/surface.hpp"
#include "kovra/document-model/variants.hpp"

namespace kovra {

namespace {

// Where a change to `node`'s `key` is recorded: the instance and the entry key, or nothing.
struct OverrideSlot {
  std::string instanceId;
  // Key into the instance's overrides table: a source node id, or the component id for the
  // instance root.
  std::string entry;
};

std::optional<OverrideSlot> slotFor(const KovraDocument& doc, const Node& node, std::string_view key) {
  if (std::optional<DerivedIdParts> parts = splitDerivedId(node.id)) {
    const Node* instance = doc.get(parts->instanceId);
    // The shape of the id is not enough: the node must still sit below that instance. Otherwise it
    // falls through to the cases below.
    if (instance && isLiveInstance(*instance) && doc.isAncestorOf(instance->id, node.id)) {
      if (!isOverridableKey(key)) return std::nullopt;
      return OverrideSlot{instance->id, parts->rest};
    }
  }
  if (isLiveInstance(node)) {
    if (!isSurfaceKey(key)) return std::nullopt;
    return OverrideSlot{node.id, std::string(node.text(Field::componentId))};
  }
  if (!isOverridableKey(key)) return std::nullopt;
  // Covers nodes under an instance whose id does not lead to it; they are recorded under their own
  // id.
  for (const Node* ancestor : doc.ancestors(node.id)) {
    if (isLiveInstance(*ancestor)) return OverrideSlot{ancestor->id, node.id};
  }
  return std::nullopt;
}

std::vector<Operation> withMaterialisation(const KovraDocument& doc, const Node& instance, Value overrides) {
  std::vector<Operation> ops{Operation::set(instance.id, "overrides", overrides)};
  // The document still holds the old table, so the subtree is worked out from a copy with the new
  // one. The set operation stored first makes the document agree with that copy.
  Node shadow = instance;
  shadow.set(Field::overrides, overrides);
  for (auto& op : materializeRecord(doc, shadow)) ops.push_back(std::move(op));
  return ops;
}

}  // namespace

// Returns only the additional writes to overrides tables, one for each affected instance in order
// of first change; the given operations are not repeated. Nothing is recorded for an instance
// whose table the batch sets itself, since that would write the whole table twice.
std::vector<Operation> recordOverrides(const KovraDocument& doc, const std::vector<Operation>& ops) {
  std::unordered_set<std::string> settingOverrides;
  for (const auto& op : ops) {
    if (op.t == OpKind::set && op.keyName() == "overrides") settingOverrides.insert(op.id);
  }
  std::vector<std::string> order;
  std::unordered_map<std::string, Value> tables;
  for (const auto& op : ops) {
    if (op.t != OpKind::set || op.keyName() == "overrides" || insideRepeatCopy(op.id)) continue;
    const Node* node = doc.get(op.id);
    if (!node) continue;
    std::optional<OverrideSlot> slot = slotFor(doc, *node, op.keyName());
    if (!slot || settingOverrides.count(slot->instanceId)) continue;
    auto found = tables.find(slot->instanceId);
    if (found == tables.end()) {
      // The stored table is read only once. Later changes build on the working copy, so editing
      // the text of C and then the fill of D keeps both entries, and a second value for the same
      // key replaces the first.
      found = tables.emplace(slot->instanceId, doc.expect(slot->instanceId).get(Field::overrides)).first;
      order.push_back(slot->instanceId);
    }
    Value& table = found->second;
    if (!table.isRecord()) table = Value(Record{});
    Value entry = table[slot->entry].isRecord() ? table[slot->entry] : Value(Record{});
    table = withMember(table, slot->entry, withMember(entry, op.keyName(), op.value));
  }
  std::vector<Operation> out;
  // Follows the order list because iterating the unordered_map would give no defined sequence.
  for (const auto& id : order) out.push_back(Operation::set(id, "overrides", tables[id]));
  return out;
}

// Returns the edit itself followed by the record of it, without materialising. Unknown ids give an
// empty list, while a key that may not be overridden throws.
std::vector<Operation> setOverride(const KovraDocument& doc, std::string_view instanceId, std::string_view childId,
                                   std::string_view key, const Value& value) {
  const Node* instance = doc.get(instanceId);
  const Node* child = doc.get(childId);
  if (!instance || !isLiveInstance(*instance) || !child) return {};
  // Both pointers come from the same document, so equal addresses mean the same node. The root
  // accepts only surface keys; its descendants accept the overridable ones.
  bool root = child == instance;
  if (root ? !isSurfaceKey(key) : !isOverridableKey(key)) {
    throw ComponentError("\"" + std::string(key) +
                         "\" cannot be overridden on an instance. Change it on the main component instead, or detach "
                         "the instance if it needs to differ structurally.");
  }
  std::vector<Operation> edit{Operation::set(std::string(childId), std::string(key), value)};
  std::vector<Operation> ops = recordOverrides(doc, edit);
  ops.insert(ops.begin(), edit.front());
  return ops;
}

// Lists root rows first in table order, then the others by node name and key. The sort is stable,
// so rows equal in both keep their table order.
std::vector<OverrideRow> overridesOf(const KovraDocument& doc, std::string_view instanceId) {
  const Node* instance = doc.get(instanceId);
  if (!instance || instance->type != NodeType::instance) return {};
  std::vector<OverrideRow> rootRows, rows;
  const Node* effective = effectiveComponent(doc, *instance);
  std::string_view pointed = instance->text(Field::componentId);
  for (const auto& entry : instance->get(Field::overrides).asRecord()) {
    // The root's entry may sit under the id the instance points at or under the effective
    // component's, so both count as root.
    bool isRoot = entry.name() == pointed || (effective && entry.name() == effective->id);
    std::string nodeId = isRoot ? std::string(instanceId) : derivedChildId(instanceId, entry.name());
    const Node* node = doc.get(nodeId);
    for (const auto& field : entry.value.asRecord()) {
      // An entry without a matching node still gives a row, with no node id and an empty name, so
      // it stays visible and can be reset.
      OverrideRow row{std::string(entry.name()), node ? std::optional<std::string>(nodeId) : std::nullopt,
                      node ? std::string(node->name()) : std::string(), std::string(field.name()), field.value};
      (isRoot ? rootRows : rows).push_back(std::move(row));
    }
  }
  std::stable_sort(rows.begin(), rows.end(), [](const OverrideRow& a, const OverrideRow& b) {
    return a.name != b.name ? a.name < b.name : a.key < b.key;
  });
  rootRows.insert(rootRows.end(), rows.begin(), rows.end());
  return rootRows;
}

std::vector<Operation> resetOverrideKey(const KovraDocument& doc, std::string_view instanceId,
                                        std::string_view sourceId, std::string_view key) {
  const Node* instance = doc.get(instanceId);
  if (!instance || instance->type != NodeType::instance) return {};
  Value table = instance->get(Field::overrides);
  Value entry = table[sourceId];
  if (!entry.isRecord() || !entry.asRecord().has(key)) return {};
  // The undefined value takes the key out, and the next line relies on that: an entry left with no
  // keys is dropped from the table too.
  entry = withMember(entry, key, Value());
  table = withMember(table, sourceId, entry.asRecord().empty() ? Value() : entry);
  return withMaterialisation(doc, *instance, table);
}

// An empty childId clears the whole table; otherwise one entry goes, or nothing happens if there
// is none.
std::vector<Operation> resetOverrides(const KovraDocument& doc, std::string_view instanceId,
                                      std::string_view childId) {
  const Node* instance = doc.get(instanceId);
  if (!instance || instance->type != NodeType::instance) return {};
  Value table = Value(Record{});
  if (!childId.empty()) {
    table = instance->get(Field::overrides);
    // Turns a node id into its table key: the component id for the root, the source id for a
    // derived child, and the id as given for anything else.
    std::string entry = childId == instanceId ? std::string(instance->text(Field::componentId))
                                              : sourceIdWithin(instanceId, childId).value_or(std::string(childId));
    if (table[entry].isUndefined()) return {};
    table = withMember(table, entry, Value());
  }
  return withMaterialisation(doc, *instance, table);
}

}  // namespace kovra
