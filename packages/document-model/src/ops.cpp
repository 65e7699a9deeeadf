/*
 * Builds the four kinds of document edit and carries them to and from plain record values. The
 * factories fill in the fields their kind uses; operationToValue writes those fields out, and
 * operationFromValue checks a record's shape and goes back through the same factories, so parsed
 * indexes are clamped like directly built ones. Records of the wrong shape raise KovraError.
 */
#include "kovra/document-model/ops.hpp"

#include <cmath>

namespace kovra {

// These strings are also the "t" tags that operationFromValue matches, so changing one stops it
// reading records already written.
std::string_view opKindName(OpKind kind) noexcept {
  switch (kind) {
    case OpKind::insert: return "insert";
    case OpKind::remove: return "remove";
    case OpKind::set: return "set";
    case OpKind::move: return "move";
  }
  return "";
}

namespace {
// Clamps instead of casting, so a large index cannot wrap to a negative one: -7 becomes -1 and
// 3000000000 becomes 2147483647.
std::int32_t storedIndex(std::int64_t index) {
  if (index < 0) return -1;
  return index > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(index);
}
}  // namespace

Operation Operation::insert(Node node, std::optional<std::string> parent, std::int64_t index) {
  Operation op;
  op.t = OpKind::insert;
  // Has to be copied before node is moved from below.
  op.id = node.id;
  op.parent = std::move(parent);
  op.index = storedIndex(index);
  op.node = std::make_shared<const Node>(std::move(node));
  return op;
}

Operation Operation::remove(std::string id) {
  Operation op;
  op.t = OpKind::remove;
  op.id = std::move(id);
  return op;
}

Operation Operation::set(std::string id, std::string key, Value value) {
  Operation op;
  op.t = OpKind::set;
  op.id = std::move(id);
  op.key = Value(key);
  op.value = std::move(value);
  return op;
}

Operation Operation::move(std::string id, std::optional<std::string> parent, std::int64_t index) {
  Operation op;
  op.t = OpKind::move;
  op.id = std::move(id);
  op.parent = std::move(parent);
  op.index = storedIndex(index);
  return op;
}

bool isStructuralOp(const Operation& op) noexcept { return op.t != OpKind::set; }

// The operation's own id comes first, then the destination parent if there is one. A move does not
// report the parent it leaves, because the operation does not hold it.
std::vector<std::string> opTargets(const Operation& op) {
  std::vector<std::string> targets{op.id};
  if ((op.t == OpKind::insert || op.t == OpKind::move) && op.parent) targets.push_back(*op.parent);
  return targets;
}

namespace {
Value parentValue(const std::optional<std::string>& parent) {
  return parent ? Value(*parent) : Value(nullptr);
}

[[noreturn]] void malformed(const std::string& what) { throw KovraError("Malformed operation: " + what + "."); }

std::optional<std::string> readParent(const Value& value) {
  const Value& parent = value["parent"];
  if (parent.isNullish()) return std::nullopt;
  if (!parent.isString()) malformed("parent must be a string or null");
  return std::string(parent.asString());
}

// A missing index means -1. Fractions are cut towards zero, so 2.9 gives 2.
std::int64_t readIndex(const Value& value) {
  const Value& index = value["index"];
  if (index.isUndefined()) return -1;
  if (!index.isNumber() || !std::isfinite(index.asNumber())) malformed("index must be a number");
  double number = std::trunc(index.asNumber());
  // Tested before the cast, because converting a double that does not fit an int64 is undefined
  // behaviour.
  if (number < -1e15 || number > 1e15) return -1;
  return static_cast<std::int64_t>(number);
}

std::string readId(const Value& value, std::string_view key) {
  const Value& id = value[key];
  if (!id.isString()) malformed(std::string(key) + " must be a string");
  return std::string(id.asString());
}
}  // namespace

Value operationToValue(const Operation& op) {
  Record record;
  record.append("t", Value(opKindName(op.t)));
  switch (op.t) {
    case OpKind::insert:
      // The id is not written separately for an insert; it travels inside the node. A null node is
      // refused by operationFromValue.
      record.append("node", op.node ? nodeToRecord(*op.node) : Value(nullptr));
      record.append("parent", parentValue(op.parent));
      record.append("index", Value(op.index));
      break;
    case OpKind::remove:
      record.append("id", Value(op.id));
      break;
    case OpKind::set:
      record.append("id", Value(op.id));
      record.append("key", op.key);
      // Left out when undefined; reading the record back finds no member and gets undefined again.
      if (!op.value.isUndefined()) record.append("value", op.value);
      break;
    case OpKind::move:
      record.append("id", Value(op.id));
      record.append("parent", parentValue(op.parent));
      record.append("index", Value(op.index));
      break;
  }
  return Value(std::move(record));
}

Operation operationFromValue(const Value& value) {
  if (!value.isRecord()) malformed("expected a record");
  std::string_view kind = value["t"].asString();
  if (kind == "insert") {
    const Value& node = value["node"];
    if (!node.isRecord()) malformed("insert needs a node record");
    return Operation::insert(nodeFromRecord(node), readParent(value), readIndex(value));
  }
  if (kind == "remove") return Operation::remove(readId(value, "id"));
  if (kind == "set") return Operation::set(readId(value, "id"), readId(value, "key"), value["value"]);
  // C++ does not fix the order in which these arguments are evaluated, so with several bad members
  // the one named in the error may vary.
  if (kind == "move") return Operation::move(readId(value, "id"), readParent(value), readIndex(value));
  malformed("unknown kind \"" + std::string(kind) + "\"");
}

// Compares what the kind uses and ignores the other fields. An insert without a node is equal to
// nothing, not even itself.
bool operationsEqual(const Operation& a, const Operation& b) noexcept {
  if (a.t != b.t || a.id != b.id) return false;
  switch (a.t) {
    case OpKind::insert:
      return a.parent == b.parent && a.index == b.index && a.node && b.node && nodesEqual(*a.node, *b.node);
    case OpKind::remove:
      return true;
    case OpKind::set:
      return a.keyName() == b.keyName() && deepEqual(a.value, b.value);
    case OpKind::move:
      return a.parent == b.parent && a.index == b.index;
  }
  return false;
}

}  // namespace kovra
