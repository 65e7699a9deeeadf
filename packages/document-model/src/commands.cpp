/*
 * Builds the operations for editing commands: grouping, wrapping, moving, duplicating, aligning,
 * distributing and reordering layers, plus the selection of layers by rectangle. The functions
 * return operations and leave the tree as it is, so each calculation sees the document as it was
 * before the command. Where a later operation depends on an earlier one, the code therefore tracks
 * the effect itself, with matrices for containers not yet inserted, simulated child lists, or
 * counts of copies. Commands that change a layer's parent go through keepPlaceOpsIn, so that the
 * layer stays where it is on the canvas. The returned operations must be applied in order.
 */
#include "kovra/document-model/commands.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "kovra/document-model/clone-ids.hpp"
#include "kovra/document-model/clone-records.hpp"
#include "kovra/document-model/components.hpp"
#include "kovra/document-model/move-order.hpp"
#include "kovra/document-model/transform.hpp"

namespace kovra {

namespace {

// Position changes up to this size are treated as no change, which keeps rounding noise from
// producing operations.
constexpr double EPSILON = 0.001;

std::int64_t indexIn(const std::vector<std::string>& list, std::string_view id) {
  auto found = std::find(list.begin(), list.end(), id);
  return found == list.end() ? -1 : found - list.begin();
}

// Where a new container for `ids` goes: the first node's parent, at the smallest index
// any of the nodes has there (a node not found there counts as the end).
struct Slot {
  std::string parent;
  std::int64_t index;
};
// `ids` must not be empty. With the parent's children [A, B, C, D] and the ids D and B, the slot
// is index 1.
std::optional<Slot> slotFor(const KovraDocument& doc, const std::vector<std::string>& ids) {
  const Node* first = doc.get(ids.front());
  if (!first || !first->parent) return std::nullopt;
  const Node& parent = doc.expect(*first->parent);
  std::int64_t smallest = static_cast<std::int64_t>(parent.children.size());
  for (const auto& id : ids) {
    std::int64_t at = indexIn(parent.children, id);
    if (at >= 0) smallest = std::min(smallest, at);
  }
  return Slot{parent.id, smallest};
}

// Gives the world matrix of a container at x, y in its parent before that container exists in the
// document.
Matrix translated(const Matrix& m, double x, double y) { return multiply(m, Matrix{1, 0, 0, 1, x, y}); }

// A new container around ids: placed at the union's top-left minus padding in the parent's
// coordinates, sized to the union plus padding; the nodes move in with their places kept.
FrameResult wrap(KovraDocument& doc, const std::vector<std::string>& given, NodeType type, Record init, double padding,
                 bool sortByX) {
  std::vector<std::string> ids = topLevelOnly(doc, given);
  if (ids.empty()) return {};
  std::optional<Rectangle> bounds = unionWorldBounds(doc, ids);
  std::optional<Slot> slot = slotFor(doc, ids);
  if (!bounds || !slot) return {};
  // The corner is padded in world coordinates and only then converted, since the container's x and
  // y are relative to its parent.
  Point topLeft = worldToLocal(doc, slot->parent, bounds->x - padding, bounds->y - padding);
  init.set("x", round2(topLeft.x));
  init.set("y", round2(topLeft.y));
  init.set("width", round2(bounds->width + 2 * padding));
  init.set("height", round2(bounds->height + 2 * padding));
  Node frame = doc.make(type, Value(std::move(init)));
  FrameResult result;
  result.frameId = frame.id;
  // Uses the rounded x and y stored in the frame, so the children are placed against the position
  // the frame will really have. It must be computed before the frame is moved into the insert
  // operation.
  Matrix frameWorld = translated(worldTransform(doc, slot->parent), frame.number(Field::x), frame.number(Field::y));
  result.ops.push_back(Operation::insert(std::move(frame), slot->parent, slot->index));
  std::vector<std::pair<double, std::string>> order;
  for (const auto& id : ids) {
    Rectangle deep = worldBoundsDeep(doc, id);
    // Children are ordered by where they appear, left to right or top to bottom, so that a layout
    // running in that direction keeps their visual order. The stable sort leaves ties in the order
    // given.
    order.emplace_back(sortByX ? deep.x : deep.y, id);
  }
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 0; i < order.size(); ++i) {
    // The index counts up from 0 because the new container starts empty and is filled in this
    // order.
    result.ops.push_back(Operation::move(order[i].second, result.frameId, static_cast<std::int64_t>(i)));
    for (auto& op : keepPlaceOpsIn(doc, order[i].second, frameWorld)) result.ops.push_back(std::move(op));
  }
  return result;
}

// Counts of copies already inserted before a position (binary indexed tree).
class Fenwick {
 public:
  explicit Fenwick(std::size_t size) : tree_(size + 1, 0) {}
  void add(std::size_t index) {
    // i & (~i + 1) isolates the lowest set bit, which is the step between the entries that cover
    // this index. Both operations take logarithmic time.
    for (std::size_t i = index + 1; i < tree_.size(); i += i & (~i + 1)) ++tree_[i];
  }
  // Counts the entries added at positions strictly below `index`.
  std::int64_t before(std::size_t index) const {
    std::int64_t sum = 0;
    for (std::size_t i = index; i > 0; i -= i & (~i + 1)) sum += tree_[i];
    return sum;
  }

 private:
  std::vector<std::int64_t> tree_;
};

}  // namespace

// Expresses the node's present place in the coordinates of a parent whose world matrix is given,
// so the parent need not be in the document yet. Only values that differ are written, and an
// unknown id gives no operations.
std::vector<Operation> keepPlaceOpsIn(const KovraDocument& doc, std::string_view id, const Matrix& parentWorld) {
  const Node* node = doc.get(id);
  if (!node) return {};
  Placement placement = placementIn(doc, id, parentWorld);
  std::vector<Operation> ops;
  double x = round2(placement.x), y = round2(placement.y);
  if (std::abs(x - node->number(Field::x)) > EPSILON) ops.push_back(Operation::set(node->id, "x", x));
  if (std::abs(y - node->number(Field::y)) > EPSILON) ops.push_back(Operation::set(node->id, "y", y));
  double turn = placement.rotation - node->number(Field::rotation);
  // Compares angles modulo a full turn. The sine alone would miss a half turn, where it is also 0,
  // so a negative cosine counts as a difference too.
  if (std::abs(std::sin(turn)) > 1e-9 || std::cos(turn) < 0) {
    ops.push_back(Operation::set(node->id, "rotation", placement.rotation));
  }
  return ops;
}

std::vector<Operation> keepPlaceOps(const KovraDocument& doc, std::string_view id, std::string_view parentId) {
  return keepPlaceOpsIn(doc, id, worldTransform(doc, parentId));
}

// Drops ids that have a listed ancestor, since they travel with it and would otherwise be handled
// twice. The order is kept, and so is an id that is listed twice.
std::vector<std::string> topLevelOnly(const KovraDocument& doc, const std::vector<std::string>& ids) {
  std::unordered_set<std::string> listed(ids.begin(), ids.end());
  std::vector<std::string> out;
  for (const auto& id : ids) {
    bool nested = false;
    for (const Node* ancestor : doc.ancestors(id)) nested = nested || (ancestor->id != id && listed.count(ancestor->id));
    if (!nested) out.push_back(id);
  }
  return out;
}

std::vector<Operation> reparent(const KovraDocument& doc, const std::vector<std::string>& ids,
                                std::string_view newParentId, std::int64_t index) {
  const Node* target = doc.get(newParentId);
  if (!target || !isContainerType(target->type)) return {};
  Matrix targetWorld = worldTransform(doc, newParentId);
  std::vector<Operation> ops;
  std::int64_t next = index;
  for (const auto& id : topLevelOnly(doc, ids)) {
    const Node* node = doc.get(id);
    // A layer cannot move into itself or into its own descendant, as that would form a cycle. Such
    // ids are skipped and the rest still move.
    if (!node || id == newParentId || doc.isAncestorOf(id, newParentId)) continue;
    // A detached instance is exempt from the check. The exception leaves before anything is
    // returned, so no partial move results.
    if (node->type == NodeType::instance && !node->flag(Field::detached) &&
        wouldRecurse(doc, node->text(Field::componentId), newParentId)) {
      throw ComponentError("Moving \"" + std::string(node->name()) +
                           "\" here would put it inside its own component, which cannot be drawn.");
    }
    std::vector<Operation> place = keepPlaceOpsIn(doc, id, targetWorld);
    ops.push_back(Operation::move(id, std::string(newParentId), next));
    ops.insert(ops.end(), place.begin(), place.end());
    // A negative index is passed on unchanged for each layer; otherwise the layers take
    // consecutive positions.
    if (next >= 0) ++next;
  }
  return ops;
}

// Works like wrap() but without padding, and the children keep the order of the ids instead of
// being sorted by position.
GroupResult groupNodes(KovraDocument& doc, const std::vector<std::string>& given, std::string name) {
  std::vector<std::string> ids;
  for (const auto& id : topLevelOnly(doc, given)) {
    if (doc.has(id)) ids.push_back(id);
  }
  if (ids.empty()) return {};
  std::optional<Rectangle> bounds = unionWorldBounds(doc, ids);
  std::optional<Slot> slot = slotFor(doc, ids);
  if (!bounds || !slot) return {};
  Point topLeft = worldToLocal(doc, slot->parent, bounds->x, bounds->y);
  Node group = doc.make(NodeType::group, Record{{"name", Value(name)},
                                                {"x", round2(topLeft.x)},
                                                {"y", round2(topLeft.y)},
                                                {"width", round2(bounds->width)},
                                                {"height", round2(bounds->height)}});
  GroupResult result;
  result.groupId = group.id;
  // As in wrap(), the group's matrix is built from its rounded position, because the group is not
  // in the document yet.
  Matrix groupWorld = translated(worldTransform(doc, slot->parent), group.number(Field::x), group.number(Field::y));
  result.ops.push_back(Operation::insert(std::move(group), slot->parent, slot->index));
  for (std::size_t i = 0; i < ids.size(); ++i) {
    result.ops.push_back(Operation::move(ids[i], result.groupId, static_cast<std::int64_t>(i)));
    for (auto& op : keepPlaceOpsIn(doc, ids[i], groupWorld)) result.ops.push_back(std::move(op));
  }
  return result;
}

// Replaces each container by its children at the same place in the parent. For [A, G, B] with x
// and y in G, they move to 1 and 2, and removing G leaves [A, x, y, B].
std::vector<Operation> ungroupNodes(const KovraDocument& doc, const std::vector<std::string>& ids) {
  std::vector<Operation> ops;
  std::unordered_map<std::string, std::vector<std::string>> simulated;  // parent → children as the ops leave them
  auto childrenOf = [&](const std::string& parent) -> std::vector<std::string>& {
    auto found = simulated.find(parent);
    // The real child list is copied on first use. With [G, H] and two children in G, H stands at 2
    // once G is dissolved, which the document itself does not show.
    if (found == simulated.end()) found = simulated.emplace(parent, doc.expect(parent).children).first;
    return found->second;
  };
  for (const auto& id : ids) {
    const Node* container = doc.get(id);
    // Pages, nodes without a parent and types that hold no children are skipped.
    if (!container || container->isPage() || !container->parent || !isContainerType(container->type)) continue;
    const std::string& parent = *container->parent;
    Matrix parentWorld = worldTransform(doc, parent);
    std::vector<std::string>& siblings = childrenOf(parent);
    std::int64_t at = indexIn(siblings, id);
    for (std::size_t i = 0; i < container->children.size(); ++i) {
      const std::string& child = container->children[i];
      std::int64_t index = at + static_cast<std::int64_t>(i);
      std::vector<Operation> place = keepPlaceOpsIn(doc, child, parentWorld);
      ops.push_back(Operation::move(child, parent, index));
      ops.insert(ops.end(), place.begin(), place.end());
      siblings.insert(siblings.begin() + index, child);
    }
    // The removal comes after the moves, so the children have left the container before it goes.
    ops.push_back(Operation::remove(id));
    siblings.erase(std::remove(siblings.begin(), siblings.end(), id), siblings.end());
  }
  return ops;
}

DuplicateResult duplicateNodes(KovraDocument& doc, const std::vector<std::string>& ids, double dx, double dy) {
  std::vector<std::string> roots;
  for (const auto& id : topLevelOnly(doc, ids)) {
    // topLevelOnly keeps repeated ids, so they are dropped here to copy each root once.
    if (doc.has(id) && std::find(roots.begin(), roots.end(), id) == roots.end()) roots.push_back(id);
  }
  DuplicateResult result;
  if (roots.empty()) return result;
  std::vector<std::string> copied;
  for (const auto& root : roots) {
    doc.walk(root, [&](const Node& node, int) {
      copied.push_back(node.id);
      return true;
    });
  }
  // All ids are chosen before any copy is made, so that a derived id can use the new id of any
  // other copied layer.
  CopiedIds fresh = copiedNodeIds(copied, [&](const std::string& id) { return doc.get(id); }, [&] { return doc.newId(); });
  RecordCloner cloner(doc);
  std::unordered_map<std::string, Fenwick> inserted;  // parent → copies already placed, by source position
  std::unordered_set<std::string> reached;
  for (const auto& root : roots) {
    const Node& source = doc.expect(root);
    std::int64_t index = 0;
    if (source.parent) {
      const Node& parent = doc.expect(*source.parent);
      std::size_t position = static_cast<std::size_t>(indexIn(parent.children, root));
      Fenwick& tree = inserted.try_emplace(parent.id, parent.children.size()).first->second;
      // Places the copy directly after its source, allowing for copies inserted earlier.
      // Duplicating A and C in [A, B, C] gives index 1 for the copy of A and 2 + 1 + 1 = 4 for
      // that of C.
      index = static_cast<std::int64_t>(position) + 1 + tree.before(position);
      tree.add(position);
    }
    bool first = true;
    doc.walk(root, [&](const Node& node, int) {
      // A layer reached twice would produce two inserts with the same new id, so the command fails
      // instead.
      if (!reached.insert(node.id).second) throw KovraError("Copied layers contain a repeated child.");
      Node copy = node;
      copy.id = fresh.ids.at(node.id);
      // The inserts rebuild the child lists, so the old ids must not stay in the copy.
      copy.children.clear();
      copy.parent.reset();
      // Called after the copy has its new id, which the cloner records for finish().
      cloner.clone(copy);
      if (copy.type == NodeType::instance) {
        copy.set(Field::overrides, remapInstanceOverrides(node.get(Field::overrides), {}));
      }
      if (first) {
        // Only the root is offset; its descendants are positioned relative to it and follow.
        if (dx != 0 || dy != 0) {
          copy.set(Field::x, round2(node.number(Field::x) + dx));
          copy.set(Field::y, round2(node.number(Field::y) + dy));
        }
        std::optional<std::string> parent = node.parent;
        result.ops.push_back(Operation::insert(std::move(copy), parent, index));
        first = false;
      } else {
        // The walk reaches a parent before its children, so the parent's copy has been inserted by
        // the time this runs.
        result.ops.push_back(Operation::insert(std::move(copy), fresh.ids.at(*node.parent), -1));
      }
      return true;
    });
    result.newIds.push_back(fresh.ids.at(root));
  }
  // Task links are written last, when the copies they address exist.
  for (auto& op : cloner.finish()) result.ops.push_back(std::move(op));
  return result;
}

// A layer directly on a page has no container bounds, so on its own it has nothing to align to.
std::optional<Rectangle> containerBounds(const KovraDocument& doc, std::string_view id) {
  const Node* parent = doc.parentOf(id);
  if (!parent || parent->isPage()) return std::nullopt;
  return worldBoundsDeep(doc, parent->id);
}

bool canAlign(const KovraDocument& doc, const std::vector<std::string>& ids) {
  if (ids.size() >= 2) return true;
  return ids.size() == 1 && containerBounds(doc, ids.front()).has_value();
}

std::vector<Operation> alignNodes(const KovraDocument& doc, const std::vector<std::string>& given, std::string_view edge) {
  std::vector<std::string> ids;
  for (const auto& id : given) {
    if (doc.has(id)) ids.push_back(id);
  }
  if (ids.empty()) return {};
  // A single layer aligns to its container; several align to the union of their own bounds.
  std::optional<Rectangle> reference = ids.size() == 1 ? containerBounds(doc, ids.front()) : unionWorldBounds(doc, ids);
  if (!reference) return {};
  bool horizontal = edge == "left" || edge == "right" || edge == "center-h";
  std::vector<Operation> ops;
  for (const auto& id : ids) {
    Rectangle box = worldBoundsDeep(doc, id);
    double delta = 0;
    if (edge == "left") delta = reference->x - box.x;
    // With a reference from 0 to 200 and a box from 50 to 110, the right edge gives 200 - 110 =
    // 90. An edge name that matches none of these leaves delta at 0 and produces no operation.
    if (edge == "right") delta = (reference->x + reference->width) - (box.x + box.width);
    if (edge == "center-h") delta = (reference->x + reference->width / 2) - (box.x + box.width / 2);
    if (edge == "top") delta = reference->y - box.y;
    if (edge == "bottom") delta = (reference->y + reference->height) - (box.y + box.height);
    if (edge == "center-v") delta = (reference->y + reference->height / 2) - (box.y + box.height / 2);
    if (std::abs(delta) <= EPSILON) continue;
    Field field = horizontal ? Field::x : Field::y;
    ops.push_back(Operation::set(id, std::string(fieldName(field)), round2(doc.expect(id).number(field) + delta)));
  }
  return ops;
}

std::vector<Operation> distributeNodes(const KovraDocument& doc, const std::vector<std::string>& given,
                                       std::string_view axis) {
  struct Item {
    std::string id;
    double start, size;
  };
  bool horizontal = axis == "horizontal";
  std::vector<Item> items;
  for (const auto& id : given) {
    if (!doc.has(id)) continue;
    Rectangle box = worldBoundsDeep(doc, id);
    items.push_back({id, horizontal ? box.x : box.y, horizontal ? box.width : box.height});
  }
  // The outermost two stay in place, so at least three layers are needed for one to move.
  if (items.size() < 3) return {};
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.start < b.start; });
  double span = items.back().start + items.back().size - items.front().start;
  double sizes = 0;
  for (const auto& item : items) sizes += item.size;
  // Starts 0, 30 and 100 with sizes of 20 give a span of 120, a gap of (120 - 60) / 2 = 30 and new
  // starts 0, 50 and 100. If the sizes add up to more than the span, the gap is negative and the
  // layers overlap evenly.
  double gap = (span - sizes) / static_cast<double>(items.size() - 1);
  double cursor = items.front().start;
  std::vector<Operation> ops;
  Field field = horizontal ? Field::x : Field::y;
  for (const auto& item : items) {
    double delta = cursor - item.start;
    if (std::abs(delta) > EPSILON) {
      ops.push_back(Operation::set(item.id, std::string(fieldName(field)), round2(doc.expect(item.id).number(field) + delta)));
    }
    // Advances for unmoved layers as well, since the next start depends on each size before it.
    cursor += item.size + gap;
  }
  return ops;
}

// Starts from the default layout and overwrites the members listed here, so any others keep their
// defaults. The direction none makes a plain frame of fixed size; other directions make the frame
// hug its content.
FrameResult wrapInAutoLayout(KovraDocument& doc, const std::vector<std::string>& ids, std::string_view direction,
                             double gap, double padding) {
  bool none = direction == "none";
  Value layout = defaultAutoLayout();
  for (const auto& [key, value] :
       std::vector<std::pair<std::string_view, Value>>{{"mode", Value(direction)}, {"gap", gap}, {"gapCross", gap},
                                                       {"paddingTop", padding}, {"paddingRight", padding},
                                                       {"paddingBottom", padding}, {"paddingLeft", padding},
                                                       {"alignItems", "start"}, {"justifyContent", "start"},
                                                       {"columns", 2}, {"reverse", false}}) {
    layout = withMember(layout, key, value);
  }
  Value layoutChild = defaultLayoutChild();
  layoutChild = withMember(layoutChild, "widthMode", Value(none ? "fixed" : "hug"));
  layoutChild = withMember(layoutChild, "heightMode", Value(none ? "fixed" : "hug"));
  return wrap(doc, ids, NodeType::frame,
              Record{{"name", Value(none ? "Frame" : "Auto layout")},
                     {"clipsContent", false},
                     {"layout", layout},
                     {"layoutChild", layoutChild}},
              padding, direction == "horizontal");
}

// Children are ordered top to bottom, as the last argument turns off sorting by x.
FrameResult wrapInSection(KovraDocument& doc, const std::vector<std::string>& ids, double padding, const Value& fills) {
  return wrap(doc, ids, NodeType::section, Record{{"name", "Section"}, {"fills", fills}}, padding, false);
}

std::vector<Operation> reorder(const KovraDocument& doc, const std::vector<std::string>& ids, std::string_view action) {
  std::vector<Operation> ops;
  for (const auto& id : ids) {
    const Node* node = doc.get(id);
    if (!node || !node->parent) continue;
    const std::vector<std::string>& siblings = doc.expect(*node->parent).children;
    std::int64_t at = indexIn(siblings, id);
    std::int64_t last = static_cast<std::int64_t>(siblings.size()) - 1;
    std::int64_t next = at;
    // The front is the end of the child list and the back is index 0. Forward and backward are
    // clamped to the list, so a layer already at the limit gives no operation.
    if (action == "front") next = last;
    if (action == "back") next = 0;
    if (action == "forward") next = std::min(at + 1, last);
    if (action == "backward") next = std::max<std::int64_t>(at - 1, 0);
    if (next != at) ops.push_back(Operation::move(id, *node->parent, next));
  }
  return ops;
}

// Rearranges the listed children among the positions they already hold, so the other children end
// up where they were. Throws ReorderError for a parent that is not a container, for ids that are
// repeated or not its children, and for input over the limits.
std::vector<Operation> reorderSubset(const KovraDocument& doc, std::string_view parentId,
                                     const std::vector<std::string>& orderedIds, const ReorderOptions& options) {
  constexpr std::size_t MAX_IDS = 10000;
  constexpr std::size_t MAX_MOVES = 30000;
  const Node* parent = doc.get(parentId);
  if (!parent || !isContainerType(parent->type)) throw ReorderError("invalid-order", "The layers to reorder are not children of one container.");
  if (orderedIds.size() > MAX_IDS || parent->children.size() > options.maxSiblings) {
    throw ReorderError("operation-limit", "Too many layers to reorder at once.");
  }
  // The keys are views into the parent's child list, so the map is used only before the first
  // yield, after which the document may have changed.
  std::unordered_map<std::string_view, std::size_t> position;
  for (std::size_t i = 0; i < parent->children.size(); ++i) position.emplace(parent->children[i], i);
  std::vector<std::size_t> slots;
  std::unordered_set<std::string_view> distinct;
  for (const auto& id : orderedIds) {
    auto found = position.find(id);
    if (found == position.end() || !distinct.insert(id).second) {
      throw ReorderError("invalid-order", "The layers to reorder are not children of one container.");
    }
    slots.push_back(found->second);
  }
  // The k-th id goes to the k-th smallest slot. For [A, B, C, D] and the order D, A, the slots are
  // 0 and 3: D moves to 0, then A to 3, giving [D, B, C, A].
  std::sort(slots.begin(), slots.end());
  // Slot by slot on an order-statistic tree: each placement pins its slot for good.
  MoveOrder order(parent->children);
  std::vector<Operation> ops;
  using Clock = std::chrono::steady_clock;
  Clock::time_point since = Clock::now();
  for (std::size_t k = 0; k < slots.size(); ++k) {
    // Hands control back every 256 steps, or after 8 ms if that comes sooner, so that a long
    // reorder does not block the caller.
    if (options.yield && k > 0 && (k % 256 == 0 || Clock::now() - since >= std::chrono::milliseconds(8))) {
      options.yield();
      // Checked right after each yield, because the slots were computed from the child list as it
      // was at the start.
      if (options.isCurrent && !options.isCurrent()) throw ReorderError("stale", "The layers changed while they were being reordered.");
      since = Clock::now();
    }
    // Compares with the simulated order, not the document's, since earlier moves may already have
    // brought this layer into place.
    if (order.at(slots[k]) == orderedIds[k]) continue;
    order.move(orderedIds[k], static_cast<std::int64_t>(slots[k]));
    ops.push_back(Operation::move(orderedIds[k], std::string(parentId), static_cast<std::int64_t>(slots[k])));
    if (ops.size() > MAX_MOVES) throw ReorderError("operation-limit", "Too many layers to reorder at once.");
  }
  return ops;
}

std::vector<std::string> nodesInRect(const KovraDocument& doc, std::string_view pageId, const Rectangle& area,
                                     MarqueeOptions options) {
  std::vector<std::string> hits;
  const Node* page = doc.get(pageId);
  if (!page) return hits;
  // Children are pushed in reverse so that they are popped in their own order, which makes the
  // hits come out parent first and in child order.
  std::vector<std::string> stack(page->children.rbegin(), page->children.rend());
  while (!stack.empty()) {
    std::string id = std::move(stack.back());
    stack.pop_back();
    const Node* node = doc.get(id);
    // A hidden or locked layer is skipped together with everything inside it.
    if (!node || !node->get(Field::visible).boolOr(true) || node->flag(Field::locked)) continue;
    Rectangle box = worldBoundsDeep(doc, id);
    bool hit = options.requireFullyInside ? rectContainsRect(area, box) : rectIntersects(area, box);
    if (hit) hits.push_back(id);
    // A container that misses is still searched, since a child may lie fully inside the area when
    // its container does not. Below a hit the search goes on only with `deep`, so otherwise a
    // container stands for its contents.
    if (!hit || options.deep) stack.insert(stack.end(), node->children.rbegin(), node->children.rend());
  }
  return hits;
}

}  // namespace kovra
