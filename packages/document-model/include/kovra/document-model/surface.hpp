#pragma once
// Key classes of component content.
//
// Placement keys say where a layer sits and whether it shows; definition keys describe a
// component; instance keys link an instance to its component. Every other key is a
// surface key: the look an instance root takes from its component (fills, strokes,
// effects, corner radii, layout, clipping, opacity, blend mode, ...).

#include <string_view>

#include "kovra/document-model/nodes.hpp"
#include "kovra/document-model/value.hpp"

namespace kovra {

bool isPlacementKey(std::string_view key) noexcept;
bool isDefinitionKey(std::string_view key) noexcept;
bool isInstanceKey(std::string_view key) noexcept;
/// True for every key that is neither a placement, a definition nor an instance key.
bool isSurfaceKey(std::string_view key) noexcept;
/// Keys a user may change inside an instance and keep across propagation.
bool isOverridableKey(std::string_view key) noexcept;

/// The node's surface keys as a record.
Value surfaceOf(const Node& node);
/// Every key except id, type, parent and children.
Value absorbedFrom(const Node& node);

}  // namespace kovra
