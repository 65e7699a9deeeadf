#pragma once
// Node records: one layer of a document.
//
// A node is a flat record: its identity and place in the tree (`id`, `type`,
// `parent`, `children`) as members, and every other field in a field table.
// The field table stores only what differs from the defaults of the node's type;
// the defaults themselves are one shared, immutable record per type. Reading a
// field returns the stored value or the type's default; every field that the
// model lists for a type is therefore present on every node of that type.
// Setting a field to undefined removes it (a removed default reads as undefined).
// Keys the model does not know are stored as given and carried through copies,
// operations and files unchanged.
//
// Field order when a node is written out: the type's fields in model order, then
// other known fields in `Field` order, then unknown keys in the order they were added.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kovra/document-model/errors.hpp"
#include "kovra/document-model/fields.hpp"
#include "kovra/document-model/value.hpp"

namespace kovra {

enum class NodeType : std::uint8_t {
  page,
  section,
  frame,
  group,
  rectangle,
  ellipse,
  line,
  polygon,
  slice,
  vector,
  text,
  image,
  component,
  instance,
};

constexpr std::size_t NODE_TYPE_COUNT = 14;

/// The type names in model order.
extern const std::array<std::string_view, NODE_TYPE_COUNT> NODE_TYPES;
/// The types that may have children.
extern const std::array<std::string_view, 6> CONTAINER_TYPES;

std::string_view nodeTypeName(NodeType type) noexcept;
std::optional<NodeType> nodeTypeFromName(std::string_view name) noexcept;
/// Throws "Unknown node type: <name>".
NodeType parseNodeType(std::string_view name);
bool isContainerType(NodeType type) noexcept;
bool isContainerType(std::string_view name) noexcept;
std::string_view defaultNameFor(NodeType type) noexcept;

namespace detail {
struct FieldBlock;
struct NodeTemplate;
class ValueArena;
}  // namespace detail

/// The non-structural fields of one node: the type's defaults plus stored differences.
class FieldTable {
 public:
  explicit FieldTable(NodeType type) noexcept;
  FieldTable(const FieldTable& other) noexcept;
  FieldTable(FieldTable&& other) noexcept;
  FieldTable& operator=(const FieldTable& other) noexcept;
  FieldTable& operator=(FieldTable&& other) noexcept;
  ~FieldTable();

  const Value& get(Field field) const noexcept;
  const Value& get(std::string_view key) const noexcept;
  /// Stores value (undefined removes the field, including a default).
  void set(Field field, Value value);
  void set(std::string_view key, Value value);
  /// Stores value and returns what the field held before (undefined when absent).
  Value exchange(Field field, Value value);
  /// Stores many fields at once, as set() field by field in the given order would (the
  /// last of a repeated field wins), then `extras` (keys the model does not know). A table
  /// that stores nothing yet takes one block of the exact size, cut from `arena` when one
  /// is given (readers of files). The values are moved from.
  void setMany(std::pair<Field, Value>* fields, std::size_t count, Record extras, detail::ValueArena* arena);

  /// True when the field is stored on this node rather than read from the defaults.
  bool isStored(Field field) const noexcept;
  /// Number of stored differences (known and unknown keys).
  std::size_t storedCount() const noexcept;

  /// Calls visit(key, value) for every present field in write order.
  template <typename Visit>
  void forEach(Visit&& visit) const;
  /// Calls visit(key, value) for every field that differs from the type's defaults,
  /// including removed defaults (value undefined), in write order.
  template <typename Visit>
  void forEachStored(Visit&& visit) const;

  /// Approximate heap bytes owned by this table alone (not the shared values).
  std::size_t ownBytes() const noexcept;

  NodeType type() const noexcept;
  const Value& defaultOf(Field field) const noexcept;

 private:
  struct Iteration;
  void visitAll(void (*visit)(void*, std::string_view, const Value&), void* context, bool storedOnly) const;
  const detail::NodeTemplate* template_;
  detail::FieldBlock* block_ = nullptr;
};

struct Node {
  std::string id;
  NodeType type = NodeType::rectangle;
  std::optional<std::string> parent;
  std::vector<std::string> children;
  FieldTable fields;

  explicit Node(NodeType nodeType = NodeType::rectangle) : type(nodeType), fields(nodeType) {}
  Node(std::string nodeId, NodeType nodeType) : id(std::move(nodeId)), type(nodeType), fields(nodeType) {}

  const Value& get(Field field) const noexcept { return fields.get(field); }
  /// A field by name; the structural keys are not fields and read as undefined here.
  const Value& get(std::string_view key) const noexcept { return fields.get(key); }
  /// Any key including the structural ones, as a value.
  Value field(std::string_view key) const;
  void set(Field field, Value value) { fields.set(field, std::move(value)); }
  void set(std::string_view key, Value value) { fields.set(key, std::move(value)); }

  double number(Field field, double fallback = 0) const noexcept { return get(field).numberOr(fallback); }
  bool flag(Field field) const noexcept { return get(field).asBool(); }
  std::string_view text(Field field) const noexcept { return get(field).asString(); }
  std::string_view typeName() const noexcept { return nodeTypeName(type); }
  std::string_view name() const noexcept { return text(Field::name); }
  bool isPage() const noexcept { return type == NodeType::page; }
};

/// The full record of a node: id, type, name..., parent, children in model order.
Value nodeToRecord(const Node& node);
/// Builds a node from a record. A full record (as written by nodeToRecord) lists every
/// field, so a field it lacks is absent on the node; with `missingFieldsAreDefaults` a
/// missing field reads as its default instead (compact records). Throws
/// "Unknown node type: <type>" and "Node record is missing its id." for bad records.
Node nodeFromRecord(const Value& record, bool missingFieldsAreDefaults = false);
/// Deep equality of two nodes, every field compared.
bool nodesEqual(const Node& a, const Node& b) noexcept;

/// Builds a node of the type with its defaults, then copies init's entries over it
/// (except id, type, parent, children and undefined values). For a text node, init's
/// style is merged over the default style; a lineHeight below 5 with no unit is "auto".
Node createNode(std::string id, NodeType type, const Value& init = Value());
Node createNode(std::string id, std::string_view type, const Value& init = Value());

/// Fresh default records.
Value defaultAutoLayout();
Value defaultLayoutChild();
Value defaultTextStyle();
Value defaultConstraints();

// Predicates of the node model.
bool hasCornerRadius(const Node& node) noexcept;
bool hasAutoLayout(const Node& node) noexcept;
bool clipsContent(const Node& node) noexcept;
bool canBeMask(const Node& node) noexcept;
bool isActiveMask(const Node& node) noexcept;
/// The one visible literal solid fill of a frame or rectangle without fill bindings, or null.
Value singleLiteralFill(const Node& node);
/// Children in paint order: reversed under auto layout with itemReverseZIndex.
std::vector<std::string> childIdsInPaintOrder(const Node& node);
/// The video playback settings of an image node with defaults and clamping applied.
Value videoPlaybackOf(const Node& node);

extern const std::array<std::string_view, 6> PAGE_KINDS;
extern const std::array<std::string_view, 4> SCROLL_AXES;
extern const std::array<std::string_view, 5> TASK_STATUSES;
extern const std::array<std::string_view, 3> TASK_PRIORITIES;
extern const std::array<std::string_view, 6> TASK_KINDS;
extern const std::array<std::string_view, 6> TASK_VIEW_KINDS;
extern const std::array<std::string_view, 4> TASK_VIEW_LANES;
extern const std::array<std::string_view, 5> PROTOTYPE_DEVICES;
extern const std::array<std::string_view, 4> INPUT_KINDS;
extern const std::array<std::string_view, 8> FREEZE_DROPPING_KEYS;

// ---- template implementation ----

template <typename Visit>
void FieldTable::forEach(Visit&& visit) const {
  visitAll(
      [](void* context, std::string_view key, const Value& value) { (*static_cast<Visit*>(context))(key, value); },
      &visit, false);
}

template <typename Visit>
void FieldTable::forEachStored(Visit&& visit) const {
  visitAll(
      [](void* context, std::string_view key, const Value& value) { (*static_cast<Visit*>(context))(key, value); },
      &visit, true);
}

}  // namespace kovra
