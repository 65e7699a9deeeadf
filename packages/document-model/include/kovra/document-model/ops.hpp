#pragma once
// Operations: the only ways a document changes.
//
//   insert {node, parent, index}  adds a node (children empty, or existing parentless nodes)
//   remove {id}                   removes a node and its whole subtree
//   set    {id, key, value}       replaces one top-level field
//   move   {id, parent, index}    detaches a node and inserts it elsewhere
//
// Index rule for insert and move: after the node has left its old place, an index below
// 0 or at or past the end appends; any other index inserts before the element there.
// A null parent means the page order.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kovra/document-model/nodes.hpp"
#include "kovra/document-model/value.hpp"

namespace kovra {

enum class OpKind : std::uint8_t { insert, remove, set, move };

std::string_view opKindName(OpKind kind) noexcept;

// Laid out small (128 bytes): a large batch and its inverse hold one per node.
struct Operation {
  OpKind t = OpKind::set;
  std::int32_t index = -1;            // insert, move; values past any list length mean "last"
  std::string id;                     // the node operated on (for insert, the new node's id)
  std::optional<std::string> parent;  // insert, move
  Value key;                          // set: the field name, a string
  Value value;                        // set; undefined removes the key
  std::shared_ptr<const Node> node;   // insert

  std::string_view keyName() const noexcept { return key.asString(); }

  static Operation insert(Node node, std::optional<std::string> parent, std::int64_t index = -1);
  static Operation remove(std::string id);
  static Operation set(std::string id, std::string key, Value value);
  static Operation move(std::string id, std::optional<std::string> parent, std::int64_t index = -1);
};

bool isStructuralOp(const Operation& op) noexcept;
/// The ids an operation touches: insert → node and parent, remove/set → id, move → id and parent.
std::vector<std::string> opTargets(const Operation& op);

/// The operation as a plain record {t, ...}, nodes as full records.
Value operationToValue(const Operation& op);
/// Reads a record written by operationToValue. Throws KovraError("Malformed operation: ...").
Operation operationFromValue(const Value& value);
bool operationsEqual(const Operation& a, const Operation& b) noexcept;

}  // namespace kovra
