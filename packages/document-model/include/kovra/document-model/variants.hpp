#pragma once
// Component sets, variants and instance properties.
//
// A component is a set when at least one of its children is a component whose `variantOf`
// names it. Members carry `variantValues` (axis name → value); instances choose a member
// through their `propertyValues`. Builders return operations and never write to the store.

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kovra/document-model/document.hpp"
#include "kovra/document-model/errors.hpp"
#include "kovra/document-model/property-sources.hpp"

namespace kovra {

class VariantError : public KovraError {
 public:
  using KovraError::KovraError;
};

constexpr const char* DEFAULT_AXIS = "Property 1";
constexpr const char* DEFAULT_VARIANT_VALUE = "Default";
constexpr std::array<std::string_view, 4> NUMBER_PROPERTY_FIELDS = {"opacity", "width", "height", "cornerRadius"};

/// An axis and its distinct values in order of first appearance over the members.
using VariantAxis = std::pair<std::string, std::vector<std::string>>;

/// A value as a JavaScript String() would write it (numbers shortest, booleans as words).
std::string valueText(const Value& value);

bool isComponentSet(const KovraDocument& doc, std::string_view id);
bool isVariantMember(const KovraDocument& doc, std::string_view id);
/// The id itself for a set, else its `variantOf` when that is a set, else empty.
std::string variantSetOf(const KovraDocument& doc, std::string_view id);
std::vector<const Node*> variantsOf(const KovraDocument& doc, std::string_view setId);
std::vector<VariantAxis> variantAxes(const KovraDocument& doc, std::string_view setId);
/// The member scoring most axes equal to `values` (ties: the earlier); `pin` restricts the
/// candidates to members carrying values[pin]. Null for a set without members.
const Node* resolveVariant(const KovraDocument& doc, std::string_view setId, const Value& values,
                           std::string_view pin = "");
/// Property id → default value (for a set, overlaid by the chosen variant's axis values).
Value defaultPropertyValues(const KovraDocument& doc, std::string_view componentId);
/// The component an instance shows: its component, or the variant its values choose.
const Node* effectiveComponent(const KovraDocument& doc, const Node& instance,
                               const PropertyResolver* resolver = nullptr);
/// The properties of the instance's component (or set), plus the effective variant's own.
std::vector<Value> propertyDefinitionsFor(const KovraDocument& doc, const Node& instance, const Node* effective);
/// Target node id → patch written by the instance's property values.
Value propertyOverrides(const KovraDocument& doc, const Node& instance, bool literalTextOnly = false,
                        const PropertyResolver* resolver = nullptr);
/// Size follow when an instance switches from variant `before` to `incoming`.
std::vector<Operation> boxFollowOps(const Node& instance, const Node& before, const Node& incoming);

std::vector<Operation> setInstanceProperty(const KovraDocument& doc, std::string_view instanceId,
                                           std::string_view propertyId, const Value& value);

struct PropertyDefinitionResult {
  std::vector<Operation> ops;
  std::string propertyId;
};
PropertyDefinitionResult defineProperty(KovraDocument& doc, std::string_view componentId, const Value& property);

struct ComponentSetResult {
  std::vector<Operation> ops;
  std::string setId;
};
/// `axisValues[i]` is the record of axis values of variantIds[i].
ComponentSetResult createComponentSet(KovraDocument& doc, const std::vector<std::string>& variantIds,
                                      const std::vector<Value>& axisValues, std::string name = "Component set");

struct RenameVariantResult {
  std::vector<Operation> ops;
  std::vector<std::string> addedAxes;
};
RenameVariantResult renameVariant(const KovraDocument& doc, std::string_view variantId, std::string_view typed);

/// "axis=value" parts separated by commas; parts without "=" or with an empty side are skipped.
Value parseVariantName(std::string_view name);
std::string formatVariantName(const Value& values);
/// Axis values per name: shared axes when every name defines the same ones, else one axis
/// "Property 1" with the names as values. Two equal results fail.
std::vector<Value> inferAxisValues(const std::vector<std::string>& names);

}  // namespace kovra
