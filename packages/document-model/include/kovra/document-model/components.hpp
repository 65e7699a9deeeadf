#pragma once
// Components and instances.
//
// An instance owns real child nodes: a copy of its effective component's content under
// derived ids (instance id + "~" + source id; nested content chains, I~A~B). A change to
// a component reaches its instances by re-materialising them (`propagate`); a change made
// inside an instance is recorded in the instance's `overrides` (source id → partial
// record; the entry under the component's id patches the instance root) so that it
// survives. Builders read the store and return operations; none of them writes to it.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "kovra/document-model/document.hpp"
#include "kovra/document-model/errors.hpp"
#include "kovra/document-model/geometry.hpp"

namespace kovra {

class ComponentError : public KovraError {
 public:
  using KovraError::KovraError;
};

constexpr const char* DERIVED_SEPARATOR = "~";

std::string derivedChildId(std::string_view instanceId, std::string_view sourceId);
/// The source id of `id` inside instance `instanceId`, or nothing when it carries another prefix.
std::optional<std::string> sourceIdWithin(std::string_view instanceId, std::string_view id);
struct DerivedIdParts {
  std::string instanceId;  // the outermost instance
  std::string rest;        // the source id within it
};
/// Splits at the first "~"; nothing when there is none or it comes first.
std::optional<DerivedIdParts> splitDerivedId(std::string_view id);

// ---- queries ----

/// An instance that is not detached.
bool isLiveInstance(const Node& node) noexcept;
/// Ids of repeated copies (repeat id + "~" + index + "#" + source id) and their content.
bool insideRepeatCopy(std::string_view id) noexcept;

/// Live instances pointing at the component (not detached, not inside a repeated copy), in store order.
std::vector<std::string> instancesOf(const KovraDocument& doc, std::string_view componentId);
/// Component id → number of live instances pointing at it.
std::map<std::string, std::size_t> instanceCounts(const KovraDocument& doc);
/// The nearest component among the node and its ancestors, or null.
const Node* enclosingComponent(const KovraDocument& doc, std::string_view id);
/// True when an instance of the component placed under host would contain itself.
bool wouldRecurse(const KovraDocument& doc, std::string_view componentId, std::string_view hostId);
/// Components whose instances must be re-materialised after the operations.
std::vector<std::string> componentsAffectedByOp(const KovraDocument& doc, const Operation& op);
std::vector<std::string> componentsAffectedBy(const KovraDocument& doc, const std::vector<std::string>& ids);

// ---- placing and creating ----

struct InstanceResult {
  std::vector<Operation> ops;
  std::string instanceId;
};
/// The insert of an empty instance (its content appears when it is materialised).
InstanceResult instantiate(KovraDocument& doc, std::string_view componentId, std::string_view parentId,
                           Point position = {});
/// A simpler placement at a world position, with the component's size and surface.
InstanceResult createInstance(KovraDocument& doc, std::string_view componentId, std::string_view parentId, double x,
                              double y);
struct ComponentResult {
  std::vector<Operation> ops;
  std::string componentId;
};
ComponentResult createComponentFrom(KovraDocument& doc, std::string_view id);

// ---- materialising and propagating ----

/// The operations that make the instance's subtree equal to its effective component with
/// every override applied. Nothing for a detached instance or one without a component.
std::vector<Operation> materializeInstance(const KovraDocument& doc, std::string_view instanceId);
/// Only the `characters` sets (and `frozen` resets) of texts driven by literal text
/// properties that no binding or manual override sets; nothing when a variant axis is
/// driven by a variable. A quick refresh when only literal text values changed.
std::vector<Operation> materializeLiteralTextProperties(const KovraDocument& doc, std::string_view instanceId);
/// Materialisation of an instance record that is not in the store (previews): the root's
/// fields are written into the returned record, the content comes back as inserts.
struct InstanceProjection {
  Node instance;
  std::vector<Operation> ops;
};
InstanceProjection materializeInstanceProjection(const KovraDocument& doc, const Node& instance);
/// Materialises several instances, sharing the per-source work among them.
std::vector<Operation> materializeInstances(const KovraDocument& doc, const std::vector<std::string>& instanceIds);
class InstanceIndex;
/// Materialises every live instance of the component (found through the index when given).
std::vector<Operation> propagate(const KovraDocument& doc, std::string_view componentId,
                                 const InstanceIndex* index = nullptr);

struct PropagationResult {
  std::vector<Operation> ops;    // every operation applied, edit first
  TransactionRef transaction;    // one record covering them all
};
/// Applies an edit with the overrides it implies, then propagates to the instances of the
/// affected components in rounds (at most 16).
PropagationResult applyWithPropagation(KovraDocument& doc, std::vector<Operation> ops,
                                       std::string label = "Edit component", std::string origin = "user",
                                       const InstanceIndex* index = nullptr);

// ---- overrides ----

/// The `overrides` sets that record the batch's changes inside live instances.
std::vector<Operation> recordOverrides(const KovraDocument& doc, const std::vector<Operation>& ops);
std::vector<Operation> setOverride(const KovraDocument& doc, std::string_view instanceId, std::string_view childId,
                                   std::string_view key, const Value& value);
struct OverrideRow {
  std::string sourceId;
  std::optional<std::string> nodeId;  // nothing when the derived node no longer exists
  std::string name;
  std::string key;
  Value value;
};
std::vector<OverrideRow> overridesOf(const KovraDocument& doc, std::string_view instanceId);
std::vector<Operation> resetOverrideKey(const KovraDocument& doc, std::string_view instanceId,
                                        std::string_view sourceId, std::string_view key);
/// One node's entry (by derived child id), or the whole table when childId is empty.
std::vector<Operation> resetOverrides(const KovraDocument& doc, std::string_view instanceId,
                                      std::string_view childId = "");

// ---- structural changes of instances ----

/// Turns the instance into plain content: every derived descendant gets a fresh id.
/// The same as defineProperty (variants.hpp), under the name the component panel uses.
struct PropertyDefinitionResult;
PropertyDefinitionResult addComponentProperty(KovraDocument& doc, std::string_view componentId, const Value& property);
std::vector<Operation> detach(KovraDocument& doc, std::string_view instanceId);
std::vector<Operation> swapComponent(const KovraDocument& doc, std::string_view instanceId,
                                     std::string_view newComponentId);

/// The override table with entries carried from layers under `from` to the layers under `to`
/// that match them by type and name (only pairs unique among siblings on both sides,
/// recursively); existing entries win. With paintsOnly only fills and strokes travel.
Value carriedOverrides(const KovraDocument& doc, const Node& from, const Node& to, const Value& overrides,
                       bool paintsOnly);

/// Materialisation of an instance record that may differ from (or be absent in) the store;
/// shared by the builders that change an instance's fields and then re-materialise it.
std::vector<Operation> materializeRecord(const KovraDocument& doc, const Node& instance);

}  // namespace kovra
