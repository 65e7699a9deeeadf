/*
 * Turns node types, plain property records and Node objects into one another, and answers
 * type-based questions about a node. Both createNode overloads end in one builder, while
 * nodeFromRecord and nodeToRecord carry a node in from and out to a Value record. Identity and
 * tree links (id, type, parent, children) are members of Node kept apart from its field store, so
 * the conversions and the comparison treat them separately. The later functions derive rendering
 * facts, such as mask state, paint order and playback settings, without changing the node.
 */
#include "kovra/document-model/nodes.hpp"

#include <cmath>

#include "node-templates.hpp"

namespace kovra {

// The position in this array is the numeric value of the NodeType, because nodeTypeName indexes
// with the enum and nodeTypeFromName casts the index back. A new type must take the same position
// here, in DEFAULT_NAMES and in the enum.
const std::array<std::string_view, NODE_TYPE_COUNT> NODE_TYPES = {
    "page", "section", "frame", "group", "rectangle", "ellipse", "line",
    "polygon", "slice", "vector", "text", "image", "component", "instance"};
// Must name the same types as the switch in isContainerType, which does not read this array.
const std::array<std::string_view, 6> CONTAINER_TYPES = {"page", "section", "frame", "group", "component", "instance"};
const std::array<std::string_view, 6> PAGE_KINDS = {"design", "riff", "plan", "docs", "slides", "workflow"};
const std::array<std::string_view, 4> SCROLL_AXES = {"none", "horizontal", "vertical", "both"};
const std::array<std::string_view, 5> TASK_STATUSES = {"backlog", "todo", "doing", "review", "done"};
const std::array<std::string_view, 3> TASK_PRIORITIES = {"low", "normal", "high"};
const std::array<std::string_view, 6> TASK_KINDS = {"bug", "question", "task", "epic", "story", "subtask"};
const std::array<std::string_view, 6> TASK_VIEW_KINDS = {"list", "board", "table", "timeline", "epics", "sprints"};
const std::array<std::string_view, 4> TASK_VIEW_LANES = {"none", "epic", "assignee", "priority"};
const std::array<std::string_view, 5> PROTOTYPE_DEVICES = {"none", "phone", "android", "tablet", "desktop"};
const std::array<std::string_view, 4> INPUT_KINDS = {"text", "number", "email", "password"};
const std::array<std::string_view, 8> FREEZE_DROPPING_KEYS = {"truncate", "maxLines", "characters", "style",
                                                              "runs",     "alignH",   "alignV",     "autoResize"};

namespace {
constexpr std::array<std::string_view, NODE_TYPE_COUNT> DEFAULT_NAMES = {
    "Page", "Section", "Frame", "Group", "Rectangle", "Ellipse", "Line",
    "Polygon", "Slice", "Vector", "Text", "Image", "Component", "Instance"};
}  // namespace

std::string_view nodeTypeName(NodeType type) noexcept { return NODE_TYPES[static_cast<std::size_t>(type)]; }

// Scans for an exact, case-sensitive match: "frame" is found at index 2, while "Frame" gives
// nullopt. parseNodeType wraps this for callers that want an exception instead.
std::optional<NodeType> nodeTypeFromName(std::string_view name) noexcept {
  for (std::size_t i = 0; i < NODE_TYPE_COUNT; ++i) {
    if (NODE_TYPES[i] == name) return static_cast<NodeType>(i);
  }
  return std::nullopt;
}

NodeType parseNodeType(std::string_view name) {
  if (auto type = nodeTypeFromName(name)) return *type;
  throw KovraError("Unknown node type: " + std::string(name));
}

bool isContainerType(NodeType type) noexcept {
  switch (type) {
    case NodeType::page:
    case NodeType::section:
    case NodeType::frame:
    case NodeType::group:
    case NodeType::component:
    case NodeType::instance:
      return true;
    default:
      return false;
  }
}

bool isContainerType(std::string_view name) noexcept {
  auto type = nodeTypeFromName(name);
  return type && isContainerType(*type);
}

std::string_view defaultNameFor(NodeType type) noexcept { return DEFAULT_NAMES[static_cast<std::size_t>(type)]; }

// Later entries of init win over earlier ones through set. Structural keys are skipped because
// identity comes from the arguments and tree links are not taken from init; undefined entries are
// skipped so that they do not replace a field's default.
Node createNode(std::string id, NodeType type, const Value& init) {
  Node node(std::move(id), type);
  for (const auto& entry : init.asRecord()) {
    std::string_view key = entry.name();
    if (isStructuralKey(key) || entry.value.isUndefined()) continue;
    // A text style is merged over the default style rather than stored as given, so a partial
    // style such as one holding only a size still ends up with the remaining default entries.
    if (type == NodeType::text && key == "style") {
      const Record& given = entry.value.asRecord();
      Record style = defaultTextStyle().asRecord();
      // A line height below 5 with no unit is paired with the unit "auto". So 1.5 gets "auto",
      // while 24 keeps the default style's unit. This runs before the given entries are copied,
      // and an explicit unit disables it.
      const Value& lineHeight = given.get("lineHeight");
      if (lineHeight.isNumber() && lineHeight.asNumber() < 5 && !given.has("lineHeightUnit")) {
        style.set("lineHeightUnit", "auto");
      }
      for (const auto& styleEntry : given) style.set(styleEntry.name(), styleEntry.value);
      node.set(Field::style, Value(std::move(style)));
      continue;
    }
    node.set(key, entry.value);
  }
  return node;
}

Node createNode(std::string id, std::string_view type, const Value& init) {
  return createNode(std::move(id), parseNodeType(type), init);
}

// The four structural keys are answered from Node's own members, the rest from get. A node without
// a parent yields null, and children are built into a new list on each call.
Value Node::field(std::string_view key) const {
  if (key == "id") return Value(id);
  if (key == "type") return Value(typeName());
  if (key == "parent") return parent ? Value(*parent) : Value(nullptr);
  if (key == "children") {
    List list;
    list.reserve(children.size());
    for (const auto& child : children) list.push_back(Value(child));
    return Value(std::move(list));
  }
  return get(key);
}

// Uses append, so the order of the calls below is the order of keys in the record.
Value nodeToRecord(const Node& node) {
  Record record;
  record.reserve(node.fields.storedCount() + 64);
  record.append("id", Value(node.id));
  record.append("type", Value(node.typeName()));
  bool wroteStructure = false;
  auto writeStructure = [&] {
    record.append("parent", node.field("parent"));
    record.append("children", node.field("children"));
    wroteStructure = true;
  };
  node.fields.forEach([&](std::string_view key, const Value& value) {
    record.append(key, value);
    // parent and children follow the name, as in the model's field order.
    if (key == "name" && !wroteStructure) writeStructure();
  });
  // Covers a node whose field store produced no "name" entry; without it the record would lack
  // parent and children.
  if (!wroteStructure) writeStructure();
  return Value(std::move(record));
}

// Throws KovraError when the id is not a string or the type name is unknown. A parent that is not
// a string leaves the node without one, and children that are not strings are dropped.
Node nodeFromRecord(const Value& record, bool missingFieldsAreDefaults) {
  const Value& id = record["id"];
  if (!id.isString()) throw KovraError("Node record is missing its id.");
  Node node(std::string(id.asString()), parseNodeType(record["type"].asString()));
  const Value& parent = record["parent"];
  if (parent.isString()) node.parent = std::string(parent.asString());
  for (const Value& child : record["children"].asList()) {
    if (child.isString()) node.children.emplace_back(child.asString());
  }
  for (const auto& entry : record.asRecord()) {
    if (isStructuralKey(entry.name())) continue;
    node.set(entry.name(), entry.value);
  }
  // Writes an empty Value into each template field that the record lacks, so that absence is
  // recorded on the node instead of the field being left to its type's default. hydratePage passes
  // true to skip this.
  if (!missingFieldsAreDefaults) {
    const auto& defaults = detail::templateFor(node.type);
    for (Field field : defaults.order) {
      if (!record.asRecord().has(fieldName(field))) node.set(field, Value());
    }
  }
  return node;
}

// Compares tree links first, then fields in one direction with a count to cover the other
// direction.
bool nodesEqual(const Node& a, const Node& b) noexcept {
  if (a.id != b.id || a.type != b.type || a.parent != b.parent || a.children != b.children) return false;
  bool equal = true;
  std::size_t count = 0;
  a.fields.forEach([&](std::string_view key, const Value& value) {
    ++count;
    // Once a difference is found, the remaining visits only count, since forEach has no early exit
    // here.
    if (equal && !deepEqual(value, b.fields.get(key))) equal = false;
  });
  if (!equal) return false;
  // The first pass cannot see keys that only b has. If a holds name and fills, and b holds those
  // plus opacity, the values match but the counts 2 and 3 differ.
  std::size_t otherCount = 0;
  b.fields.forEach([&](std::string_view, const Value&) { ++otherCount; });
  return count == otherCount;
}

bool hasCornerRadius(const Node& node) noexcept {
  switch (node.type) {
    case NodeType::frame:
    case NodeType::rectangle:
    case NodeType::image:
    case NodeType::component:
    case NodeType::instance:
    case NodeType::polygon:
      return true;
    default:
      return false;
  }
}

bool hasAutoLayout(const Node& node) noexcept {
  return node.type == NodeType::frame || node.type == NodeType::component || node.type == NodeType::instance;
}

bool clipsContent(const Node& node) noexcept { return hasAutoLayout(node) && node.flag(Field::clipsContent); }

// Works by exclusion, so a newly added node type counts as maskable unless it is listed here.
bool canBeMask(const Node& node) noexcept {
  switch (node.type) {
    case NodeType::page:
    case NodeType::group:
    case NodeType::section:
    case NodeType::slice:
      return false;
    default:
      return true;
  }
}

bool isActiveMask(const Node& node) noexcept {
  return node.flag(Field::isMask) && node.flag(Field::visible) && canBeMask(node);
}

namespace {
// The dot in the prefixes matters: "fills.0" matches, but "fillRule" does not. For keys shorter
// than the prefix, substr simply returns the whole key.
bool isFillBindingKey(std::string_view key) {
  return key == "fill" || key == "fills" || key.substr(0, 5) == "fill." || key.substr(0, 6) == "fills.";
}
bool hasFillBinding(const Value& map) {
  for (const auto& entry : map.asRecord()) {
    if (isFillBindingKey(entry.name())) return true;
  }
  return false;
}
}  // namespace

// Returns the paint only when it is the sole fill, solid, visible and tied to no token or binding;
// otherwise returns a null Value, which callers must test for.
Value singleLiteralFill(const Node& node) {
  if (node.type != NodeType::frame && node.type != NodeType::rectangle) return Value(nullptr);
  const Value& fills = node.get(Field::fills);
  if (!fills.isList() || fills.size() != 1) return Value(nullptr);
  const Value& paint = fills[0];
  if (paint["type"].asString() != "solid" || !paint["visible"].asBool() || !paint["tokenId"].isNullish()) {
    return Value(nullptr);
  }
  if (hasFillBinding(node.get(Field::tokenBindings)) || hasFillBinding(node.get(Field::bindings))) {
    return Value(nullptr);
  }
  return paint;
}

// Reverses the children only when the type supports auto layout, a mode is set and
// itemReverseZIndex is on: stored a, b, c then becomes c, b, a. A missing mode counts as "none".
std::vector<std::string> childIdsInPaintOrder(const Node& node) {
  if (hasAutoLayout(node)) {
    const Value& layout = node.get(Field::layout);
    if (layout["mode"].stringOr("none") != "none" && layout["itemReverseZIndex"].asBool()) {
      return {node.children.rbegin(), node.children.rend()};
    }
  }
  return node.children;
}

// Overlays the node's video entries on the defaults, then replaces rate, start and end with
// checked values. The three are worked out before any is written back, as end depends on the
// corrected start.
Value videoPlaybackOf(const Node& node) {
  Record playback{{"autoplay", true}, {"loop", true}, {"muted", true}, {"rate", 1}, {"start", 0}, {"end", nullptr}};
  for (const auto& entry : node.get(Field::video).asRecord()) playback.set(entry.name(), entry.value);
  const Value& rate = playback.get("rate");
  double r = rate.isNumber() && std::isfinite(rate.asNumber()) ? rate.asNumber() : 1;
  // Keeps the rate within 0.25 to 4: 10 becomes 4 and 0.1 becomes 0.25. A rate that is not a
  // finite number has already become 1.
  r = std::min(4.0, std::max(0.25, r));
  const Value& startValue = playback.get("start");
  double start = startValue.isNumber() && std::isfinite(startValue.asNumber()) ? std::max(0.0, startValue.asNumber()) : 0;
  const Value& endValue = playback.get("end");
  // An end at or before the start becomes null. With start 5 and end 3 the result is null; with
  // start -2, corrected to 0, an end of 3 stays.
  Value end = endValue.isNumber() && std::isfinite(endValue.asNumber()) && endValue.asNumber() > start
                  ? Value(endValue.asNumber())
                  : Value(nullptr);
  playback.set("rate", r);
  playback.set("start", start);
  playback.set("end", end);
  return Value(std::move(playback));
}

}  // namespace kovra
