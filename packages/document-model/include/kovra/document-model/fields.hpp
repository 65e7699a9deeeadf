#pragma once
// The field names a node record knows, as small integers.
//
// Every field named by the node model has a `Field` code so that hot readers
// (layout, rendering, export) look fields up without hashing strings. Keys the
// model does not know are still stored and carried through unchanged (see Node).

#include <cstdint>
#include <optional>
#include <string_view>

namespace kovra {

// X-list of known fields; the order is the order fields are written when a node
// type's own field order does not decide it.
#define KOVRA_FIELDS(F)                                                                          \
  F(name) F(x) F(y) F(width) F(height) F(rotation) F(originX) F(originY) F(visible) F(locked)    \
  F(opacity) F(blendMode) F(flipH) F(flipV) F(isMask) F(scrollFixed) F(scrollSticky) F(drag)     \
  F(appear) F(driver) F(role) F(tags) F(fills) F(strokes) F(effects) F(constraints)              \
  F(layoutChild) F(tokenBindings) F(devStatus) F(task) F(decisions) F(variableModes)             \
  F(exportSettings) F(votes) F(connector) F(motion) F(reactions) F(flowStart) F(bindings)        \
  F(pluginData) F(semantic)                                                                      \
  /* page */                                                                                     \
  F(kind) F(board) F(docMeta) F(prototypeDevice) F(prototypeBackground) F(library) F(tracker)    \
  F(sprints) F(backgroundColor) F(workshop) F(meeting) F(schedule) F(timeline) F(guides)         \
  F(state) F(data)                                                                               \
  /* frame and friends */                                                                        \
  F(scroll) F(scrollSnap) F(clipsContent) F(cornerRadius) F(layout) F(layoutGrids) F(repeat)     \
  /* ellipse, polygon, vector */                                                                 \
  F(arcStart) F(arcSweep) F(innerRadius) F(pointCount) F(innerRadiusRatio) F(paths)              \
  /* text */                                                                                     \
  F(characters) F(style) F(runs) F(alignH) F(alignV) F(autoResize) F(localeKey) F(block)         \
  F(input) F(truncate) F(maxLines) F(frozen)                                                     \
  /* image */                                                                                    \
  F(assetId) F(altText) F(scaleMode) F(crop) F(adjustments) F(video)                             \
  /* component and instance */                                                                   \
  F(description) F(documentationUrl) F(variantOf) F(variantValues) F(properties) F(deprecated)   \
  F(exposedInstances) F(componentId) F(propertyValues) F(overrides) F(detached)

enum class Field : std::uint16_t {
#define KOVRA_FIELD_ENUM(name) name,
  KOVRA_FIELDS(KOVRA_FIELD_ENUM)
#undef KOVRA_FIELD_ENUM
};

#define KOVRA_FIELD_COUNT(name) +1
constexpr std::size_t FIELD_COUNT = 0 KOVRA_FIELDS(KOVRA_FIELD_COUNT);
#undef KOVRA_FIELD_COUNT

std::string_view fieldName(Field field) noexcept;
/// The code of a known field name; nothing for other keys (including the structural
/// keys id, type, parent and children, which are not fields).
std::optional<Field> fieldFromName(std::string_view name) noexcept;

/// The keys kept outside the field table and changed only by insert, move and remove.
bool isStructuralKey(std::string_view key) noexcept;

}  // namespace kovra
