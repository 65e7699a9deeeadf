/*
 * Works out which nested instances a component exposes, and builds the edits that change this. A
 * nested instance is traced up to the component holding it, and its id is looked up in that
 * component's exposedInstances list or in its variant set's. For a placed instance, the ids found
 * under it are first mapped back to ids in the component. Nothing here writes to the document: a
 * change is returned as operations.
 */
#include "kovra/document-model/nested-properties.hpp"

#include <algorithm>

#include "kovra/document-model/components.hpp"
#include "kovra/document-model/variants.hpp"

namespace kovra {

namespace {

bool lists(const Node& component, std::string_view id) {
  for (const Value& entry : component.get(Field::exposedInstances).asList()) {
    if (entry.isString() && entry.asString() == id) return true;
  }
  return false;
}

bool exposedBy(const KovraDocument& doc, const Node& component, std::string_view id) {
  if (lists(component, id)) return true;
  std::string setId = variantSetOf(doc, component.id);
  // The id comparison keeps a component that is its own set from having the same list searched
  // twice.
  return !setId.empty() && setId != component.id && lists(doc.expect(setId), id);
}

}  // namespace

const Node* exposingComponentOf(const KovraDocument& doc, std::string_view nestedInstanceId) {
  const Node* nested = doc.get(nestedInstanceId);
  if (!nested || nested->type != NodeType::instance) return nullptr;
  const Node* node = doc.parentOf(nestedInstanceId);
  while (node) {
    if (node->type == NodeType::component) return node;
    // An instance met before a component ends the search: the nested one then sits inside that
    // instance's content.
    if (node->type == NodeType::instance) return nullptr;
    node = doc.parentOf(node->id);
  }
  return nullptr;
}

bool isExposed(const KovraDocument& doc, std::string_view nestedInstanceId) {
  const Node* component = exposingComponentOf(doc, nestedInstanceId);
  return component && exposedBy(doc, *component, nestedInstanceId);
}

std::vector<Operation> setExposedOps(const KovraDocument& doc, std::string_view nestedInstanceId, bool exposed) {
  const Node* component = exposingComponentOf(doc, nestedInstanceId);
  // Compares with the component's own list alone, so an id listed just by the variant set counts
  // as not listed here.
  if (!component || lists(*component, nestedInstanceId) == exposed) return {};
  List next;
  for (const Value& entry : component->get(Field::exposedInstances).asList()) {
    // Drops every copy of the id and keeps the order: hiding a in [a, b, a] leaves [b], exposing c
    // in [a, b] gives [a, b, c].
    if (!(entry.isString() && entry.asString() == nestedInstanceId)) next.push_back(entry);
  }
  if (exposed) next.push_back(Value(nestedInstanceId));
  return {Operation::set(component->id, "exposedInstances", Value(std::move(next)))};
}

std::vector<std::string> exposedNestedInstances(const KovraDocument& doc, std::string_view instanceId) {
  std::vector<std::string> out;
  const Node* instance = doc.get(instanceId);
  if (!instance || instance->type != NodeType::instance) return out;
  const Node* effective = effectiveComponent(doc, *instance);
  if (!effective) return out;
  doc.walk(instanceId, [&](const Node& node, int depth) {
    if (depth == 0) return true;
    if (node.type != NodeType::instance) return true;
    std::optional<std::string> source = sourceIdWithin(instanceId, node.id);
    const Node* component = doc.get(node.text(Field::componentId));
    std::string setId = component ? variantSetOf(doc, component->id) : std::string();
    // Properties are looked up on the variant set when there is one, otherwise on the component
    // itself.
    const Node* owner = setId.empty() ? component : doc.get(setId);
    if (source && exposedBy(doc, *effective, *source) && owner && owner->get(Field::properties).size() > 0) {
      out.push_back(node.id);
    }
    return false;  // nested instances are not searched
  });
  return out;
}

}  // namespace kovra
