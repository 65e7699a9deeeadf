/*
 * Keeps undo and redo stacks over a document. A commit applies operations and stores them with
 * their inverse; undo and redo then move that entry between the stacks while replaying one list or
 * the other. Commits can share an entry through an open group, an intent, or a repeated coalesce
 * key within a time window. Operations from peers are noted so that a replay which would overwrite
 * their work is refused, and rebasing refreshes the stored inverses. The applying_ flag is up
 * during a replay and turns away calls that would record or replay from inside it.
 */
#include "kovra/document-model/history.hpp"

#include <algorithm>
#include <chrono>
#include <map>
#include <utility>

#include "history-checks.hpp"
#include "kovra/document-model/id.hpp"
#include "kovra/document-model/json.hpp"

namespace kovra {

namespace {

double systemMilliseconds() {
  using namespace std::chrono;
  return static_cast<double>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

// Keeps the flag up until the scope is left, also by an exception. It ends by writing false rather
// than the earlier value, so scopes must not nest; the methods that open one return early when the
// flag is up.
struct ApplyingScope {
  bool& flag;
  explicit ApplyingScope(bool& f) : flag(f) { flag = true; }
  ~ApplyingScope() { flag = false; }
};

template <typename T>
void appendTo(std::vector<T>& target, const std::vector<T>& source) {
  target.insert(target.end(), source.begin(), source.end());
}

// Used for inverses, where the newest change must be taken back first: after A then B the list
// reads undo B, undo A.
template <typename T>
void prependTo(std::vector<T>& target, const std::vector<T>& source) {
  target.insert(target.begin(), source.begin(), source.end());
}

}  // namespace

std::string HistoryConflictError::messageFor(std::string_view reason) {
  if (reason == "rebased-action")
    return "This grouped action overlaps a rebased peer change. Its original inverse has been preserved instead of "
           "overwriting their work.";
  if (reason == "contextual-changed")
    return "Canvas changed. Open the saved revision in the AI conversation to review a new change.";
  if (reason == "nested-content") return "Another person added content inside this action. Their work has been preserved.";
  // Reasons not listed above, property-changed among them, get this text.
  return "This action overlaps newer changes from another person. Their work has been preserved.";
}

// The base class is initialised before the member, so the message is built before why is moved
// from.
HistoryConflictError::HistoryConflictError(std::string why) : KovraError(messageFor(why)), reason(std::move(why)) {}

// One step on a stack, holding either a transaction or a mere selection change. The selection flag
// tells which: a selection step has no transaction, so the flag must be tested before the pointer
// is followed.
struct History::Entry {
  bool selection = false;
  std::shared_ptr<Transaction> transaction;  // transaction entries; shared until first changed
  Selection selectionBefore;
  Selection selectionAfter;
  std::vector<HistoryCompanion> companions;
  // selection entries
  std::string id;
  std::string label;
  double timestamp = 0;

  // Copies the transaction before a change when someone else holds it too. commit hands its caller
  // the same pointer it stores, and that result must not alter when a later commit merges in.
  // References taken from the transaction earlier may then point at the old copy.
  Transaction& own() {
    if (transaction.use_count() > 1) transaction = std::make_shared<Transaction>(*transaction);
    return *transaction;
  }
  const std::string& displayLabel() const { return selection ? label : transaction->label; }
};

History::History(KovraDocument& doc, GetSelection getSelection, SetSelection setSelection, HistoryOptions options)
    : doc_(doc), getSelection_(std::move(getSelection)), setSelection_(std::move(setSelection)),
      options_(std::move(options)) {
  if (!options_.clock) options_.clock = systemMilliseconds;
  if (!getSelection_) getSelection_ = [] { return Selection(); };
  if (!setSelection_) setSelection_ = [](const Selection&) {};
}

History::~History() = default;

double History::now() const { return options_.clock(); }

std::string History::freshGroupId() {
  if (!groupIds_) groupIds_ = std::make_unique<IdGenerator>();
  return groupIds_->next("hg_");
}

void History::pushUndo(EntryPtr entry) {
  undoStack_.push_back(std::move(entry));
  // Over the limit, the oldest step is lost.
  if (undoStack_.size() > options_.maxEntries) undoStack_.erase(undoStack_.begin());
}

void History::pushRedo(EntryPtr entry) {
  redoStack_.push_back(std::move(entry));
  if (redoStack_.size() > options_.maxEntries) redoStack_.erase(redoStack_.begin());
}

// Allows a merge when the key equals that of the previous commit and the top step is recent.
// Merging moves the step's timestamp forward, so with a 500 ms window commits at 0, 400 and 800 ms
// become one step. Undo, redo and selection steps reset the remembered key, which ends the run.
bool History::coalescesWith(const Entry* top, const std::optional<std::string>& key, double at) const {
  return top && !top->selection && key && lastCoalesceKey_ && *key == *lastCoalesceKey_ &&
         at - top->transaction->timestamp <= options_.coalesceWindowMs;
}

Selection History::existing(const Selection& ids) const {
  Selection kept;
  // Nodes may have been deleted since the selection was stored; their ids are dropped and the
  // order is kept.
  for (const auto& id : ids)
    if (doc_.has(id)) kept.push_back(id);
  return kept;
}

// Returns nullptr when nothing was done. Otherwise the companion's redo runs first, then the
// operations, and the result is merged into an existing entry or pushed as a new one. If applying
// throws, the companion is reversed and the history stays without the step.
TransactionRef History::commit(std::vector<Operation> ops, std::string label, CommitOptions options) {
  if (applying_) return nullptr;
  const Value& variantWrite = options.apply.annotations.get("canvasContextualVariantWrite");
  // A contextual variant write has to remain a step of its own, so it is refused inside a group or
  // an intent.
  if (!variantWrite.isNullish() && (grouping() || intentInProgress())) return nullptr;
  if (ops.empty() && !options.companion) return nullptr;

  // Taken before the companion and the operations run, as either could change the selection.
  Selection before = getSelection_();
  if (options.companion && options.companion->redo) options.companion->redo();

  Entry* top = undoStack_.empty() ? nullptr : undoStack_.back().get();
  // The step this commit is about to join, looked up early because its group id must go into the
  // annotations before the operations are applied.
  const Transaction* joined = nullptr;
  if (grouping()) {
    if (groupEntry_) joined = groupEntry_->transaction.get();
  } else if (coalescesWith(top, options.coalesceKey, now())) {
    joined = top->transaction.get();
  }
  std::string groupId;
  // The intent's id takes precedence, then the group id of the joined step, then that step's own
  // id; otherwise a new one is made. The first commit in an intent fixes the id for those that
  // follow.
  if (intentGroupId_) groupId = *intentGroupId_;
  else if (joined && joined->historyGroupId) groupId = *joined->historyGroupId;
  else if (joined) groupId = joined->id;
  else groupId = freshGroupId();
  if (intentInProgress()) intentGroupId_ = groupId;

  ApplyOptions applyOptions = options.apply;
  applyOptions.annotations.set("historyGroupId", groupId);
  TransactionRef applied;
  try {
    applied = doc_.apply(std::move(ops), label, options.origin, options.actionId, applyOptions);
  } catch (...) {
    if (options.companion && options.companion->undo) options.companion->undo();
    throw;
  }
  // The history works on its own copy, so setting the group id does not touch the transaction
  // returned by the document.
  auto recorded = std::make_shared<Transaction>(*applied);
  recorded->historyGroupId = groupId;

  auto mergeInto = [&](Entry& entry) {
    Transaction& target = entry.own();
    appendTo(target.ops, recorded->ops);
    prependTo(target.inverse, recorded->inverse);
    // The sizes described the inverse list before the merge and no longer match it.
    target.inverseGroupSizes.clear();
    target.timestamp = recorded->timestamp;
    if (options.companion) entry.companions.push_back(*options.companion);
  };

  if (grouping()) {
    // A group's entry stays off the undo stack until endGroup; the first commit creates it and
    // later ones merge into it.
    if (groupEntry_) {
      mergeInto(*groupEntry_);
    } else {
      groupEntry_ = std::make_shared<Entry>();
      groupEntry_->transaction = recorded;
      groupEntry_->selectionBefore = groupSelectionBefore_;
      groupEntry_->selectionAfter = getSelection_();
      if (options.companion) groupEntry_->companions.push_back(*options.companion);
    }
    return recorded;
  }

  // Decided again with the timestamp of the applied transaction. A step with the intent's group id
  // merges regardless of key and time.
  bool merge = top && !top->selection &&
               ((intentGroupId_ && top->transaction->historyGroupId == intentGroupId_) ||
                coalescesWith(top, options.coalesceKey, recorded->timestamp));
  if (merge) {
    mergeInto(*top);
    // The selection before the step stays that of its first commit, so one undo returns to where
    // the run began.
    top->selectionAfter = getSelection_();
  } else {
    auto entry = std::make_shared<Entry>();
    entry->transaction = recorded;
    entry->selectionBefore = std::move(before);
    entry->selectionAfter = getSelection_();
    if (options.companion) entry->companions.push_back(*options.companion);
    pushUndo(std::move(entry));
    // A new step makes the undone ones obsolete, since they were recorded against another state.
    redoStack_.clear();
  }
  lastCoalesceKey_ = options.coalesceKey;
  return recorded;
}

// ---- groups and intents ----

void History::beginGroup(std::string label) {
  if (applying_) return;
  // Groups nest by counting: the outermost one sets the label and starting selection, and labels
  // of inner groups are ignored.
  if (groupDepth_ == 0) {
    groupLabel_ = std::move(label);
    groupSelectionBefore_ = getSelection_();
    groupEntry_.reset();
    groupSelectionChanged_ = false;
  }
  ++groupDepth_;
}

void History::endGroup() {
  if (applying_ || groupDepth_ == 0) return;
  if (--groupDepth_ > 0) return;
  EntryPtr entry = std::move(groupEntry_);
  groupEntry_.reset();
  if (!entry) {
    // A group without commits still leaves a selection step if the selection changed within it.
    if (groupSelectionChanged_) recordSelection(groupSelectionBefore_, getSelection_(), groupLabel_);
    return;
  }
  // The group's label replaces that of its first commit, on a private copy if the commit's caller
  // still holds the transaction.
  entry->own().label = groupLabel_;
  entry->selectionAfter = getSelection_();
  pushUndo(std::move(entry));
  redoStack_.clear();
  lastCoalesceKey_.reset();
}

void History::intent(const std::function<void()>& run) {
  // An intent inside another one simply runs as part of it.
  if (intentInProgress()) {
    run();
    return;
  }
  intentDepth_ = 1;
  intentGroupId_.reset();
  intentCallbacks_.clear();
  auto close = [&] {
    intentDepth_ = 0;
    intentGroupId_.reset();
    // The callbacks are moved out and the intent is already closed when they run, so a callback
    // may commit or open an intent of its own without joining the finished one.
    auto callbacks = std::move(intentCallbacks_);
    intentCallbacks_.clear();
    for (auto& callback : callbacks) callback();
  };
  try {
    run();
  } catch (...) {
    // The callbacks also run after a failure, before the exception travels on.
    close();
    throw;
  }
  close();
}

bool History::afterIntent(std::function<void()> callback) {
  // False means that no intent is open and the callback was not kept, so running it is left to the
  // caller.
  if (!intentInProgress()) return false;
  intentCallbacks_.push_back(std::move(callback));
  return true;
}

// ---- selection steps ----

bool History::recordSelection(const Selection& before, const Selection& after, std::string label) {
  if (applying_ || before == after) return false;
  if (grouping()) {
    // Within a group the change is merely noted; endGroup decides what to record.
    groupSelectionChanged_ = true;
    if (groupEntry_) groupEntry_->selectionAfter = after;
    return true;
  }
  auto entry = std::make_shared<Entry>();
  entry->selection = true;
  entry->id = "selection:" + std::to_string(++selectionCounter_);
  entry->label = std::move(label);
  entry->timestamp = now();
  entry->selectionBefore = before;
  entry->selectionAfter = after;
  pushUndo(std::move(entry));
  // Undone selection steps are dropped from redo, while undone document changes can still be
  // redone.
  redoStack_.erase(std::remove_if(redoStack_.begin(), redoStack_.end(), [](const EntryPtr& e) { return e->selection; }),
                   redoStack_.end());
  lastCoalesceKey_.reset();
  return true;
}

void History::updateSelectionAfter() {
  // An open group's entry comes first; a selection step on top of the stack is left as it was.
  if (groupEntry_) {
    groupEntry_->selectionAfter = getSelection_();
  } else if (!undoStack_.empty() && !undoStack_.back()->selection) {
    undoStack_.back()->selectionAfter = getSelection_();
  }
}

// ---- undo and redo ----

void History::guardRemoteUndo(const Transaction& transaction, bool swapped) const {
  if (unreconciledPending_.count(transaction.id)) throw HistoryConflictError("rebased-action");
  const auto& ops = swapped ? transaction.inverse : transaction.ops;
  if (!remoteProperties_.empty()) {
    std::map<std::pair<std::string, std::string>, const Operation*> lastSets;
    // Later sets replace earlier ones, leaving the value the step ended with: after x = 10 and x =
    // 20 just 20 is compared.
    for (const auto& op : ops)
      if (op.t == OpKind::set) lastSets[{op.id, std::string(op.keyName())}] = &op;
    for (const auto& [place, op] : lastSets) {
      auto touched = remoteProperties_.find(place.first);
      // Properties that no peer has set cannot conflict and are skipped.
      if (touched == remoteProperties_.end() || !touched->second.count(place.second)) continue;
      const Node* node = doc_.get(place.first);
      // A peer's write alone is no conflict; the replay is refused if the value now differs from
      // the one the step left.
      if (!node || toJson(node->field(place.second)) != toJson(op->value)) throw HistoryConflictError("property-changed");
    }
  }
  if (!remoteInserted_.empty()) {
    std::unordered_set<std::string> inserted;
    for (const auto& op : ops)
      if (op.t == OpKind::insert) inserted.insert(op.id);
    if (inserted.empty()) return;
    for (const auto& id : remoteInserted_) {
      if (inserted.count(id) || !doc_.has(id)) continue;
      // Taking back an insert would remove the node with its content, so a peer's node still
      // living below it blocks the replay.
      for (const Node* ancestor : doc_.ancestors(id))
        if (inserted.count(ancestor->id)) throw HistoryConflictError("nested-content");
    }
  }
}

// Runs one entry in the given direction, companions first and the document operations last. If a
// part fails, the companions that had finished are reversed and the exception goes on to undo or
// redo, which restores its stack.
void History::replay(Entry& entry, bool isUndo) {
  const Transaction& transaction = *entry.transaction;
  const auto& expectedOpposite = isUndo ? transaction.inverse : transaction.ops;
  // A rewrite option can replace the stored list. For a contextual step the check below then
  // demands that the result still equals the stored one.
  std::vector<Operation> ops =
      options_.rewrite ? options_.rewrite(transaction, isUndo ? "undo" : "redo") : expectedOpposite;
  bool contextual = transaction.annotations.get("canvasContextualHistory").asBool() && transaction.actionId;
  ApplyOptions applyOptions;
  if (contextual) {
    checkContextualReplay(doc_, transaction, ops, isUndo);
    applyOptions.annotations.set("canvasContextualReplay",
                                 Record{{"originalTransactionId", transaction.id},
                                        {"runId", Value(*transaction.actionId)},
                                        {"direction", isUndo ? "undo" : "redo"}});
    for (const char* key : {"canvasContextualGeometry", "canvasContextualVariantWrite"}) {
      const Value& stored = transaction.annotations.get(key);
      if (!stored.isUndefined()) applyOptions.annotations.set(key, stored);
    }
  }
  std::vector<const HistoryCompanion*> ran;
  auto reverseRan = [&] {
    for (auto it = ran.rbegin(); it != ran.rend(); ++it) {
      const auto& fn = isUndo ? (*it)->redo : (*it)->undo;
      if (fn) fn();
    }
  };
  try {
    if (isUndo) {
      // Undo takes companions from last to first, redo from first to last, mirroring the order in
      // which they were added.
      for (auto it = entry.companions.rbegin(); it != entry.companions.rend(); ++it) {
        if (it->undo) it->undo();
        // Noted after the callback has returned, so a companion that threw is not reversed.
        ran.push_back(&*it);
      }
    } else {
      for (const auto& companion : entry.companions) {
        if (companion.redo) companion.redo();
        ran.push_back(&companion);
      }
    }
    // A step made of a companion alone has no operations to apply.
    if (!ops.empty())
      doc_.apply(std::move(ops), isUndo ? "Undo " + transaction.label : transaction.label, "system", std::nullopt,
                 applyOptions);
  } catch (...) {
    reverseRan();
    throw;
  }
}

bool History::undo() {
  if (applying_ || grouping() || undoStack_.empty()) return false;
  // The entry leaves the stack first and is put back if the replay fails, so a refused undo can be
  // tried again.
  EntryPtr entry = std::move(undoStack_.back());
  undoStack_.pop_back();
  ApplyingScope scope(applying_);
  if (!entry->selection) {
    try {
      guardRemoteUndo(*entry->transaction, false);
      replay(*entry, true);
    } catch (const HistoryConflictError&) {
      undoStack_.push_back(entry);
      // For a contextual step the reason is replaced, so that the message sends the user to the AI
      // conversation.
      if (entry->transaction->annotations.get("canvasContextualHistory").asBool())
        throw HistoryConflictError("contextual-changed");
      throw;
    } catch (...) {
      undoStack_.push_back(entry);
      throw;
    }
  }
  // The flag is still up here, so a selection callback that calls recordSelection adds no step.
  setSelection_(existing(entry->selectionBefore));
  pushRedo(std::move(entry));
  lastCoalesceKey_.reset();
  return true;
}

bool History::redo() {
  if (applying_ || grouping() || redoStack_.empty()) return false;
  EntryPtr entry = std::move(redoStack_.back());
  redoStack_.pop_back();
  ApplyingScope scope(applying_);
  if (!entry->selection) {
    try {
      guardRemoteUndo(*entry->transaction, true);
      // The selection may have moved since the undo; storing it now lets the next undo return to
      // it.
      entry->selectionBefore = getSelection_();
      replay(*entry, false);
    } catch (...) {
      redoStack_.push_back(entry);
      throw;
    }
  }
  setSelection_(existing(entry->selectionAfter));
  pushUndo(std::move(entry));
  lastCoalesceKey_.reset();
  return true;
}

// ---- reverting one action ----

bool History::revertAction(const std::string& actionId) {
  if (applying_ || grouping()) return false;
  std::size_t target = undoStack_.size();
  for (std::size_t i = 0; i < undoStack_.size(); ++i) {
    const Entry& entry = *undoStack_[i];
    // If several steps share the id, the oldest one is taken.
    if (!entry.selection && entry.transaction->actionId == actionId) {
      target = i;
      break;
    }
  }
  if (target == undoStack_.size()) return false;
  Entry& targetEntry = *undoStack_[target];
  if (targetEntry.transaction->annotations.get("canvasContextualHistory").asBool()) {
    // A contextual step can only be reverted from the top of the stack, where a normal undo with
    // its checks does the work.
    if (target + 1 != undoStack_.size()) throw HistoryConflictError("property-changed");
    return undo();
  }
  if (!targetEntry.companions.empty())
    throw KovraError("Undo later steps first to revert an AI authoring-state change.");

  std::vector<std::size_t> above;
  for (std::size_t i = target + 1; i < undoStack_.size(); ++i)
    if (!undoStack_[i]->selection) above.push_back(i);

  std::vector<std::vector<Operation>> phases;
  std::vector<std::function<void()>> ranUndo;  // how to reverse each companion already run
  ApplyingScope scope(applying_);
  try {
    for (auto it = above.rbegin(); it != above.rend(); ++it) {
      Entry& entry = *undoStack_[*it];
      // For steps A, B, C with A as the target, the phases are undo C, undo B, undo A, B, C.
      phases.push_back(entry.transaction->inverse);
      for (auto c = entry.companions.rbegin(); c != entry.companions.rend(); ++c) {
        if (c->undo) c->undo();
        // What reverses a finished undo is the matching redo; the loop further down stores the
        // opposite.
        ranUndo.push_back(c->redo);
      }
    }
    phases.push_back(targetEntry.transaction->inverse);
    for (std::size_t index : above) {
      Entry& entry = *undoStack_[index];
      phases.push_back(entry.transaction->ops);
      for (auto& c : entry.companions) {
        if (c.redo) c.redo();
        ranUndo.push_back(c.undo);
      }
    }
    std::vector<TransactionRef> applied =
        doc_.applySequence(std::move(phases), "Revert " + targetEntry.transaction->label, "system");
    // applySequence returns one transaction per phase; a single phase comes back whole.
    std::size_t redoStart = applied.size() - above.size();
    for (std::size_t k = 0; k < above.size(); ++k) {
      Entry& entry = *undoStack_[above[k]];
      Transaction& transaction = entry.own();
      transaction.ops = applied[redoStart + k]->ops;
      // The steps now sit on a document without the target, so their old inverses could bring back
      // values the target had set. The fresh ones restore the present state.
      transaction.inverse = applied[redoStart + k]->inverse;
      transaction.inverseGroupSizes.clear();
    }
  } catch (...) {
    // Companions are reversed in the opposite order to the one they ran in; empty callbacks are
    // passed over.
    for (auto it = ranUndo.rbegin(); it != ranUndo.rend(); ++it)
      if (*it) (*it)();
    throw;
  }
  // The reverted step is dropped rather than moved to redo.
  undoStack_.erase(undoStack_.begin() + static_cast<std::ptrdiff_t>(target));
  redoStack_.clear();
  lastCoalesceKey_.reset();
  return true;
}

// ---- transactions from elsewhere and from peers ----

void History::recordRecovered(const Transaction& transaction) {
  // Being busy is an error here, unlike in commit, which quietly returns nullptr.
  if (applying_ || grouping()) throw KovraError("History is busy");
  Entry* top = undoStack_.empty() ? nullptr : undoStack_.back().get();
  // Records a transaction without applying it. Parts with the same group id as the top step join
  // it, so they are undone together.
  if (top && !top->selection && transaction.historyGroupId &&
      top->transaction->historyGroupId == transaction.historyGroupId) {
    Transaction& target = top->own();
    appendTo(target.ops, transaction.ops);
    prependTo(target.inverse, transaction.inverse);
    target.inverseGroupSizes.clear();
  } else {
    auto entry = std::make_shared<Entry>();
    entry->transaction = std::make_shared<Transaction>(transaction);
    entry->selectionBefore = getSelection_();
    entry->selectionAfter = entry->selectionBefore;
    pushUndo(std::move(entry));
    redoStack_.clear();
  }
  lastCoalesceKey_.reset();
}

void History::noteRemote(const std::vector<Operation>& ops) {
  for (const auto& op : ops) {
    // These notes build up until clear; guardRemoteUndo reads them before each transaction replay.
    if (op.t == OpKind::set) remoteProperties_[op.id].insert(std::string(op.keyName()));
    if (op.t == OpKind::insert) remoteInserted_.insert(op.id);
  }
}

// Brings stored steps into line after pending transactions were replayed on top of remote
// operations. A step that set a property the peer also set needs the inverse from its replayed
// version, because its old one would restore a value from before the peer's change.
void History::rebasePending(const std::vector<TransactionRef>& replayed, const std::vector<Operation>& remote) {
  std::unordered_map<std::string, std::unordered_set<std::string>> remoteSets;
  for (const auto& op : remote)
    if (op.t == OpKind::set) remoteSets[op.id].insert(std::string(op.keyName()));
  if (remoteSets.empty()) return;
  auto overlaps = [&](const Transaction& transaction) {
    for (const auto& op : transaction.ops) {
      if (op.t != OpKind::set) continue;
      auto found = remoteSets.find(op.id);
      if (found != remoteSets.end() && found->second.count(std::string(op.keyName()))) return true;
    }
    return false;
  };
  auto reconcile = [&](Entry& entry) {
    if (entry.selection || !overlaps(*entry.transaction)) return;
    const std::string id = entry.transaction->id;
    auto first = std::find_if(replayed.begin(), replayed.end(), [&](const TransactionRef& t) { return t && t->id == id; });
    std::vector<const Transaction*> taken;
    std::size_t count = 0;
    // A merged step keeps the id of its first transaction, so the search starts there and takes
    // followers until the operation counts meet. A step of 6 operations from three commits of 2
    // takes three transactions; overshooting counts as no match.
    for (auto it = first; it != replayed.end() && count < entry.transaction->ops.size(); ++it) {
      taken.push_back(it->get());
      count += (*it)->ops.size();
    }
    bool same = !taken.empty() && count == entry.transaction->ops.size();
    if (same) {
      std::size_t k = 0;
      for (const Transaction* t : taken)
        for (const auto& op : t->ops)
          if (same && !sameOperationText(op, entry.transaction->ops[k++])) same = false;
    }
    if (!same) {
      // The inverse can no longer be vouched for, so the step is marked and guardRemoteUndo
      // refuses to replay it.
      unreconciledPending_.insert(id);
      return;
    }
    std::vector<Operation> inverse;
    // The last transaction's inverse goes first, the same order that merged commits use.
    for (auto it = taken.rbegin(); it != taken.rend(); ++it) appendTo(inverse, (*it)->inverse);
    Transaction& transaction = entry.own();
    transaction.inverse = std::move(inverse);
    transaction.inverseGroupSizes.clear();
    // A later rebase that does match lifts the mark.
    unreconciledPending_.erase(id);
  };
  for (auto& entry : undoStack_) reconcile(*entry);
  for (auto& entry : redoStack_) reconcile(*entry);
  // An open group's entry is on neither stack yet and needs the same treatment.
  if (groupEntry_) reconcile(*groupEntry_);
}

// ---- reading ----

std::optional<std::string> History::undoLabel() const {
  if (undoStack_.empty()) return std::nullopt;
  return undoStack_.back()->displayLabel();
}

std::optional<std::string> History::redoLabel() const {
  if (redoStack_.empty()) return std::nullopt;
  return redoStack_.back()->displayLabel();
}

std::vector<HistoryEntryInfo> History::entries() const {
  std::vector<HistoryEntryInfo> out;
  out.reserve(undoStack_.size());
  for (const auto& entry : undoStack_) {
    // A selection step has no transaction to read an origin from, so it is listed under the fixed
    // origin "user".
    if (entry->selection) out.push_back({entry->label, "user", entry->timestamp, entry->id});
    else
      out.push_back({entry->transaction->label, entry->transaction->origin, entry->transaction->timestamp,
                     entry->transaction->id});
  }
  return out;
}

void History::clear() {
  if (applying_) return;
  undoStack_.clear();
  redoStack_.clear();
  // The notes about peers protect the stored steps and are dropped along with them.
  remoteProperties_.clear();
  remoteInserted_.clear();
  unreconciledPending_.clear();
  lastCoalesceKey_.reset();
}

}  // namespace kovra
