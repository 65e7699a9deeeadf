/*
 * Decides whether a stored contextual step still fits the document, and compares operations. A
 * variant write is tried out on a fork and judged by the inverse it produces; another step is
 * judged by comparing the present property values with those it left behind. Passing means
 * returning normally, and nothing is applied to the document given.
 */
#include "history-checks.hpp"

#include "kovra/document-model/history.hpp"
#include "kovra/document-model/json.hpp"

namespace kovra {

namespace {

[[noreturn]] void conflict() { throw HistoryConflictError("property-changed"); }

bool sameLists(const std::vector<Operation>& a, const std::vector<Operation>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!operationsEqual(a[i], b[i])) return false;
  return true;
}

bool hiddenOrLocked(const Node& node) {
  // A node is hidden just when visible is a boolean false; a missing value leaves the decision to
  // locked.
  return node.get(Field::visible).isBool() && !node.get(Field::visible).asBool() ? true
                                                                                   : node.get(Field::locked).asBool();
}

/// The node exists, is visible and unlocked, and so is every ancestor.
bool editable(const KovraDocument& doc, std::string_view id) {
  const Node* node = doc.get(id);
  if (!node || hiddenOrLocked(*node)) return false;
  for (const Node* ancestor : doc.ancestors(id))
    if (hiddenOrLocked(*ancestor)) return false;
  return true;
}

/// The root instance ids a variant write names: `rootIds` (or `roots`) of the annotation.
std::vector<std::string> variantRoots(const Value& write) {
  std::vector<std::string> roots;
  // The roots list is consulted when rootIds is not a list, and entries that are not strings are
  // dropped.
  const Value& list = write["rootIds"].isList() ? write["rootIds"] : write["roots"];
  for (const Value& id : list.asList())
    if (id.isString()) roots.emplace_back(id.asString());
  return roots;
}

}  // namespace

bool sameOperationText(const Operation& a, const Operation& b) {
  return toJson(operationToValue(a)) == toJson(operationToValue(b));
}

void checkContextualReplay(const KovraDocument& doc, const Transaction& transaction,
                           const std::vector<Operation>& ops, bool isUndo) {
  // For an undo the operations must equal the stored inverse, and the forward operations describe
  // the state that should be there now. A redo swaps the two.
  const auto& opposite = isUndo ? transaction.inverse : transaction.ops;
  const auto& expected = isUndo ? transaction.ops : transaction.inverse;
  if (!sameLists(ops, opposite)) conflict();
  const Value& variantWrite = transaction.annotations.get("canvasContextualVariantWrite");
  if (!variantWrite.isNullish()) {
    for (const auto& root : variantRoots(variantWrite)) {
      const Node* node = doc.get(root);
      if (!node || node->type != NodeType::instance || node->get("detached").asBool() || !editable(doc, root))
        conflict();
    }
    try {
      KovraDocument fork = doc.forkForReplayValidation();
      TransactionRef trial = fork.apply(ops, transaction.label, "system");
      // Undoing the trial would have to give back exactly the opposite list; a difference means
      // the content underneath has changed.
      if (!sameLists(trial->inverse, expected)) conflict();
    } catch (const HistoryConflictError&) {
      throw;
    } catch (...) {
      conflict();
    }
    return;
  }
  for (const auto& op : expected) {
    // Inserts and other kinds are refused here, because the check below can only compare a
    // property with a value.
    if (op.t != OpKind::set || !editable(doc, op.id)) conflict();
    if (!deepEqual(doc.expect(op.id).field(op.keyName()), op.value)) conflict();
  }
}

}  // namespace kovra
