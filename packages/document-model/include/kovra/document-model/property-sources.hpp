#pragma once
// Property sources: the values that drive a component's typed properties.
//
// A source is a literal (string, boolean or finite number) or a variable reference
// {kind: "variable", ref: {key, path, libraryId}, fallback} with non-empty string key and
// path, an optional string libraryId and a literal fallback. Text and instance-swap
// properties need strings, boolean properties booleans, number properties numbers;
// variables cannot drive instance swaps.
//
// The store validates sources on every insert of a component or instance and on every
// set of `properties`, `propertyValues` and `overrides`, so a bad source aborts the batch.

#include <functional>
#include <string>
#include <string_view>

#include "kovra/document-model/document.hpp"
#include "kovra/document-model/nodes.hpp"
#include "kovra/document-model/ops.hpp"
#include "kovra/document-model/value.hpp"

namespace kovra {

/// A property's resolved value and where it came from.
struct ResolvedProperty {
  Value value;
  Value source;
  bool inherited = false;
  std::string origin;   // "inherited", "variant" or "override"
  std::string status;   // "resolved" or "fallback" (or what a resolver reports)
  std::string message;  // empty when resolved
};

/// Turns a variable source into a value; the design system supplies one per document.
/// The result's value, status and message are used.
using PropertyResolver = std::function<ResolvedProperty(const Value& variableSource)>;

bool isPropertyVariable(const Value& source) noexcept;
/// True when any entry of the instance's `propertyValues` is a variable.
bool hasPropertyVariableSources(const Node& instance);

/// Checks one source. `type` is the property's type ("" when unknown: only the shape is checked).
void validatePropertySource(const Value& source, std::string_view type = "", std::string_view propertyName = "");
/// Checks a node's own `properties`, `propertyValues` and `overrides`.
void validateNodePropertySources(const Node& node);
/// Checks an instance's `propertyValues` against the property types of its component.
void validateInstancePropertySources(const KovraDocument& doc, const Node& instance);
/// Checks every component and instance of a store built without operations (file loading).
void validateDocumentPropertySources(const KovraDocument& doc);
/// The store's check for one operation, run just before it is applied.
void validateOperationPropertySources(const KovraDocument& doc, const Operation& op);

/// The property definition with that id on the component (or, for a variant, on its set), or undefined.
const Value& findPropertyDefinition(const KovraDocument& doc, const Node& component, std::string_view propertyId);

/// Resolves one property of an instance. Without a resolver a variable gives its fallback
/// with status "fallback" and the message "Variable source is not loaded.".
ResolvedProperty resolveProperty(const KovraDocument& doc, const Node& instance, const Value& property,
                                 const PropertyResolver* resolver = nullptr);

}  // namespace kovra
