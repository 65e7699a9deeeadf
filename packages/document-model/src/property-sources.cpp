/*
 * Checks and resolves the sources of component property values, where a source is either a literal
 * or a variable reference with a literal fallback. validatePropertySource holds the rules for one
 * source; the other validators find sources in definitions, instance values and nested overrides,
 * and the first bad one throws KovraError. Instance values are checked in two stages: first for
 * shape alone, then against the type in the component's definition when one can be found.
 * resolveProperty works separately, choosing the source that applies to an instance and turning it
 * into a value with a status and an origin.
 */
#include "kovra/document-model/property-sources.hpp"

#include <cmath>

#include "kovra/document-model/errors.hpp"

namespace kovra {

namespace {

// NaN and infinities are refused, as are null, undefined, lists and records.
bool isLiteral(const Value& value) noexcept {
  return value.isString() || value.isBool() || (value.isNumber() && std::isfinite(value.asNumber()));
}

void validateVariableRef(const Value& source) {
  const Value& ref = source["ref"];
  const Value& key = ref["key"];
  const Value& path = ref["path"];
  // The library may be left out, but an explicit null is refused.
  const Value& library = ref["libraryId"];
  if (!key.isString() || key.asString().empty() || !path.isString() || path.asString().empty() ||
      !(library.isUndefined() || library.isString())) {
    throw KovraError("Invalid component property variable reference.");
  }
}

// Types not named here, such as "variant", accept any literal.
bool literalFits(const Value& literal, std::string_view type) noexcept {
  if (type == "text" || type == "instance-swap") return literal.isString();
  if (type == "boolean") return literal.isBool();
  if (type == "number") return literal.isNumber();
  return true;
}

void validateDefinitions(const Value& properties) {
  for (const Value& property : properties.asList()) {
    std::string_view type = property["type"].asString();
    std::string_view name = property["name"].isString() ? property["name"].asString() : property["id"].asString();
    // Only an undefined default is skipped; a null one is checked and fails as a non-literal. A
    // null binding, in contrast, means there is none.
    if (!property["defaultValue"].isUndefined()) validatePropertySource(property["defaultValue"], type, name);
    const Value& binding = property["defaultBinding"];
    if (!binding.isNullish()) validatePropertySource(binding, type, name);
  }
}

// No type is passed because the definitions are not at hand; validateInstancePropertySources makes
// the typed check.
void validateValues(const Value& values) {
  for (const auto& entry : values.asRecord()) validatePropertySource(entry.value);
}

// Overrides can nest, so each patch is searched for values of its own and for further overrides,
// one recursion per level.
void validateOverrides(const Value& overrides) {
  for (const auto& entry : overrides.asRecord()) {
    const Value& patch = entry.value;
    if (patch["propertyValues"].isRecord()) validateValues(patch["propertyValues"]);
    if (patch["overrides"].isRecord()) validateOverrides(patch["overrides"]);
  }
}

}  // namespace

bool isPropertyVariable(const Value& source) noexcept {
  return source.isRecord() && source["kind"].isString() && source["kind"].asString() == "variable";
}

bool hasPropertyVariableSources(const Node& instance) {
  for (const auto& entry : instance.get(Field::propertyValues).asRecord()) {
    if (isPropertyVariable(entry.value)) return true;
  }
  return false;
}

// For a variable, the reference and its fallback are both checked, and the fallback must fit the
// type just as a plain literal would. A text property with fallback 5 therefore fails even if the
// variable itself holds text.
void validatePropertySource(const Value& source, std::string_view type, std::string_view propertyName) {
  if (isPropertyVariable(source)) {
    // Comes before the reference check, so a swap property reports this error even when the
    // reference is malformed too.
    if (type == "instance-swap") throw KovraError("Variables cannot drive Instance Swap.");
    validateVariableRef(source);
    const Value& fallback = source["fallback"];
    if (!isLiteral(fallback)) throw KovraError("Component property needs a finite typed literal or variable fallback.");
    if (!literalFits(fallback, type)) throw KovraError("Incompatible value for " + std::string(propertyName) + ".");
    return;
  }
  if (!isLiteral(source)) throw KovraError("Component property needs a finite typed literal or variable fallback.");
  if (!literalFits(source, type)) throw KovraError("Incompatible value for " + std::string(propertyName) + ".");
}

// Node types other than component and instance pass unchecked.
void validateNodePropertySources(const Node& node) {
  if (node.type != NodeType::component && node.type != NodeType::instance) return;
  validateDefinitions(node.get(Field::properties));
  validateValues(node.get(Field::propertyValues));
  validateOverrides(node.get(Field::overrides));
}

// Looks in the component's own properties first and then in the set named by variantOf, so a
// definition on the component wins over one with the same id on the set. Returns the undefined
// value when neither has it. The result refers into the node's data, so do not keep it across
// edits.
const Value& findPropertyDefinition(const KovraDocument& doc, const Node& component, std::string_view propertyId) {
  for (const Value& property : component.get(Field::properties).asList()) {
    if (property["id"].isString() && property["id"].asString() == propertyId) return property;
  }
  const Value& setId = component.get(Field::variantOf);
  if (setId.isString()) {
    // The comparison with component avoids searching the same list twice when variantOf names the
    // component itself.
    if (const Node* set = doc.get(setId.asString()); set && set != &component) {
      for (const Value& property : set->get(Field::properties).asList()) {
        if (property["id"].isString() && property["id"].asString() == propertyId) return property;
      }
    }
  }
  return Value::undefinedValue();
}

void validateInstancePropertySources(const KovraDocument& doc, const Node& instance) {
  const Node* component = doc.get(instance.text(Field::componentId));
  // With no component to supply definitions there is nothing to compare with, so the instance
  // passes.
  if (!component || component->type != NodeType::component) return;
  for (const auto& entry : instance.get(Field::propertyValues).asRecord()) {
    const Value& property = findPropertyDefinition(doc, *component, entry.name());
    // Values without a matching definition are tolerated here; their shape is checked by
    // validateNodePropertySources.
    if (property.isUndefined()) continue;
    std::string_view name = property["name"].isString() ? property["name"].asString() : entry.name();
    validatePropertySource(entry.value, property["type"].asString(), name);
  }
}

void validateDocumentPropertySources(const KovraDocument& doc) {
  doc.forEachNode([&](const Node& node) {
    if (node.type != NodeType::component && node.type != NodeType::instance) return;
    validateNodePropertySources(node);
    if (node.type == NodeType::instance) validateInstancePropertySources(doc, node);
  });
}

// Checks what an operation would write, against the document as it stands. Only inserts and sets
// of properties, overrides or propertyValues are examined; other operations pass.
void validateOperationPropertySources(const KovraDocument& doc, const Operation& op) {
  if (op.t == OpKind::insert) {
    if (!op.node) return;
    validateNodePropertySources(*op.node);
    if (op.node->type == NodeType::instance) validateInstancePropertySources(doc, *op.node);
    return;
  }
  if (op.t != OpKind::set) return;
  std::string_view key = op.keyName();
  if (key == "properties") {
    validateDefinitions(op.value);
  } else if (key == "overrides") {
    validateOverrides(op.value);
  } else if (key == "propertyValues") {
    validateValues(op.value);
    const Node* node = doc.get(op.id);
    if (node && node->type == NodeType::instance) {
      // A temporary instance pairs the current component with the new values, so the usual
      // instance check can run without changing the document.
      Node probe(node->id, NodeType::instance);
      probe.set(Field::componentId, node->get(Field::componentId));
      probe.set(Field::propertyValues, op.value);
      validateInstancePropertySources(doc, probe);
    }
  }
}

ResolvedProperty resolveProperty(const KovraDocument& doc, const Node& instance, const Value& property,
                                 const PropertyResolver* resolver) {
  (void)doc;
  ResolvedProperty out;
  const Value& entry = instance.get(Field::propertyValues)[property["id"].asString()];
  if (entry.isUndefined()) {
    // A default binding takes precedence over a plain default value.
    out.source = property["defaultBinding"].isNullish() ? property["defaultValue"] : property["defaultBinding"];
    out.inherited = true;
    out.origin = "inherited";
  } else {
    out.source = entry;
    bool variant = property["type"].asString() == "variant";
    // Only a literal on a variant property counts as "variant"; a variable there is reported as
    // "override".
    out.origin = variant && !isPropertyVariable(entry) ? "variant" : "override";
  }
  if (!isPropertyVariable(out.source)) {
    out.value = out.source;
    out.status = "resolved";
    return out;
  }
  // Tests both the pointer and the resolver it points to, since either may be empty. Only value,
  // status and message are taken from the answer; source and origin stay as found above.
  if (resolver && *resolver) {
    ResolvedProperty answer = (*resolver)(out.source);
    out.value = answer.value;
    out.status = answer.status;
    out.message = answer.message;
    return out;
  }
  // Without a resolver the variable's literal fallback is used, and the status tells callers that
  // it is not the variable's real value.
  out.value = out.source["fallback"];
  out.status = "fallback";
  out.message = "Variable source is not loaded.";
  return out;
}

}  // namespace kovra
