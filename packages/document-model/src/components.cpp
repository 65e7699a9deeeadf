/*
 * Links components to the instances that show them, by building edit operations and by carrying
 * edits of a component out to its instances. The functions that create instances and components
 * return operations for the caller to apply, while applyWithPropagation applies its batch and then
 * refreshes dependent instances round by round. Two conventions tie it together: ids of nodes
 * inside an instance contain '~', and an instance may point at a variant set, so most lookups
 * consider the set as well as the member.
 */
#include "kovra/document-model/components.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "kovra/document-model/commands.hpp"
#include "kovra/document-model/instance-index.hpp"
#include "kovra/document-model/layout.hpp"
#include "kovra/document-model/surface.hpp"
#include "kovra/document-model/transform.hpp"
#include "kovra/document-model/variants.hpp"

namespace kovra {

namespace {

// Bounds the refresh loop in applyWithPropagation. One round climbs one level of components nested
// through instances, so refreshes stop after 16 levels even when components are still queued.
constexpr int MAX_PROPAGATION_ROUNDS = 16;

// The component and, for a set or a member, every component an instance pointing at it may show.
std::vector<std::string> shownComponents(const KovraDocument& doc, std::string_view componentId) {
  // The given id comes first, then the set, then the other members. With set S holding A and B,
  // asking for A gives A, S, B, and asking for S gives S, A, B. The two inequality tests keep the
  // given id from appearing twice.
  std::vector<std::string> out{std::string(componentId)};
  std::string setId = variantSetOf(doc, componentId);
  if (!setId.empty()) {
    if (setId != componentId) out.push_back(setId);
    for (const Node* member : variantsOf(doc, setId)) {
      if (member->id != componentId) out.push_back(member->id);
    }
  }
  return out;
}

void addUnique(std::vector<std::string>& list, std::string id) {
  if (std::find(list.begin(), list.end(), id) == list.end()) list.push_back(std::move(id));
}

}  // namespace

// A detached instance keeps its node type but no longer counts as following a component, so
// lookups and counts skip it.
bool isLiveInstance(const Node& node) noexcept {
  return node.type == NodeType::instance && !node.flag(Field::detached);
}

// The '#' must come after the first '~' to count: "i~r#2" matches, while "i#2~r" and "i#2" do not.
// instancesOf and instanceCounts use this to leave such nodes out.
bool insideRepeatCopy(std::string_view id) noexcept {
  std::size_t tilde = id.find('~');
  return tilde != std::string_view::npos && id.find('#', tilde) != std::string_view::npos;
}

// Joins instance and source id, so "i" and "s" become "i~s". sourceIdWithin reverses this when the
// instance id is known, and splitDerivedId when it is not.
std::string derivedChildId(std::string_view instanceId, std::string_view sourceId) {
  std::string id;
  id.reserve(instanceId.size() + 1 + sourceId.size());
  id.append(instanceId).append(DERIVED_SEPARATOR).append(sourceId);
  return id;
}

std::optional<std::string> sourceIdWithin(std::string_view instanceId, std::string_view id) {
  // The size test comes first so that the index of the separator is in range. It also rejects an
  // id with nothing after the separator: for instance "i", "i~" fails and "i~s" yields "s".
  if (id.size() <= instanceId.size() + 1 || id.substr(0, instanceId.size()) != instanceId ||
      id[instanceId.size()] != '~') {
    return std::nullopt;
  }
  return std::string(id.substr(instanceId.size() + 1));
}

// Splits at the first '~', so with nested instances the outermost one is the first part: "a~b~c"
// gives "a" and "b~c". An id without '~', or starting with it, gives nullopt.
std::optional<DerivedIdParts> splitDerivedId(std::string_view id) {
  std::size_t tilde = id.find('~');
  if (tilde == std::string_view::npos || tilde == 0) return std::nullopt;
  return DerivedIdParts{std::string(id.substr(0, tilde)), std::string(id.substr(tilde + 1))};
}

// Matches the stored component id exactly. Instances pointing at a variant set are found under the
// set's id, not under a member's, which is why componentsAffectedBy reports both.
std::vector<std::string> instancesOf(const KovraDocument& doc, std::string_view componentId) {
  std::vector<std::string> out;
  doc.forEachNode([&](const Node& node) {
    if (isLiveInstance(node) && node.text(Field::componentId) == componentId && !insideRepeatCopy(node.id)) {
      out.push_back(node.id);
    }
  });
  return out;
}

std::map<std::string, std::size_t> instanceCounts(const KovraDocument& doc) {
  std::map<std::string, std::size_t> counts;
  doc.forEachNode([&](const Node& node) {
    if (isLiveInstance(node) && !insideRepeatCopy(node.id)) ++counts[std::string(node.text(Field::componentId))];
  });
  return counts;
}

// Starts at the node itself, so a component is its own enclosing component. Returns null for an
// unknown id or a node outside any component; the step limit ends the climb even if parent links
// form a loop.
const Node* enclosingComponent(const KovraDocument& doc, std::string_view id) {
  const Node* node = doc.get(id);
  for (int climbed = 0; node && climbed < 10000; ++climbed) {
    if (node->type == NodeType::component) return node;
    node = node->parent ? doc.get(*node->parent) : nullptr;
  }
  return nullptr;
}

// Tells whether putting an instance of componentId under hostId would close a cycle. It first
// checks direct nesting, then searches breadth first through contained instances. If Card holds a
// Button instance, placing Card inside Button returns true, because the walk from Card reaches
// Button.
bool wouldRecurse(const KovraDocument& doc, std::string_view componentId, std::string_view hostId) {
  std::vector<std::string> shown = shownComponents(doc, componentId);
  for (const auto& id : shown) {
    if (id == hostId || doc.isAncestorOf(id, hostId)) return true;
  }
  const Node* host = enclosingComponent(doc, hostId);
  // A host outside any component, such as a page, has no definition that could come to contain
  // itself.
  if (!host) return false;
  // Reaching a sibling variant or the set counts as reaching the host too, because an instance can
  // switch between them.
  std::vector<std::string> hostIds = shownComponents(doc, host->id);
  // Walk the components reachable through the instances each component contains.
  std::vector<std::string> queue = shown;
  // Seeding the set with the starting ids, and queueing only newly inserted ones, makes the search
  // end even if components already refer to each other.
  std::unordered_set<std::string> seen(queue.begin(), queue.end());
  for (std::size_t i = 0; i < queue.size(); ++i) {
    if (std::find(hostIds.begin(), hostIds.end(), queue[i]) != hostIds.end()) return true;
    // An instance may name a component that is no longer in the document; it has no subtree to
    // walk.
    if (!doc.has(queue[i])) continue;
    doc.walk(queue[i], [&](const Node& node, int) {
      if (node.type == NodeType::instance) {
        for (auto& next : shownComponents(doc, node.text(Field::componentId))) {
          if (seen.insert(next).second) queue.push_back(next);
        }
      }
      return true;
    });
  }
  return false;
}

// Maps edited nodes to the components whose definition they belong to, adding the variant set
// because instances may point there. Order of first appearance is kept, without duplicates.
std::vector<std::string> componentsAffectedBy(const KovraDocument& doc, const std::vector<std::string>& ids) {
  std::vector<std::string> out;
  for (const auto& id : ids) {
    // A derived node belongs to an instance rather than to a definition, so it names no component
    // here.
    if (id.find('~') != std::string::npos) continue;
    const Node* component = enclosingComponent(doc, id);
    if (!component) continue;
    addUnique(out, component->id);
    std::string setId = variantSetOf(doc, component->id);
    if (!setId.empty()) addUnique(out, setId);
  }
  return out;
}

std::vector<std::string> componentsAffectedByOp(const KovraDocument& doc, const Operation& op) {
  // An inserted node is not in the store before the operation is applied, so its parent stands in
  // for it.
  std::string anchor = op.t == OpKind::insert ? op.parent.value_or("") : op.id;
  if (anchor.empty() || anchor.find('~') != std::string::npos) return {};
  const Node* node = doc.get(anchor);
  // The answer depends on the store's current state: a removed node is found before the edit but
  // not after it. applyWithPropagation therefore asks at both times.
  if (!node) return {};
  // Moving, rotating or flipping a component as a whole changes where it sits, not what its
  // instances show. The question then shifts to its parent, which may itself lie in another
  // component.
  bool placesComponent = node->type == NodeType::component &&
                         (op.t == OpKind::move || (op.t == OpKind::set && (op.keyName() == "x" || op.keyName() == "y" ||
                                                                           op.keyName() == "rotation" ||
                                                                           op.keyName() == "flipH" ||
                                                                           op.keyName() == "flipV")));
  if (placesComponent) {
    if (!node->parent) return {};
    anchor = *node->parent;
  }
  std::vector<std::string> ids{anchor};
  // A move can change two definitions: the one the node leaves, through the anchor, and the one it
  // enters.
  if (op.t == OpKind::move && op.parent) ids.push_back(*op.parent);
  return componentsAffectedBy(doc, ids);
}

// Builds an insert operation without applying it. For a member of a variant set the instance
// points at the set, and the default property values choose which variant gives the initial size.
// Throws ComponentError if the id is no component or the placement would recurse.
InstanceResult instantiate(KovraDocument& doc, std::string_view componentId, std::string_view parentId,
                           Point position) {
  const Node* component = doc.get(componentId);
  if (!component || component->type != NodeType::component) {
    throw ComponentError(std::string(componentId) + " is not a component.");
  }
  std::string setId = variantSetOf(doc, componentId);
  const Node& pointed = setId.empty() ? *component : doc.expect(setId);
  if (wouldRecurse(doc, pointed.id, parentId)) {
    throw ComponentError("Placing \"" + std::string(pointed.name()) + "\" here would make it contain itself, which cannot be drawn.");
  }
  Value defaults = defaultPropertyValues(doc, componentId);
  Record values;
  const Node* variant = component;
  if (!setId.empty()) {
    for (const auto& axis : variantAxes(doc, setId)) {
      // Axes without a default are left out rather than stored as undefined.
      if (!defaults[axis.first].isUndefined()) values.set(axis.first, defaults[axis.first]);
    }
    // If no variant matches the defaults, the size stays that of the component passed in.
    if (const Node* chosen = resolveVariant(doc, setId, defaults)) variant = chosen;
  }
  Value layoutChild = defaultLayoutChild();
  const Value& variantLayout = variant->get(Field::layoutChild);
  // Only the sizing members are taken from the variant; the rest of the layout settings stay at
  // their defaults, since they concern the new parent.
  for (std::string_view key : {"widthMode", "heightMode", "minWidth", "maxWidth", "minHeight", "maxHeight"}) {
    if (!variantLayout[key].isUndefined()) layoutChild = withMember(layoutChild, key, variantLayout[key]);
  }
  Value init = mergeRecords(surfaceOf(*component), Record{{"name", Value(pointed.name())},
                                                          {"x", position.x},
                                                          {"y", position.y},
                                                          {"width", variant->get(Field::width)},
                                                          {"height", variant->get(Field::height)},
                                                          {"componentId", Value(pointed.id)},
                                                          {"propertyValues", Value(std::move(values))},
                                                          {"layoutChild", layoutChild}});
  Node instance = doc.make(NodeType::instance, init);
  // The id is copied before the node is moved into the operation, as the result needs both.
  std::string id = instance.id;
  return {{Operation::insert(std::move(instance), std::string(parentId), -1)}, id};
}

// Differs from instantiate in pointing at the given component itself, even within a set, and in
// taking world coordinates, which are converted to the parent's space and rounded.
InstanceResult createInstance(KovraDocument& doc, std::string_view componentId, std::string_view parentId, double x,
                              double y) {
  const Node* component = doc.get(componentId);
  if (!component || component->type != NodeType::component) {
    throw ComponentError(std::string(componentId) + " is not a component.");
  }
  Point local = worldToLocal(doc, parentId, x, y);
  Value init = mergeRecords(surfaceOf(*component), Record{{"name", Value(component->name())},
                                                          {"x", round2(local.x)},
                                                          {"y", round2(local.y)},
                                                          {"width", component->get(Field::width)},
                                                          {"height", component->get(Field::height)},
                                                          {"componentId", Value(component->id)}});
  Node instance = doc.make(NodeType::instance, init);
  std::string id = instance.id;
  return {{Operation::insert(std::move(instance), std::string(parentId), -1)}, id};
}

// Returns operations that put a component in the node's place, or an empty result for a page, an
// existing component or a node without a parent. Leaves and instances are wrapped; other
// containers are replaced, with their children moved over.
ComponentResult createComponentFrom(KovraDocument& doc, std::string_view id) {
  const Node* node = doc.get(id);
  if (!node || node->isPage() || node->type == NodeType::component || !node->parent) return {};
  const Node& parent = doc.expect(*node->parent);
  // Inserting at the node's own index keeps the stacking position among its siblings.
  std::int64_t index = std::find(parent.children.begin(), parent.children.end(), node->id) - parent.children.begin();
  std::vector<Operation> ops;
  if (!isContainerType(node->type) || node->type == NodeType::instance) {
    Node component = doc.make(NodeType::component, Record{{"name", Value(node->name())},
                                                          {"x", node->get(Field::x)},
                                                          {"y", node->get(Field::y)},
                                                          {"width", node->get(Field::width)},
                                                          {"height", node->get(Field::height)}});
    std::string componentId = component.id;
    ops.push_back(Operation::insert(std::move(component), *node->parent, index));
    ops.push_back(Operation::move(node->id, componentId, 0));
    // The component takes over the node's position, so the node goes to the origin. A node at (40,
    // 25) ends up at (0, 0) inside a component at (40, 25), and looks unmoved.
    ops.push_back(Operation::set(node->id, "x", 0));
    ops.push_back(Operation::set(node->id, "y", 0));
    return {std::move(ops), componentId};
  }
  Node component = doc.make(NodeType::component, absorbedFrom(*node));
  std::string componentId = component.id;
  ops.push_back(Operation::insert(std::move(component), *node->parent, index));
  for (std::size_t i = 0; i < node->children.size(); ++i) {
    // Child i goes to index i, where exactly i children have already arrived, so the order is
    // kept.
    ops.push_back(Operation::move(node->children[i], componentId, static_cast<std::int64_t>(i)));
  }
  // The old container goes last, after its children have moved out; removing it earlier would take
  // them along.
  ops.push_back(Operation::remove(node->id));
  return {std::move(ops), componentId};
}

std::vector<Operation> propagate(const KovraDocument& doc, std::string_view componentId, const InstanceIndex* index) {
  return materializeInstances(doc, index ? index->instancesOf(componentId) : instancesOf(doc, componentId));
}

// Applies the edit, refreshes instances whose own pointer or values changed, then refreshes
// instances of affected components outwards. If Card holds a Button instance and a page holds
// Card, editing Button refreshes the Button instances in round one and queues Card, whose
// instances follow in round two.
PropagationResult applyWithPropagation(KovraDocument& doc, std::vector<Operation> ops, std::string label,
                                       std::string origin, const InstanceIndex* index) {
  // Collected before applying, while removed nodes and old parents can still be looked up.
  std::vector<std::string> affected;
  for (const auto& op : ops) {
    for (auto& id : componentsAffectedByOp(doc, op)) addUnique(affected, std::move(id));
  }
  // Overrides are derived from the document as it was before the edit and join the same first
  // batch.
  std::vector<Operation> recorded = recordOverrides(doc, ops);
  for (auto& op : recorded) ops.push_back(std::move(op));
  // Propagation reads the edited store, so each round is its own batch; the result
  // describes them as one step (operations in order, inverses last round first).
  std::vector<TransactionRef> parts{doc.apply(std::move(ops), label, origin)};
  std::vector<std::string> repointed;  // instances whose property values or component changed
  for (const auto& op : parts.front()->ops) {
    for (auto& id : componentsAffectedByOp(doc, op)) addUnique(affected, std::move(id));
    // These instances need a refresh although their component did not change, so the rounds below
    // would not find them by component.
    if (op.t == OpKind::set && (op.keyName() == "propertyValues" || op.keyName() == "componentId")) {
      const Node* node = doc.get(op.id);
      if (node && node->type == NodeType::instance) addUnique(repointed, op.id);
    }
  }
  if (!repointed.empty()) {
    std::vector<Operation> refreshed = materializeInstances(doc, repointed);
    if (!refreshed.empty()) parts.push_back(doc.apply(std::move(refreshed), label, origin));
  }
  for (int round = 0; round < MAX_PROPAGATION_ROUNDS && !affected.empty(); ++round) {
    std::vector<std::string> next;
    std::vector<std::string> instances;
    std::unordered_set<std::string> listed;
    for (const auto& componentId : affected) {
      for (auto& instanceId : index ? index->instancesOf(componentId) : instancesOf(doc, componentId)) {
        if (!listed.insert(instanceId).second) continue;
        // Refreshing an instance alters the component that contains it, so that component is
        // queued for the next round.
        for (auto& id : componentsAffectedBy(doc, {instanceId})) addUnique(next, std::move(id));
        instances.push_back(std::move(instanceId));
      }
    }
    std::vector<Operation> roundOps = materializeInstances(doc, instances);
    // If no instance changed, the components containing them did not change either, and going
    // further out would find nothing.
    if (roundOps.empty()) break;
    parts.push_back(doc.apply(std::move(roundOps), label, origin));
    // Re-materialised instances that arrange their content are laid out again, in the same step.
    std::vector<std::string> layoutRoots;
    for (const auto& id : instances) {
      // Looked up again after the apply, so the layout mode is the refreshed one.
      const Node* instance = doc.get(id);
      const Value& mode = instance ? instance->get(Field::layout)["mode"] : Value::undefinedValue();
      if (mode.isString() && mode.asString() != "none") layoutRoots.push_back(id);
    }
    if (!layoutRoots.empty()) {
      std::vector<Operation> layoutOps = solveLayouts(doc, topLevelOnly(doc, layoutRoots));
      if (!layoutOps.empty()) parts.push_back(doc.apply(std::move(layoutOps), label, origin));
    }
    affected = std::move(next);
  }
  // Copies the first part to keep its remaining fields, then rebuilds the operation lists from all
  // parts.
  auto whole = std::make_shared<Transaction>(*parts.front());
  PropagationResult result;
  whole->inverse.clear();
  whole->ops.clear();
  whole->inverseGroupSizes.clear();
  for (const auto& part : parts) {
    whole->ops.insert(whole->ops.end(), part->ops.begin(), part->ops.end());
    whole->inverseGroupSizes.insert(whole->inverseGroupSizes.end(), part->inverseGroupSizes.begin(),
                                    part->inverseGroupSizes.end());
  }
  // Later parts were built on the results of earlier ones, so undoing must unwind them backwards:
  // parts A, B, C give the inverses of C, then B, then A.
  for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
    whole->inverse.insert(whole->inverse.end(), (*part)->inverse.begin(), (*part)->inverse.end());
  }
  result.ops = whole->ops;
  result.transaction = whole;
  return result;
}

PropertyDefinitionResult addComponentProperty(KovraDocument& doc, std::string_view componentId, const Value& property) {
  return defineProperty(doc, componentId, property);
}

}  // namespace kovra
