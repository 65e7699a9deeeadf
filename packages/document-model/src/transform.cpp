/*
 * Places nodes in world space and converts points and placements between coordinate systems. Each
 * node's local matrix comes from its position, rotation and flips, and worldTransform multiplies
 * these down the parent chain. Bounds and point conversions build on that matrix. placementIn goes
 * the other way, recovering position and rotation from a world matrix relative to a given parent.
 */
#include "kovra/document-model/transform.hpp"

#include <cmath>

namespace kovra {

namespace {

// Bounds the walk up the parents, so a cycle in the links cannot loop forever.
constexpr int MAX_CLIMB = 10000;

// Each axis falls back to the centre on its own: a 100 by 40 node without origins pivots at (50,
// 20).
Point pivotOf(const Node& node) {
  const Value& ox = node.get(Field::originX);
  const Value& oy = node.get(Field::originY);
  return {ox.isNumber() ? ox.asNumber() : node.number(Field::width) / 2,
          oy.isNumber() ? oy.asNumber() : node.number(Field::height) / 2};
}

}  // namespace

Matrix localTransform(const Node& node) {
  double x = node.number(Field::x), y = node.number(Field::y);
  double rotation = node.number(Field::rotation);
  double sx = node.flag(Field::flipH) ? -1 : 1, sy = node.flag(Field::flipV) ? -1 : 1;
  // Without rotation or flips the pivot has no effect, so a plain translation is enough.
  if (rotation == 0 && sx == 1 && sy == 1) return {1, 0, 0, 1, x, y};
  Point pivot = pivotOf(node);
  return composeFull(x, y, rotation, sx, sy, pivot.x, pivot.y);
}

// The climb stops below the page, whose own transform is not applied. A page or an unknown id
// gives the identity.
Matrix worldTransform(const KovraDocument& doc, std::string_view id) {
  std::vector<const Node*> chain;
  const Node* node = doc.get(id);
  for (int climbed = 0; node && !node->isPage() && climbed < MAX_CLIMB; ++climbed) {
    chain.push_back(node);
    node = node->parent ? doc.get(*node->parent) : nullptr;
  }
  Matrix m = IDENTITY;
  // The chain was gathered from the node upwards, so it is walked in reverse to multiply parents
  // before children.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) m = multiply(m, localTransform(**it));
  return m;
}

Rectangle worldBounds(const KovraDocument& doc, std::string_view id) {
  const Node* node = doc.get(id);
  if (!node) return {};
  return transformedBounds(worldTransform(doc, id), node->number(Field::width), node->number(Field::height));
}

Rectangle worldBoundsDeep(const KovraDocument& doc, std::string_view id) {
  const Node* root = doc.get(id);
  if (!root) return {};
  Rectangle out = worldBounds(doc, id);
  // One pass down the tree carrying each parent's world transform.
  struct Item {
    const Node* node;
    Matrix world;
  };
  std::vector<Item> stack{{root, root->isPage() ? IDENTITY : worldTransform(doc, id)}};
  while (!stack.empty()) {
    // Copied, not referenced, because the item is popped and later pushes may move the stack's
    // storage.
    Item item = stack.back();
    stack.pop_back();
    for (const auto& childId : item.node->children) {
      const Node* child = doc.get(childId);
      if (!child) continue;
      Matrix world = multiply(item.world, localTransform(*child));
      out = unionRect(out, transformedBounds(world, child->number(Field::width), child->number(Field::height)));
      if (!child->children.empty()) stack.push_back({child, world});
    }
  }
  return out;
}

// Unknown ids are skipped; the result is empty only when none of the ids exists.
std::optional<Rectangle> unionWorldBounds(const KovraDocument& doc, const std::vector<std::string>& ids) {
  std::optional<Rectangle> out;
  for (const auto& id : ids) {
    if (!doc.has(id)) continue;
    Rectangle bounds = worldBoundsDeep(doc, id);
    out = out ? unionRect(*out, bounds) : bounds;
  }
  return out;
}

Point worldToLocal(const KovraDocument& doc, std::string_view id, double x, double y) {
  std::optional<Matrix> inverse = invert(worldTransform(doc, id));
  // A matrix without an inverse leaves the point unchanged.
  if (!inverse) return {x, y};
  return applyToPoint(*inverse, x, y);
}

Point localToWorld(const KovraDocument& doc, std::string_view id, double x, double y) {
  return applyToPoint(worldTransform(doc, id), x, y);
}

// Finds the position and rotation that keep the node where it is in the world under the given
// parent matrix. If that matrix has no inverse, the node's current values are returned.
Placement placementIn(const KovraDocument& doc, std::string_view id, const Matrix& parentWorld) {
  const Node& node = doc.expect(id);
  std::optional<Matrix> inverse = invert(parentWorld);
  if (!inverse) return {node.number(Field::x), node.number(Field::y), node.number(Field::rotation)};
  Matrix m = multiply(*inverse, worldTransform(doc, id));
  double s = node.flag(Field::flipH) ? -1 : 1;
  Point pivot = pivotOf(node);
  // The position is where m sends the pivot, minus the pivot. With pivot (50, 20) and a 0, b 1, c
  // -1, d 0, e 80, f -30, x is 80 - 50 - 20 = 10 and y is -30 - 20 + 50 = 0. Multiplying by s
  // removes the horizontal flip, which would otherwise read as a half turn.
  return {m.e - pivot.x + (m.a * pivot.x + m.c * pivot.y), m.f - pivot.y + (m.b * pivot.x + m.d * pivot.y),
          std::atan2(m.b * s, m.a * s)};
}

Placement placementUnder(const KovraDocument& doc, std::string_view id, std::string_view parentId) {
  return placementIn(doc, id, worldTransform(doc, parentId));
}

}  // namespace kovra
