#pragma once
// Reading a document file's text with its node table streamed instead of built.
// Private to the package: the document file reader's fast path.
//
// The text is read exactly as parseJson reads it, except that the record at
// document.nodes is handed to a NodeTableReader entry by entry, each node record field by
// field, and is left out of the returned value. Input that this path does not take
// (a repeated "document" or "nodes" key) raises NodeTableFallback; bad JSON raises
// JsonError like parseJson.

#include <string_view>

#include "kovra/document-model/json.hpp"
#include "kovra/document-model/value.hpp"

namespace kovra::detail {

struct NodeTableFallback {};

class NodeTableReader {
 public:
  virtual ~NodeTableReader() = default;
  /// A record under `id` begins; its fields follow, then endNode().
  virtual void beginNode(std::string_view id) = 0;
  /// The value may be moved from.
  virtual void field(std::string_view key, Value& value) = 0;
  virtual void endNode() = 0;
  /// An entry whose value is not a record.
  virtual void otherEntry(std::string_view id, Value& value) = 0;
};

Value parseDocumentText(std::string_view text, NodeTableReader& nodes);

}  // namespace kovra::detail
