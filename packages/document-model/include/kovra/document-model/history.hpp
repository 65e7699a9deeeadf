#pragma once
// History: the undo and redo stack of one open document.
//
// Every user-visible edit is committed through `commit`, which applies the operations to
// the store and keeps the transaction with the selection before and after. Rapid edits
// with the same coalesce key merge into one step, groups and intents gather several
// commits into one step, and pure selection changes are steps of their own.
//
// Undo is guarded against other people's work: after `noteRemote` has recorded what
// remote changes set and inserted, undoing a step that would overwrite a newer remote
// value or delete remotely added content fails with a HistoryConflictError and leaves
// the step on its stack. Remote transactions are never recorded, so never reverted.
//
// While an undo, redo or revert runs (`applying`), every recording call is a no-op, so the
// store's change events caused by them never create entries. Single-threaded.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "kovra/document-model/document.hpp"
#include "kovra/document-model/errors.hpp"
#include "kovra/document-model/ops.hpp"

namespace kovra {

class IdGenerator;

/// Why an undo, redo or revert was refused; `reason` is one of the four reason ids.
class HistoryConflictError : public KovraError {
 public:
  explicit HistoryConflictError(std::string reason);
  std::string reason;
  /// The sentence shown for a reason ("rebased-action", "property-changed",
  /// "contextual-changed", "nested-content").
  static std::string messageFor(std::string_view reason);
};

/// State outside the document changed in step with an edit: `redo` runs when the edit is
/// committed or redone, `undo` when it is undone.
struct HistoryCompanion {
  std::function<void()> undo;
  std::function<void()> redo;
};

using Selection = std::vector<std::string>;
/// Gives the operations to apply for an undo ("undo") or redo ("redo") of a transaction.
using HistoryRewrite = std::function<std::vector<Operation>(const Transaction&, std::string_view direction)>;

struct HistoryOptions {
  std::size_t maxEntries = 500;
  double coalesceWindowMs = 400;
  HistoryRewrite rewrite;
  /// Milliseconds since the epoch; defaults to the system clock. Give it the store's clock.
  std::function<double()> clock;
};

struct CommitOptions {
  std::optional<std::string> coalesceKey;
  std::string origin = "user";
  std::optional<std::string> actionId;
  std::optional<HistoryCompanion> companion;
  /// Annotations passed through to the store (canvasContextualHistory, ...).
  ApplyOptions apply;
};

struct HistoryEntryInfo {
  std::string label;
  std::string origin;
  double timestamp = 0;
  std::string id;
};

class History {
 public:
  using GetSelection = std::function<Selection()>;
  using SetSelection = std::function<void(const Selection&)>;

  History(KovraDocument& doc, GetSelection getSelection, SetSelection setSelection, HistoryOptions options = {});
  ~History();
  History(const History&) = delete;
  History& operator=(const History&) = delete;

  /// Applies and records ops. Null when nothing was done (applying, empty ops without a
  /// companion, a contextual variant write inside a group or intent). Store errors are
  /// rethrown after the companion's undo; nothing is recorded then.
  TransactionRef commit(std::vector<Operation> ops, std::string label = "Change", CommitOptions options = {});

  bool undo();
  bool redo();
  /// Reverts the oldest step with this action id, keeping every later step's effect.
  bool revertAction(const std::string& actionId);

  void beginGroup(std::string label);
  void endGroup();
  bool grouping() const noexcept { return groupDepth_ > 0; }
  /// Runs fn between beginGroup and endGroup; the group is ended also when fn throws.
  template <typename Fn>
  void group(std::string label, Fn&& fn) {
    beginGroup(std::move(label));
    try {
      fn();
    } catch (...) {
      endGroup();
      throw;
    }
    endGroup();
  }

  /// Commits made while run runs share one history group id and merge into one step.
  void intent(const std::function<void()>& run);
  /// Registers a callback for the end of the current intent; false when none is open.
  bool afterIntent(std::function<void()> callback);
  bool intentInProgress() const noexcept { return intentDepth_ > 0; }

  bool recordSelection(const Selection& before, const Selection& after, std::string label = "Change selection");
  void updateSelectionAfter();
  /// Records a transaction applied elsewhere as an undoable step. Throws "History is busy".
  void recordRecovered(const Transaction& transaction);

  /// Collaboration reports: operations applied from remote peers, and local pending
  /// transactions re-applied on top of remote ones.
  void noteRemote(const std::vector<Operation>& ops);
  void rebasePending(const std::vector<TransactionRef>& replayed, const std::vector<Operation>& remote);

  void setRewrite(HistoryRewrite rewrite) { options_.rewrite = std::move(rewrite); }

  bool canUndo() const noexcept { return !undoStack_.empty(); }
  bool canRedo() const noexcept { return !redoStack_.empty(); }
  std::optional<std::string> undoLabel() const;
  std::optional<std::string> redoLabel() const;
  std::size_t depth() const noexcept { return undoStack_.size(); }
  /// The undo stack oldest first; selection entries report origin "user".
  std::vector<HistoryEntryInfo> entries() const;
  void clear();

 private:
  struct Entry;
  using EntryPtr = std::shared_ptr<Entry>;

  double now() const;
  void pushUndo(EntryPtr entry);
  void pushRedo(EntryPtr entry);
  void guardRemoteUndo(const Transaction& transaction, bool swapped) const;
  void replay(Entry& entry, bool isUndo);
  bool coalescesWith(const Entry* top, const std::optional<std::string>& key, double at) const;
  Selection existing(const Selection& ids) const;
  std::string freshGroupId();

  KovraDocument& doc_;
  GetSelection getSelection_;
  SetSelection setSelection_;
  HistoryOptions options_;

  std::vector<EntryPtr> undoStack_;
  std::vector<EntryPtr> redoStack_;

  int groupDepth_ = 0;
  std::string groupLabel_;
  Selection groupSelectionBefore_;
  EntryPtr groupEntry_;
  bool groupSelectionChanged_ = false;

  std::optional<std::string> lastCoalesceKey_;
  int intentDepth_ = 0;
  std::optional<std::string> intentGroupId_;
  std::vector<std::function<void()>> intentCallbacks_;

  std::unordered_map<std::string, std::unordered_set<std::string>> remoteProperties_;
  std::unordered_set<std::string> remoteInserted_;
  std::unordered_set<std::string> unreconciledPending_;
  bool applying_ = false;
  std::size_t selectionCounter_ = 0;
  std::unique_ptr<IdGenerator> groupIds_;  // made on first use: keying it reads the platform's entropy
};

}  // namespace kovra
