#pragma once
// Where a node sits in world space, and how to keep it there under another parent.
//
// Local transform: pivot (originX, originY), each defaulting to half the box; flip factors
// −1 for flipH / flipV; rotation in radians. World transform: the product of the local
// transforms from the topmost non-page ancestor down to the node (pages add nothing).

#include <optional>
#include <string_view>
#include <vector>

#include "kovra/document-model/document.hpp"
#include "kovra/document-model/geometry.hpp"

namespace kovra {

struct Placement {
  double x = 0, y = 0, rotation = 0;
};

Matrix localTransform(const Node& node);
Matrix worldTransform(const KovraDocument& doc, std::string_view id);
/// The node's box under its world transform.
Rectangle worldBounds(const KovraDocument& doc, std::string_view id);
/// Union of the world bounds of the node and all its descendants, visible or not.
Rectangle worldBoundsDeep(const KovraDocument& doc, std::string_view id);
/// Union of the deep bounds; nothing for no (existing) ids.
std::optional<Rectangle> unionWorldBounds(const KovraDocument& doc, const std::vector<std::string>& ids);
/// The point unchanged when the world transform cannot be inverted.
Point worldToLocal(const KovraDocument& doc, std::string_view id, double x, double y);
Point localToWorld(const KovraDocument& doc, std::string_view id, double x, double y);
/// The x, y and rotation that keep the node where it is on screen under a parent with
/// world transform parentWorld.
Placement placementIn(const KovraDocument& doc, std::string_view id, const Matrix& parentWorld);
Placement placementUnder(const KovraDocument& doc, std::string_view id, std::string_view parentId);

}  // namespace kovra
