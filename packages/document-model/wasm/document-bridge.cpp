// The JavaScript face of the document store: a thin embind bridge.
//
// JavaScript creates `new module.Document(metaJson)` (a partial metadata record, or "")
// and calls methods that take and return JSON text, so the bridge never hands out
// pointers into the store. Meta text that is not JSON is a programmer error and aborts.
// Every method
// returns a reply, `{"value": ...}` on success or `{"error": "<one sentence>"}`; a failed
// call leaves the store as it was. Call `delete()` when done (embind objects are not
// garbage collected).
//
//   make(type, initJson)       -> the full record of a new node with a fresh id (not inserted)
//   apply(opsJson, label)      -> the id of the applied transaction; opsJson is a list of
//                                 operation records {t: "insert" | "remove" | "set" | "move", ...}
//   applyInverse(transaction)  -> the id of the transaction that undid it
//   lastChange()               -> the last change notification: {transaction, label, origin,
//                                 touched, structural, tree}, id lists sorted; null before any
//   toJSON()                   -> the document {meta, pageOrder, nodes}
//
// Transactions are kept by id for applyInverse for the bridge's lifetime.

#include <emscripten/bind.h>

#include <algorithm>
#include <exception>
#include <string>
#include <unordered_map>

#include "kovra/document-model/document.hpp"
#include "kovra/document-model/json-reply.hpp"
#include "kovra/document-model/json.hpp"
#include "kovra/document-model/ops.hpp"

namespace kovra {
namespace {

Value sortedIds(const IdSet& ids) {
  std::vector<std::string> sorted(ids.begin(), ids.end());
  std::sort(sorted.begin(), sorted.end());
  List list;
  list.reserve(sorted.size());
  for (auto& id : sorted) list.push_back(Value(id));
  return Value(std::move(list));
}

Value changeToValue(const Change& change) {
  const Transaction& transaction = change.transaction();
  return Record{{"transaction", Value(transaction.id)},
                {"label", Value(transaction.label)},
                {"origin", Value(transaction.origin)},
                {"touched", sortedIds(change.touched())},
                {"structural", sortedIds(change.structural())},
                {"tree", sortedIds(change.tree())}};
}

class DocumentBridge {
 public:
  explicit DocumentBridge(const std::string& metaJson)
      : doc_(metaJson.empty() ? Value() : parseJson(metaJson)) {
    doc_.subscribe([this](const Change& change) { lastChange_ = changeToValue(change); });
  }

  std::string make(const std::string& type, const std::string& initJson) {
    return jsonReply([&] { return nodeToRecord(doc_.make(parseNodeType(type), parseInit(initJson))); });
  }

  std::string apply(const std::string& opsJson, const std::string& label) {
    return jsonReply([&] {
      Value list = parseJson(opsJson);
      if (!list.isList()) throw KovraError("Expected a list of operations.");
      std::vector<Operation> ops;
      for (const Value& op : list.asList()) ops.push_back(operationFromValue(op));
      return remember(doc_.apply(std::move(ops), label.empty() ? "Change" : label));
    });
  }

  std::string applyInverse(const std::string& transactionId) {
    return jsonReply([&] {
      auto found = transactions_.find(transactionId);
      if (found == transactions_.end()) throw KovraError("Unknown transaction: " + transactionId);
      return remember(doc_.applyInverse(*found->second));
    });
  }

  std::string lastChange() const {
    return jsonReply([&] { return lastChange_.isUndefined() ? Value::null() : lastChange_; });
  }

  std::string toJSON() const {
    return jsonReply([&] { return doc_.toJSON(); });
  }

 private:
  static Value parseInit(const std::string& json) { return json.empty() ? Value() : parseJson(json); }

  Value remember(TransactionRef transaction) {
    std::string id = transaction->id;
    transactions_.emplace(id, std::move(transaction));
    return Value(id);
  }

  KovraDocument doc_;
  std::unordered_map<std::string, TransactionRef> transactions_;
  Value lastChange_;
};

}  // namespace
}  // namespace kovra

EMSCRIPTEN_BINDINGS(kovra_document_model) {
  emscripten::class_<kovra::DocumentBridge>("Document")
      .constructor<const std::string&>()
      .function("make", &kovra::DocumentBridge::make)
      .function("apply", &kovra::DocumentBridge::apply)
      .function("applyInverse", &kovra::DocumentBridge::applyInverse)
      .function("lastChange", &kovra::DocumentBridge::lastChange)
      .function("toJSON", &kovra::DocumentBridge::toJSON);
}
