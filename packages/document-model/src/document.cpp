/*
 * Changes the document through operations and keeps a way back for each batch. apply,
 * applySequence and applyInverse all lead to applyGroups, which flattens the groups, runs the
 * operations against the node table while collecting their inverses, and rolls back if one throws.
 * On success it builds a transaction, updates the metadata time and notifies the listeners.
 * Between them, the operations keep parent links, child lists, page order and built indexes in
 * step, so every inverse is taken from the state before its operation.
 */
#include "kovra/document-model/document.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "kovra/document-model/id.hpp"
#include "kovra/document-model/move-order.hpp"
#include "kovra/document-model/property-sources.hpp"
#include "document-internal.hpp"

namespace kovra {

using namespace detail;

void assertDocumentSchemaVersion(const Value& version) {
  double number = version.asNumber();
  // The number only counts once isNumber holds. 2.5 fails the floor test, 0 the lower bound, and
  // infinities and NaN the finite test.
  if (!version.isNumber() || !std::isfinite(number) || number != std::floor(number) || number < 1 ||
      number > 9007199254740991.0) {
    throw KovraError("Not a Kovra document: invalid schema version (expected a positive safe integer)");
  }
  // A well-formed but newer version gets its own exception type, so callers can tell it from a
  // damaged file.
  if (number > SCHEMA_VERSION) throw UnsupportedDocumentVersionError(number, SCHEMA_VERSION);
}

Value DocumentMeta::toValue() const {
  Record record{{"id", Value(id)},
                {"name", Value(name)},
                {"schemaVersion", schemaVersion},
                {"createdAt", createdAt},
                {"updatedAt", updatedAt}};
  // Left out when undefined, so documents without a report do not carry an empty key.
  if (!importReport.isUndefined()) record.set("importReport", importReport);
  return Value(std::move(record));
}

// ---- KovraDocument ----

KovraDocument::KovraDocument(const Value& given)
    : nodes_(std::make_unique<detail::NodeTable>()),
      ids_(std::make_unique<IdGenerator>()),
      clock_(systemNow),
      indexes_(std::make_unique<Indexes>()) {
  listeners_ = std::make_shared<Listeners>();
  // Read from the system clock, as a clock given through setClock can only arrive after
  // construction.
  double now = clock_();
  const Value& id = given["id"];
  // Metadata is read leniently: a field of the wrong type counts as missing, so the id is
  // generated and the times fall back to now. Version checks are up to the caller.
  meta.id = id.isString() ? std::string(id.asString()) : ids_->next("doc_");
  if (given["name"].isString()) meta.name = std::string(given["name"].asString());
  if (given["schemaVersion"].isNumber()) meta.schemaVersion = static_cast<int>(given["schemaVersion"].asNumber());
  meta.createdAt = given["createdAt"].numberOr(now);
  meta.updatedAt = given["updatedAt"].numberOr(now);
  if (given["importReport"].isRecord() || given["importReport"].isList()) meta.importReport = given["importReport"];
}

// Defined here because the unique_ptr members need complete types to destroy, and
// document-internal.hpp supplies them. A moved-from document has lost its node table, so it may
// only be assigned to or destroyed.
KovraDocument::KovraDocument(KovraDocument&&) noexcept = default;
KovraDocument& KovraDocument::operator=(KovraDocument&&) noexcept = default;
KovraDocument::~KovraDocument() = default;

std::size_t KovraDocument::size() const noexcept { return nodes_->size(); }

std::string KovraDocument::newId() { return idFactory_ ? idFactory_() : ids_->next(""); }

void KovraDocument::setIdFactory(IdFactory factory) { idFactory_ = std::move(factory); }

// An empty function restores the system clock, so clock_ can be called without a test.
void KovraDocument::setClock(Clock clock) { clock_ = clock ? std::move(clock) : Clock(systemNow); }

// ---- inverting ----

namespace {
// Reads the document before the operation runs and appends what would undo it. A missing node or a
// structural key adds nothing; applying such an operation throws by itself.
void invertInto(const KovraDocument& doc, const Operation& op, std::vector<Operation>& out) {
  switch (op.t) {
    case OpKind::insert:
      out.push_back(Operation::remove(op.id));
      return;
    case OpKind::remove: {
      const Node* root = doc.get(op.id);
      if (!root) return;
      // Remembered so that undoing puts the subtree back between the same neighbours.
      std::int64_t rootIndex = root->parent ? positionOf(doc.expect(*root->parent).children, root->id)
                                            : positionOf(doc.pageOrder(), root->id);
      // Pre-order, children in order; each child's index is its position in the loop.
      std::vector<std::pair<const Node*, std::int64_t>> stack{{root, rootIndex}};
      // Keeps a child reached twice from being inserted twice, which would be refused as a
      // duplicate id.
      std::unordered_set<const Node*> seen;
      while (!stack.empty()) {
        auto [node, index] = stack.back();
        stack.pop_back();
        if (!seen.insert(node).second) continue;
        Node copy = *node;
        // The children follow as inserts of their own. If A holds B and C, the result is A, B at
        // 0, C at 1: each parent exists before its children, and each index equals the number of
        // siblings already back.
        copy.children.clear();
        out.push_back(Operation::insert(std::move(copy), node->parent, index));
        for (std::size_t i = node->children.size(); i-- > 0;) {
          if (const Node* child = doc.get(node->children[i])) stack.emplace_back(child, static_cast<std::int64_t>(i));
        }
      }
      return;
    }
    case OpKind::set: {
      const Node* node = doc.get(op.id);
      if (!node || isStructuralKey(op.keyName())) return;
      Operation& undo = out.emplace_back();
      undo.id = op.id;
      undo.key = op.key;
      undo.value = node->get(op.keyName());
      return;
    }
    case OpKind::move: {
      const Node* node = doc.get(op.id);
      if (!node) return;
      // The position before the move is the right target for undoing, because moveNode takes the
      // node out before it counts. In [a, b, c], moving a to 2 gives [b, c, a], and moving it to 0
      // restores the list.
      std::int64_t index = node->parent ? positionOf(doc.expect(*node->parent).children, node->id)
                                        : positionOf(doc.pageOrder(), node->id);
      out.push_back(Operation::move(op.id, node->parent, index));
      return;
    }
  }
}
}  // namespace

// Only meaningful before the operation is applied, since it looks at the current state.
std::vector<Operation> KovraDocument::invertOps(const Operation& op) const {
  std::vector<Operation> result;
  invertInto(*this, op, result);
  return result;
}

// ---- applying one operation ----

void KovraDocument::applyOp(const Operation& op) {
  switch (op.t) {
    case OpKind::insert:
      insertNode(op);
      return;
    case OpKind::remove:
      removeNode(op);
      return;
    case OpKind::set:
      setField(op);
      return;
    case OpKind::move:
      moveNode(op);
      return;
  }
}

// All checks come before the first write, so a refused insert leaves the store as it was. Listed
// children must already exist, have no parent and not be pages.
void KovraDocument::insertNode(const Operation& op) {
  if (!op.node) throw KovraError("Malformed operation: insert needs a node record.");
  const Node& given = *op.node;
  const std::string& id = given.id;
  if (has(id)) throw KovraError("Duplicate node id: " + id);
  {
    std::unordered_set<std::string_view> listed;
    for (const auto& child : given.children) {
      if (!listed.insert(child).second) throw KovraError("Duplicate child id in the children of " + id);
    }
  }
  for (const auto& childId : given.children) {
    if (childId == id) throw KovraError("Cycle rejected: " + id + " lists itself as a child");
    // The new node will sit below op.parent, so adopting that parent or one of its ancestors would
    // close a loop.
    if (op.parent && (childId == *op.parent || isAncestorOf(childId, *op.parent))) {
      throw KovraError("Cycle rejected: " + childId + " is an ancestor of " + id + " and cannot be its child");
    }
    const Node* child = get(childId);
    if (!child) {
      throw KovraError("Node " + id + " lists a child " + childId +
                       " that does not exist; insert children by their own ops with children: []");
    }
    if (child->isPage()) throw KovraError("Page " + childId + " cannot be a child of " + id);
    if (child->parent) {
      throw KovraError("Node " + childId + " already belongs to " + *child->parent + "; move it rather than listing it under " + id);
    }
  }
  // Checks the store keeps for its tree invariants (pages only at the top, children
  // only under containers), in the same words as the move checks.
  Node* parentNode = nullptr;
  if (op.parent) {
    if (given.isPage()) throw KovraError("Page " + id + " cannot be a child of " + *op.parent);
    parentNode = nodes_->find(*op.parent);
    if (!parentNode) notFound(*op.parent);
    if (!isContainerType(parentNode->type)) {
      throw KovraError("Node " + *op.parent + " (" + std::string(parentNode->typeName()) + ") cannot contain children");
    }
  } else {
    // The id is not in the table but may still be listed; a second entry would break the rule that
    // each page is listed once.
    if (std::find(pageIds_.begin(), pageIds_.end(), id) != pageIds_.end()) {
      throw KovraError("Page " + id + " is already in the page order");
    }
    if (!given.isPage()) {
      throw KovraError("Node " + id + " (" + std::string(given.typeName()) + ") is not a page and needs a parent");
    }
  }
  if (!given.children.empty() && !isContainerType(given.type)) {
    throw KovraError("Node " + id + " (" + std::string(given.typeName()) + ") cannot contain children");
  }

  Node stored = given;
  // The operation decides the parent; whatever the given record names is overwritten.
  stored.parent = op.parent;
  indexInsert(stored);
  // Adopted children must point back at the new node, or the two directions of the link would
  // disagree.
  for (const auto& childId : stored.children) nodes_->find(childId)->parent = id;
  if (parentNode) {
    insertAtIndex(parentNode->children, id, op.index);
  } else {
    insertAtIndex(pageIds_, id, op.index);
  }
  // Moves the node into the table last, after the index and the children have been served from it
  // and parentNode has been used.
  nodes_->insert(std::move(stored));
}

void KovraDocument::removeNode(const Operation& op) {
  const Node* node = get(op.id);
  if (!node) notFound(op.id);
  if (node->parent) {
    if (Node* parent = nodes_->find(*node->parent)) eraseId(parent->children, op.id);
  } else {
    eraseId(pageIds_, op.id);
  }
  // The list grows while it is read, level by level, so the loop goes by index: push_back may move
  // the strings and would invalidate iterators.
  std::vector<std::string> doomed{op.id};
  for (std::size_t i = 0; i < doomed.size(); ++i) {
    const Node* current = get(doomed[i]);
    if (!current) continue;
    for (const auto& child : current->children) doomed.push_back(child);
  }
  // Erasing waits until the whole subtree is collected, because the children are found through
  // their parents' records.
  for (const auto& id : doomed) {
    if (nodes_->erase(id)) indexRemove(id);
  }
}

void KovraDocument::setField(const Operation& op) {
  if (isStructuralKey(op.keyName())) throwStructuralKey(op);
  Node& node = mutableNode(op.id);
  node.set(op.keyName(), op.value);
  // The index reads the node's value, so this has to follow the write.
  if (indexes_->anyBuilt) indexUpdate(node, op.keyName());
}

// The set path of a batch: one lookup serves the inverse and the write.
void KovraDocument::setFieldRecordingInverse(const Operation& op, std::vector<Operation>& inverse) {
  if (isStructuralKey(op.keyName())) throwStructuralKey(op);
  Node& node = mutableNode(op.id);
  Operation& undo = inverse.emplace_back();
  undo.id = op.id;
  undo.key = op.key;
  // For a known field, exchange writes the new value and hands back the old one in one step. Other
  // names need the read before the write, or the inverse would record the new value.
  if (std::optional<Field> field = fieldFromName(op.keyName())) {
    undo.value = node.fields.exchange(*field, op.value);
  } else {
    undo.value = node.fields.get(op.keyName());
    node.fields.set(op.keyName(), op.value);
  }
  if (indexes_->anyBuilt) indexUpdate(node, op.keyName());
}

void KovraDocument::moveNode(const Operation& op) {
  Node& node = mutableNode(op.id);
  Node* parentNode = nullptr;
  if (op.parent) {
    // Checked before anything is detached; a node below itself would drop out of every page.
    if (*op.parent == op.id || isAncestorOf(op.id, *op.parent)) {
      throw KovraError("Cycle rejected: cannot move " + op.id + " into its own subtree");
    }
    parentNode = nodes_->find(*op.parent);
    if (!parentNode) notFound(*op.parent);
    if (!isContainerType(parentNode->type)) {
      throw KovraError("Node " + *op.parent + " (" + std::string(parentNode->typeName()) + ") cannot contain children");
    }
    if (node.isPage()) throw KovraError("Page " + op.id + " cannot be a child of " + *op.parent);
  } else if (!node.isPage()) {
    throw KovraError("Node " + op.id + " (" + std::string(node.typeName()) + ") is not a page and needs a parent");
  }
  // The node leaves its old list first, so the index counts positions without it. In [a, b, c],
  // moving a to 1 first leaves [b, c] and then gives [b, a, c].
  if (node.parent) {
    if (Node* oldParent = nodes_->find(*node.parent)) eraseId(oldParent->children, op.id);
  } else {
    eraseId(pageIds_, op.id);
  }
  node.parent = op.parent;
  // Without a parent this can only be a page, and the move reorders the page list.
  insertAtIndex(parentNode ? parentNode->children : pageIds_, op.id, op.index);
}

// ---- move runs ----

std::size_t KovraDocument::tryMoveRun(const std::vector<Operation>& ops, std::size_t start, Batch& batch) {
  // Handles many consecutive moves within one large parent in a single pass over MoveOrder,
  // instead of searching and shifting the child list for each. Returns how many operations it
  // took, or 0 to have the caller apply the current one singly.
  const Operation& first = ops[start];
  if (first.t != OpKind::move || !first.parent) return 0;
  const std::string& parentId = *first.parent;
  Node* parent = nodes_->find(parentId);
  if (!parent || !isContainerType(parent->type) || parent->children.size() < MOVE_RUN_MIN_CHILDREN) return 0;
  if (std::find(batch.unsuitableParents.begin(), batch.unsuitableParents.end(), parentId) !=
      batch.unsuitableParents.end()) {
    return 0;
  }
  // Views into the child list, which stays untouched until writeTo.
  std::unordered_set<std::string_view> childSet(parent->children.begin(), parent->children.end());
  std::size_t end = start;
  while (end < ops.size()) {
    const Operation& op = ops[end];
    // Each node must already be a child of this parent. The parent then stays the same, so the run
    // needs neither the cycle check nor the container check per move.
    if (op.t != OpKind::move || !op.parent || *op.parent != parentId || !childSet.count(op.id)) break;
    ++end;
  }
  // With a minimum of 64, a run of 63 moves takes the ordinary path.
  if (end - start < MOVE_RUN_MIN_LENGTH) return 0;
  std::optional<MoveOrder> order;
  try {
    order.emplace(parent->children);
  } catch (const KovraError&) {
    // Remembered for the rest of the batch, so the following moves in this parent do not build and
    // fail again.
    batch.unsuitableParents.push_back(parentId);
    return 0;
  }
  for (std::size_t i = start; i < end; ++i) {
    const Operation& op = ops[i];
    std::size_t oldIndex = order->move(op.id, op.index);
    // Records the same inverse as a single move would, one per group, so rollback and transactions
    // need not know about runs.
    batch.inverse.push_back(Operation::move(op.id, parentId, static_cast<std::int64_t>(oldIndex)));
    batch.groupSizes.push_back(1);
  }
  order->writeTo(parent->children);
  return end - start;
}

// ---- batches ----

std::string KovraDocument::transactionId(const ApplyOptions& options) {
  // The first option present picks the id's prefix, in this order. The annotations are set
  // independently, so a transaction may still carry all three.
  if (options.sharedCanvasPlanId) return ids_->next("tx_canvas_plan_" + *options.sharedCanvasPlanId + "_");
  if (options.canvasGridReservationId) return ids_->next("tx_canvas_grid_" + *options.canvasGridReservationId + "_");
  if (options.canvasCheckpointRevisionId) return ids_->next("tx_checkpoint_");
  return ids_->next("tx_");
}

void KovraDocument::notify(const Change& change) {
  // Listeners added during the event wait for the next one; removed ones are skipped.
  if (listeners_->entries.empty()) return;
  auto registry = listeners_;  // stays alive even if a listener replaces the store
  std::vector<std::uint64_t> ids;
  ids.reserve(registry->entries.size());
  for (const auto& entry : registry->entries) ids.push_back(entry.first);
  for (std::uint64_t id : ids) {
    auto& entries = registry->entries;
    auto found = std::find_if(entries.begin(), entries.end(), [&](const auto& entry) { return entry.first == id; });
    if (found == entries.end()) continue;
    // A copy, because a listener may unsubscribe itself while it runs, which erases the stored
    // function.
    Listener listener = found->second;
    listener(change);
  }
}

std::function<void()> KovraDocument::subscribe(Listener listener) {
  std::uint64_t id = listeners_->nextId++;
  listeners_->entries.emplace_back(id, std::move(listener));
  // A weak pointer lets the unsubscribe function outlive the document: it then does nothing, and
  // calling it twice is harmless as well.
  std::weak_ptr<Listeners> weak = listeners_;
  return [weak, id] {
    if (auto registry = weak.lock()) {
      auto& entries = registry->entries;
      entries.erase(std::remove_if(entries.begin(), entries.end(), [&](const auto& entry) { return entry.first == id; }),
                    entries.end());
    }
  };
}

// The groups form one unit: an error in the last one undoes the first as well. perGroup affects
// only the returned records, not how operations are applied or announced.
std::vector<TransactionRef> KovraDocument::applyGroups(std::vector<std::vector<Operation>> groups, std::string label,
                                                       std::string origin, std::optional<std::string> actionId,
                                                       const ApplyOptions& options, bool perGroup) {
  std::vector<Operation> all;
  std::vector<std::size_t> groupEnds;
  if (groups.size() == 1) {
    all = std::move(groups.front());
    groupEnds.push_back(all.size());
  } else {
    std::size_t total = 0;
    for (const auto& group : groups) total += group.size();
    all.reserve(total);
    for (auto& group : groups) {
      for (auto& op : group) all.push_back(std::move(op));
      groupEnds.push_back(all.size());
    }
  }

  // While pages are still arriving, only the loader's own batches skip this check.
  if (!isComplete() && origin != "load") assertLoadedOperations(all);

  {
    std::size_t inserts = 0;
    for (const auto& op : all) inserts += op.t == OpKind::insert ? 1 : 0;
    // Makes room once for large batches instead of growing the table repeatedly.
    if (inserts > 64) nodes_->reserve(nodes_->size() + inserts);
  }
  Batch batch;
  batch.inverse.reserve(all.size());
  batch.groupSizes.reserve(all.size());
  // Closes the batch on every way out, including a throw. It outlives the catch block below, so
  // the rollback still runs inside the batch.
  struct BatchScope {
    detail::NodeTable& table;
    explicit BatchScope(detail::NodeTable& t) : table(t) { table.beginBatch(); }
    ~BatchScope() { table.endBatch(); }
  } scope(*nodes_);
  // Large batches look nodes up in an order the cache cannot guess: ask for the index
  // entry of the operation PREFETCH_DISTANCE ahead, and for its slot once the entry
  // should have arrived.
  constexpr std::size_t PREFETCH_DISTANCE = 16;
  try {
    for (std::size_t i = 0; i < all.size();) {
      if (i + PREFETCH_DISTANCE < all.size()) nodes_->prefetchEntry(all[i + PREFETCH_DISTANCE].id);
      if (i + PREFETCH_DISTANCE / 2 < all.size()) nodes_->prefetchSlot(all[i + PREFETCH_DISTANCE / 2].id);
      if (std::size_t run = tryMoveRun(all, i, batch)) {
        i += run;
        continue;
      }
      std::size_t mark = batch.inverse.size();
      try {
        // Runs inside the loop so that it sees the effect of earlier operations in the same batch.
        if (all[i].t != OpKind::remove && all[i].t != OpKind::move) validateOperationPropertySources(*this, all[i]);
        if (all[i].t == OpKind::set) {
          setFieldRecordingInverse(all[i], batch.inverse);
        } else {
          // Has to come before applyOp: after a removal, for instance, the subtree could no longer
          // be copied.
          invertInto(*this, all[i], batch.inverse);
          applyOp(all[i]);
        }
      } catch (...) {
        // The failing operation has no entry in groupSizes yet. Its inverse steps must go, or the
        // rollback would assign the wrong steps to each group.
        batch.inverse.resize(mark);
        throw;
      }
      batch.groupSizes.push_back(static_cast<std::uint32_t>(batch.inverse.size() - mark));
      ++i;
    }
  } catch (...) {
    // Undo what was applied: groups last to first, each group's own order kept; an
    // inverse step that fails is skipped so the rest can still restore the state.
    nodes_->setReviving(true);
    std::size_t end = batch.inverse.size();
    // With group sizes [1, 3] the end starts at 4: steps 1 to 3 run first, then step 0.
    for (std::size_t g = batch.groupSizes.size(); g-- > 0;) {
      std::size_t start = end - batch.groupSizes[g];
      for (std::size_t j = start; j < end; ++j) {
        try {
          applyOp(batch.inverse[j]);
        } catch (...) {
        }
      }
      end = start;
    }
    throw;
  }

  auto tx = std::make_shared<Transaction>();
  tx->id = transactionId(options);
  tx->label = std::move(label);
  tx->origin = std::move(origin);
  tx->actionId = std::move(actionId);
  tx->timestamp = clock_();
  tx->annotations = options.annotations;
  if (options.canvasCheckpointRevisionId) tx->annotations.set("canvasCheckpointRevisionId", *options.canvasCheckpointRevisionId);
  if (options.sharedCanvasPlanId) tx->annotations.set("sharedCanvasPlanId", *options.sharedCanvasPlanId);
  if (options.canvasGridReservationId) tx->annotations.set("canvasGridReservationId", *options.canvasGridReservationId);
  // The inverse groups in reverse order of their operations, each group's own order kept:
  // reverse the whole list, then each group back, in place.
  std::reverse(batch.inverse.begin(), batch.inverse.end());
  {
    auto groupEnd = batch.inverse.end();
    // Sizes [1, 3] with steps a, b1, b2, b3 reverse to b3, b2, b1, a. Walking from the end, a
    // stays and the group of three is turned back, giving b1, b2, b3, a.
    for (std::uint32_t size : batch.groupSizes) {
      if (size > 1) std::reverse(groupEnd - size, groupEnd);
      groupEnd -= size;
    }
  }
  tx->inverse = std::move(batch.inverse);
  // Sizes stay in operation order although the steps are now in reverse, which the slicing below
  // relies on.
  tx->inverseGroupSizes = std::move(batch.groupSizes);
  tx->ops = std::move(all);
  meta.updatedAt = tx->timestamp;

  std::vector<TransactionRef> result;
  if (perGroup && groupEnds.size() >= 2) {
    // One record per group: its slice of the ops and the inverses of that slice.
    std::vector<std::size_t> inverseStart(tx->ops.size() + 1, 0);
    // inverse offset (from the end) of each op's group
    std::size_t fromEnd = 0;
    for (std::size_t i = 0; i < tx->ops.size(); ++i) {
      inverseStart[i] = fromEnd;
      fromEnd += tx->inverseGroupSizes[i];
    }
    inverseStart[tx->ops.size()] = fromEnd;
    std::size_t begin = 0;
    for (std::size_t end : groupEnds) {
      // Copies label, origin, time and annotations from the whole, then replaces the id,
      // operations and inverses with the group's own.
      auto part = std::make_shared<Transaction>(*tx);
      part->id = ids_->next("tx_");
      part->ops.assign(tx->ops.begin() + static_cast<std::ptrdiff_t>(begin), tx->ops.begin() + static_cast<std::ptrdiff_t>(end));
      part->inverseGroupSizes.assign(tx->inverseGroupSizes.begin() + static_cast<std::ptrdiff_t>(begin),
                                     tx->inverseGroupSizes.begin() + static_cast<std::ptrdiff_t>(end));
      // In the flattened inverse, later ops come first: this slice occupies
      // [total - inverseStart[end], total - inverseStart[begin]).
      std::size_t total = tx->inverse.size();
      // With sizes [1, 3] and one operation per group, the starts are 0, 1 and 4. The second group
      // takes [4 - 4, 4 - 1), the first three steps, and the first group takes [3, 4).
      part->inverse.assign(tx->inverse.begin() + static_cast<std::ptrdiff_t>(total - inverseStart[end]),
                           tx->inverse.begin() + static_cast<std::ptrdiff_t>(total - inverseStart[begin]));
      result.push_back(std::move(part));
      begin = end;
    }
  }
  TransactionRef whole = tx;
  // Listeners hear of the batch once, as one transaction, even when the caller gets a record per
  // group.
  notify(Change(whole));
  // Guarantees at least one record, which apply depends on when it takes the front.
  if (result.empty()) result.push_back(whole);
  return result;
}

TransactionRef KovraDocument::apply(std::vector<Operation> ops, std::string label, std::string origin,
                                    std::optional<std::string> actionId, const ApplyOptions& options) {
  std::vector<std::vector<Operation>> groups;
  groups.push_back(std::move(ops));
  return applyGroups(std::move(groups), std::move(label), std::move(origin), std::move(actionId), options, false)
      .front();
}

std::vector<TransactionRef> KovraDocument::applySequence(std::vector<std::vector<Operation>> groups, std::string label,
                                                         std::string origin) {
  // No groups means no transaction, no new update time and no event.
  if (groups.empty()) return {};
  return applyGroups(std::move(groups), std::move(label), std::move(origin), std::nullopt, {}, true);
}

// The stored steps are already in undo order. Applying them creates a transaction of its own,
// whose inverse in turn redoes the change.
TransactionRef KovraDocument::applyInverse(const Transaction& transaction, std::string origin) {
  return apply(transaction.inverse, "Undo " + transaction.label, std::move(origin));
}

// ---- building ----

const Node& KovraDocument::createPage(std::string name, std::string kind) {
  Node page = make(NodeType::page, Record{{"name", Value(name)}, {"kind", Value(kind)}, {"width", 0}, {"height", 0}});
  // Kept aside because the page is moved into the operation. The index -1 appends it to the page
  // order.
  std::string id = page.id;
  apply({Operation::insert(std::move(page), std::nullopt, -1)}, "Add page");
  return expect(id);
}

// Only builds the node; it joins the document once an insert operation is applied.
Node KovraDocument::make(NodeType type, const Value& init) { return createNode(newId(), type, init); }

Operation KovraDocument::insertOp(Node node, std::optional<std::string> parentId, std::int64_t index) {
  return Operation::insert(std::move(node), std::move(parentId), index);
}

}  // namespace kovra
