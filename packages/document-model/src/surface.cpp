/*
 * Sorts node keys into placement, definition, instance and surface keys, and copies a node's
 * fields into a record with or without that filter. The first three groups are fixed lists, and
 * surface is whatever none of them names. Overridable keys are a separate list that cuts across
 * the groups.
 */
#include "kovra/document-model/surface.hpp"

#include <algorithm>
#include <array>

namespace kovra {

namespace {

constexpr std::array<std::string_view, 21> PLACEMENT_KEYS = {
    "id",       "type",    "parent", "children", "name",        "x",          "y",
    "width",    "height",  "rotation", "flipH",  "flipV",       "originX",    "originY",
    "visible",  "locked",  "constraints", "layoutChild", "task", "decisions", "isMask"};
constexpr std::array<std::string_view, 9> DEFINITION_KEYS = {
    "description", "documentationUrl", "variantOf", "variantValues", "properties",
    "repeat",      "deprecated",       "library",   "exposedInstances"};
constexpr std::array<std::string_view, 4> INSTANCE_KEYS = {"componentId", "propertyValues", "overrides", "detached"};
// Membership here is independent of the groups above: "x" is also a placement key and
// "componentId" also an instance key.
constexpr std::array<std::string_view, 29> OVERRIDABLE = {
    "semantic", "characters",  "x",       "y",      "constraints", "alignH",     "alignV",    "width",
    "height",   "layoutChild", "layout",  "autoResize", "fills",   "strokes",    "effects",   "opacity",
    "visible",  "style",       "tokenBindings", "importedStyleOverrides", "layoutGrids", "cornerRadius",
    "assetId",  "altText",     "name",    "componentId", "propertyValues", "variableModes", "frozen"};

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& keys, std::string_view key) noexcept {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

}  // namespace

bool isPlacementKey(std::string_view key) noexcept { return contains(PLACEMENT_KEYS, key); }
bool isDefinitionKey(std::string_view key) noexcept { return contains(DEFINITION_KEYS, key); }
bool isInstanceKey(std::string_view key) noexcept { return contains(INSTANCE_KEYS, key); }
// Defined by exclusion, so a new field counts as surface, and surfaceOf copies it, until its key
// is added to one of the three lists.
bool isSurfaceKey(std::string_view key) noexcept {
  return !isPlacementKey(key) && !isDefinitionKey(key) && !isInstanceKey(key);
}
bool isOverridableKey(std::string_view key) noexcept { return contains(OVERRIDABLE, key); }

Value surfaceOf(const Node& node) {
  Record out;
  node.fields.forEach([&](std::string_view key, const Value& value) {
    if (isSurfaceKey(key)) out.append(key, value);
  });
  return Value(std::move(out));
}

// Applies no key filter, so placement, definition and instance keys found among the fields are
// copied along with the surface.
Value absorbedFrom(const Node& node) {
  Record out;
  node.fields.forEach([&](std::string_view key, const Value& value) { out.append(key, value); });
  return Value(std::move(out));
}

}  // namespace kovra
