/*
 * Runs the undo and redo history against a real document, with ids and time under the test's
 * control. Fixture builds its tree with doc.apply before the history exists, so the setup is not
 * an undoable step and depth starts at 0. Local edits then go through history->commit, while edits
 * made elsewhere go straight to doc.apply, followed by noteRemote where the history is to be told
 * about them. The tests judge the result by depth, labels, document content, the selection and the
 * reason of a thrown conflict.
 */
#include <gtest/gtest.h>

#include "kovra/document-model/history.hpp"
#include "kovra/document-model/id.hpp"
#include "kovra/document-model/json.hpp"

using namespace kovra;

namespace {

// A page with a frame and a rectangle in it; a clock the test moves by hand.
struct Fixture {
  KovraDocument doc;
  // Milliseconds, read by both the document and the history through lambdas that capture this.
  // Raising it ages the last step. A Fixture must stay where it was built, because the lambdas
  // keep pointing at that object.
  double time = 1000;
  // The history reads and writes this through two callbacks, so undo and redo change it in place.
  Selection selection;
  std::string page, frame, rect;
  // Built late, once the tree is in the document, hence a pointer. It is declared after doc so
  // that it is destroyed first.
  std::unique_ptr<History> history;

  explicit Fixture(HistoryOptions options = {}) {
    // Must come before createPage, or the page would get its id from another source.
    doc.setIdFactory(createDeterministicIdFactory("n"));
    doc.setClock([this] { return time; });
    page = doc.createPage().id;
    Node frameNode = doc.make(NodeType::frame);
    Node rectNode = doc.make(NodeType::rectangle);
    // The ids are copied here because both nodes are moved away in the apply below.
    frame = frameNode.id;
    rect = rectNode.id;
    // The frame goes in first because the rectangle names it as its parent.
    doc.apply({KovraDocument::insertOp(std::move(frameNode), page), KovraDocument::insertOp(std::move(rectNode), frame)});
    options.clock = [this] { return time; };
    history = std::make_unique<History>(
        doc, [this] { return selection; }, [this](const Selection& s) { selection = s; }, options);
  }

  // Without a key, calls make separate steps even when the clock stands still, which the trimming
  // test relies on. The result is null when the history does not record, for example during an
  // undo.
  TransactionRef setX(const std::string& id, double x, std::optional<std::string> key = std::nullopt) {
    CommitOptions options;
    options.coalesceKey = std::move(key);
    return history->commit({Operation::set(id, "x", x)}, "Move", options);
  }
  double x(const std::string& id) const { return doc.expect(id).number(Field::x); }
  // For a remote child the operations are kept in a vector, because the same list goes first to
  // the document and then to noteRemote. The id is copied out before the node is moved.
  std::string addChild(const std::string& parent, const std::string& origin = "user") {
    Node node = doc.make(NodeType::rectangle);
    std::string id = node.id;
    if (origin == "remote") {
      std::vector<Operation> ops{KovraDocument::insertOp(std::move(node), parent)};
      doc.apply(ops, "Remote", "remote");
      history->noteRemote(ops);
    } else {
      history->commit({KovraDocument::insertOp(std::move(node), parent)}, "Add");
    }
    return id;
  }
  // Turns a conflict into "reason: message" so a test can compare the whole text or just the
  // reason with its colon. An empty string means that nothing was thrown; exceptions that are not
  // a HistoryConflictError pass through and fail the test.
  std::string conflictOf(const std::function<void()>& fn) {
    try {
      fn();
    } catch (const HistoryConflictError& error) {
      return error.reason + ": " + error.what();
    }
    return "";
  }
};

}  // namespace

TEST(History, CommitUndoRedoRestoresContentAndLabels) {
  Fixture f;
  // Comparing the JSON of the whole document also catches an undo that restores x but disturbs
  // something else.
  std::string before = toJson(f.doc.toJSON());
  ASSERT_TRUE(f.setX(f.rect, 40));
  std::string after = toJson(f.doc.toJSON());
  EXPECT_EQ(f.history->undoLabel(), "Move");
  EXPECT_TRUE(f.history->undo());
  EXPECT_EQ(toJson(f.doc.toJSON()), before);
  EXPECT_EQ(f.history->redoLabel(), "Move");
  EXPECT_FALSE(f.history->canUndo());
  EXPECT_TRUE(f.history->redo());
  EXPECT_EQ(toJson(f.doc.toJSON()), after);
  EXPECT_FALSE(f.history->redo());
  auto entries = f.history->entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].label, "Move");
  EXPECT_EQ(entries[0].origin, "user");
}

// An empty operation list makes a step only when a companion comes with it, since the companion
// then has something to undo.
TEST(History, EmptyCommitRecordsNothing) {
  Fixture f;
  EXPECT_EQ(f.history->commit({}, "Nothing"), nullptr);
  EXPECT_EQ(f.history->depth(), 0u);
  int redone = 0;
  CommitOptions withCompanion;
  // The first callback undoes and the second redoes. The commit itself runs the redo callback
  // once, which takes the counter from 0 to 1, and undo brings it back to 0.
  withCompanion.companion = HistoryCompanion{[&] { --redone; }, [&] { ++redone; }};
  EXPECT_NE(f.history->commit({}, "Tokens", withCompanion), nullptr);
  EXPECT_EQ(redone, 1);
  EXPECT_TRUE(f.history->undo());
  EXPECT_EQ(redone, 0);
}

TEST(History, CoalescesWithinTheWindowOnly) {
  Fixture f;
  // The window runs from the latest edit, not from the first: the ten edits span 2700 ms in total
  // and still form one step, because no gap is longer than 300 ms.
  for (int i = 1; i <= 10; ++i) {
    f.time += 300;  // each within 400 ms of the previous
    f.setX(f.rect, i, "text:insert:" + f.rect);
  }
  EXPECT_EQ(f.history->depth(), 1u);
  f.time += 401;
  f.setX(f.rect, 11, "text:insert:" + f.rect);
  EXPECT_EQ(f.history->depth(), 2u);
  f.setX(f.rect, 12, "other");  // another key starts a new step
  EXPECT_EQ(f.history->depth(), 3u);
  // The three steps ended at 10, 11 and 12. Two undos take off 12 and 11, and the third jumps over
  // the ten merged edits straight to 0.
  f.history->undo();
  f.history->undo();
  EXPECT_EQ(f.x(f.rect), 10);
  f.history->undo();
  EXPECT_EQ(f.x(f.rect), 0);
}

TEST(History, TrimsToMaxEntries) {
  Fixture f;
  // One more step than the default limit of 500. The oldest, from 0 to 1, falls off, so undoing
  // until nothing is left stops at 1 instead of 0.
  for (int i = 1; i <= 501; ++i) f.setX(f.rect, i);
  EXPECT_EQ(f.history->depth(), 500u);
  while (f.history->undo()) {
  }
  EXPECT_EQ(f.x(f.rect), 1);  // the first step was dropped
}

TEST(History, GroupsBecomeOneStepAndEndOnThrow) {
  Fixture f;
  // Both commits end up in one step under the outer label, and the inner label is not used. A
  // single undo therefore restores the rectangle and the frame together.
  f.history->group("Arrange", [&] {
    f.setX(f.rect, 5);
    f.history->beginGroup("inner");  // nested: only the depth changes
    f.setX(f.frame, 7);
    f.history->endGroup();
    EXPECT_FALSE(f.history->undo());  // undo inside a group is refused
  });
  EXPECT_EQ(f.history->depth(), 1u);
  EXPECT_EQ(f.history->undoLabel(), "Arrange");
  f.history->undo();
  EXPECT_EQ(f.x(f.rect), 0);
  EXPECT_EQ(f.x(f.frame), 0);

  // The group must close even when its body throws, or later commits would keep joining it. The
  // edit made before the throw stays as a step named "Broken", and the exception still reaches the
  // caller.
  EXPECT_THROW(f.history->group("Broken", [&] {
    f.setX(f.rect, 9);
    throw KovraError("stop");
  }),
               KovraError);
  EXPECT_FALSE(f.history->grouping());
  EXPECT_EQ(f.history->undoLabel(), "Broken");
}

TEST(History, GroupWithOnlySelectionRecordsASelectionStep) {
  Fixture f;
  f.history->group("Pick", [&] {
    Selection before = f.selection;
    f.selection = {f.rect};
    // No operation is committed in this group, so the selection change alone has to give it a
    // step, which takes the group's label.
    EXPECT_TRUE(f.history->recordSelection(before, f.selection));
  });
  EXPECT_EQ(f.history->undoLabel(), "Pick");
  EXPECT_EQ(f.history->entries()[0].id, "selection:1");
}

TEST(History, IntentMergesCommitsAndRunsCallbacksAfter) {
  Fixture f;
  std::vector<std::string> order;
  // Unlike coalescing, merging inside an intent needs neither a key nor closeness in time. The
  // nested intent joins the outer one, so both edits make one step.
  f.history->intent([&] {
    f.setX(f.rect, 1);
    f.time += 5000;  // far outside the coalescing window
    f.history->intent([&] { f.setX(f.frame, 2); });
    // The callback is accepted while an intent is running and held until the outer one ends, which
    // is why "run" comes first. Outside an intent afterIntent returns false.
    EXPECT_TRUE(f.history->afterIntent([&] { order.push_back("after"); }));
    order.push_back("run");
  });
  EXPECT_FALSE(f.history->afterIntent([] {}));
  EXPECT_EQ(order, (std::vector<std::string>{"run", "after"}));
  EXPECT_EQ(f.history->depth(), 1u);
  f.history->undo();
  EXPECT_EQ(f.x(f.rect), 0);
  EXPECT_EQ(f.x(f.frame), 0);
}

TEST(History, SelectionStepsAndRedoStack) {
  Fixture f;
  f.setX(f.rect, 3);
  f.history->undo();  // an undone edit, redoable
  // Recording a selection change must not clear the undone edit from the redo side, as a new
  // commit would. The call after it has equal before and after values and records nothing.
  EXPECT_TRUE(f.history->recordSelection({}, {f.rect}));
  EXPECT_FALSE(f.history->recordSelection({f.rect}, {f.rect}));
  f.selection = {f.rect};
  // Taken to show that undoing a selection step leaves the document content alone.
  std::string content = toJson(f.doc.toJSON());
  EXPECT_TRUE(f.history->undo());
  EXPECT_TRUE(f.selection.empty());
  EXPECT_EQ(toJson(f.doc.toJSON()), content);
  // A new selection change drops the undone selection step but keeps the undone edit.
  EXPECT_TRUE(f.history->recordSelection({}, {f.frame}));
  // "Move" on top proves both halves: the undone selection step is gone, and the older undone edit
  // can still be redone.
  EXPECT_EQ(f.history->redoLabel(), "Move");
  EXPECT_TRUE(f.history->redo());
  EXPECT_EQ(f.x(f.rect), 3);
}

TEST(History, UndoRedoRestoreOnlyExistingSelection) {
  Fixture f;
  f.selection = {f.frame, f.rect};
  // The step stores the selection from before the removal, frame and rectangle. Undo brings the
  // rectangle back, so both ids can be selected again.
  f.history->commit({Operation::remove(f.rect)}, "Delete");
  f.selection = {f.frame, "gone"};
  // Replaces the selection stored for the state after the step with the current one. Redo later
  // filters it against the document, so the unknown id "gone" is dropped and the frame stays.
  f.history->updateSelectionAfter();
  f.history->undo();
  EXPECT_EQ(f.selection, (Selection{f.frame, f.rect}));
  f.history->redo();
  EXPECT_EQ(f.selection, Selection{f.frame});
}

TEST(History, RemoteSetGuardsUndo) {
  Fixture f;
  f.history->commit({Operation::set(f.rect, "opacity", 0.5)}, "Fade");
  std::vector<Operation> remote{Operation::set(f.rect, "opacity", 0.2)};
  f.doc.apply(remote, "Remote", "remote");
  f.history->noteRemote(remote);
  // The local step took opacity from 1 to 0.5 and the remote edit then made it 0.2. Undo would
  // write 1 over the remote value, so it throws and changes nothing.
  EXPECT_EQ(f.conflictOf([&] { f.history->undo(); }),
            "property-changed: This action overlaps newer changes from another person. Their work has been preserved.");
  EXPECT_EQ(f.history->depth(), 1u);  // the step stays for a later try
  EXPECT_EQ(f.doc.expect(f.rect).number(Field::opacity), 0.2);
  // Once the value is back to what the local change set, undo goes through.
  f.doc.apply({Operation::set(f.rect, "opacity", 0.5)}, "Remote", "remote");
  EXPECT_TRUE(f.history->undo());
  EXPECT_EQ(f.doc.expect(f.rect).number(Field::opacity), 1);
}

// Undoing the insertion would remove the frame together with the child that someone else put in
// it, so the undo is refused although none of the frame's own fields changed.
TEST(History, RemoteChildInsideLocalFrameGuardsUndo) {
  Fixture f;
  Node box = f.doc.make(NodeType::frame);
  std::string boxId = box.id;
  f.history->commit({KovraDocument::insertOp(std::move(box), f.page)}, "Add frame");
  std::string remoteChild = f.addChild(boxId, "remote");
  EXPECT_EQ(f.conflictOf([&] { f.history->undo(); }),
            "nested-content: Another person added content inside this action. Their work has been preserved.");
  EXPECT_TRUE(f.doc.has(remoteChild));
}

TEST(History, ContextualConflictIsReportedAsContextualChanged) {
  Fixture f;
  CommitOptions options;
  options.actionId = "run-1";
  // This annotation makes the step contextual: its conflicts carry their own reason in place of
  // property-changed. noteRemote is not called in this test, so the check has to compare the
  // document with what the step left.
  options.apply.annotations.set("canvasContextualHistory", true);
  f.history->commit({Operation::set(f.rect, "x", 5)}, "AI move", options);
  f.doc.apply({Operation::set(f.rect, "x", 6)}, "Other", "remote");  // no longer what the step left
  EXPECT_EQ(f.conflictOf([&] { f.history->undo(); }).substr(0, 19), "contextual-changed:");
  // Puts x back to 5 so that the next refusal can only come from the locked parent.
  f.doc.apply({Operation::set(f.rect, "x", 5)});
  f.doc.apply({Operation::set(f.frame, "locked", true)});  // an ancestor now locked
  EXPECT_EQ(f.conflictOf([&] { f.history->undo(); }).substr(0, 19), "contextual-changed:");
  f.doc.apply({Operation::set(f.frame, "locked", false)});
  EXPECT_TRUE(f.history->undo());
  EXPECT_EQ(f.x(f.rect), 0);
}

TEST(History, RevertMiddleActionKeepsLaterOnes) {
  Fixture f;
  // Commits one field of the rectangle under an action id, which is the handle revertAction uses
  // to find the step.
  auto commitAction = [&](const std::string& id, const std::string& key, double value) {
    CommitOptions options;
    options.actionId = id;
    f.history->commit({Operation::set(f.rect, key, value)}, "AI " + id, options);
  };
  commitAction("a1", "x", 10);
  commitAction("a2", "y", 20);
  commitAction("a3", "width", 30);
  f.setX(f.frame, 1);
  f.history->undo();  // leaves a redo entry that reverting clears
  // Takes a step out of the middle of the stack. y returns to 0 while x and width, set by the
  // steps around it, keep their values.
  EXPECT_TRUE(f.history->revertAction("a2"));
  EXPECT_EQ(f.doc.expect(f.rect).number(Field::y), 0);
  EXPECT_EQ(f.doc.expect(f.rect).number(Field::x), 10);
  EXPECT_EQ(f.doc.expect(f.rect).number(Field::width), 30);
  EXPECT_FALSE(f.history->canRedo());
  ASSERT_EQ(f.history->depth(), 2u);
  EXPECT_EQ(f.history->undoLabel(), "AI a3");
  // The first revert removed the step from the history, so the same id no longer matches and the
  // call returns false.
  EXPECT_FALSE(f.history->revertAction("a2"));
  // The two steps left are a3 and a1. Undoing them returns width to 100 and x to 0, so removing a2
  // did not upset their inverses.
  f.history->undo();
  f.history->undo();
  EXPECT_EQ(toJson(f.doc.expect(f.rect).field("x")), "0");
  EXPECT_EQ(f.doc.expect(f.rect).number(Field::width), 100);
}

TEST(History, RevertRefusals) {
  Fixture f;
  CommitOptions withCompanion;
  withCompanion.actionId = "tokens";
  // With a companion, a step also covers state outside the document's operations, so it cannot be
  // reverted from below a later step.
  withCompanion.companion = HistoryCompanion{[] {}, [] {}};
  f.history->commit({Operation::set(f.rect, "x", 1)}, "AI tokens", withCompanion);
  f.setX(f.rect, 2);
  try {
    f.history->revertAction("tokens");
    FAIL();
  } catch (const KovraError& error) {
    EXPECT_STREQ(error.what(), "Undo later steps first to revert an AI authoring-state change.");
  }
  CommitOptions contextual;
  contextual.actionId = "ctx";
  contextual.apply.annotations.set("canvasContextualHistory", true);
  f.history->commit({Operation::set(f.rect, "y", 1)}, "AI ctx", contextual);
  // A later step on another node, here the parent frame, is enough to refuse the revert of a
  // contextual step. The reason is property-changed here, not contextual-changed as it is for
  // undo.
  f.setX(f.frame, 3);
  EXPECT_EQ(f.conflictOf([&] { f.history->revertAction("ctx"); }).substr(0, 17), "property-changed:");
}

TEST(History, FailedStoreCommitLeavesHistoryUnchanged) {
  Fixture f;
  int companion = 0;
  CommitOptions options;
  options.companion = HistoryCompanion{[&] { --companion; }, [&] { ++companion; }};
  // The document rejects an operation on an unknown node. The exception must leave no step behind,
  // and the companion's counter must still be 0.
  EXPECT_THROW(f.history->commit({Operation::set("missing", "x", 1)}, "Bad", options), KovraError);
  EXPECT_EQ(companion, 0);
  EXPECT_EQ(f.history->depth(), 0u);
}

TEST(History, RecordRecoveredJoinsItsGroupAndRefusesWhileBusy) {
  Fixture f;
  TransactionRef first = f.setX(f.rect, 4);
  TransactionRef elsewhere = f.doc.apply({Operation::set(f.rect, "y", 8)});
  Transaction joined = *elsewhere;
  // Sharing the group id of the first step makes the recovered transaction part of it, so depth
  // stays 1 and one undo resets both x and y. The id is set on a copy, leaving the applied
  // transaction unchanged.
  joined.historyGroupId = first->historyGroupId;
  f.history->recordRecovered(joined);
  EXPECT_EQ(f.history->depth(), 1u);
  f.history->beginGroup("g");
  try {
    // An open group makes the history busy, and a recovered transaction is refused with an
    // exception, not silently skipped.
    f.history->recordRecovered(*elsewhere);
    FAIL();
  } catch (const KovraError& error) {
    EXPECT_STREQ(error.what(), "History is busy");
  }
  f.history->endGroup();
  f.history->undo();
  EXPECT_EQ(f.x(f.rect), 0);
  EXPECT_EQ(f.doc.expect(f.rect).number(Field::y), 0);
}

TEST(History, RebaseReconcilesMatchingReplaysAndMarksOthers) {
  Fixture f;
  TransactionRef local = f.history->commit({Operation::set(f.rect, "x", 5)}, "Move");
  std::vector<Operation> remote{Operation::set(f.rect, "x", 2)};
  // Collaboration re-applied the local step on top of the remote one.
  auto replayed = std::make_shared<Transaction>(*local);
  // The operations still match the local step; only the way back differs. The history takes over
  // the new inverse, so undo gives the remote 2.
  replayed->inverse = {Operation::set(f.rect, "x", 2)};
  f.history->rebasePending({replayed}, remote);
  EXPECT_TRUE(f.history->undo());
  EXPECT_EQ(f.x(f.rect), 2);  // back to the remote value, not the stale 0
  f.history->redo();

  TransactionRef other = f.history->commit({Operation::set(f.rect, "x", 9)}, "Move again");
  auto different = std::make_shared<Transaction>(*other);
  // Here the replayed operations differ from the recorded ones, 8 against 9. The step cannot be
  // reconciled and is marked, and undoing it throws rebased-action.
  different->ops = {Operation::set(f.rect, "x", 8)};
  f.history->rebasePending({different}, remote);
  EXPECT_EQ(f.conflictOf([&] { f.history->undo(); }).substr(0, 15), "rebased-action:");
}

TEST(History, RewriteSuppliesTheOperations) {
  Fixture f;
  f.setX(f.rect, 5);
  std::vector<std::string> directions;
  // The hook is asked once per undo or redo, and its operations are used in place of the stored
  // ones. Undo gives 1, where the stored inverse would give 0; redo passes the recorded operations
  // through.
  f.history->setRewrite([&](const Transaction& t, std::string_view direction) {
    directions.emplace_back(direction);
    return direction == "undo" ? std::vector<Operation>{Operation::set(f.rect, "x", 1)} : t.ops;
  });
  f.history->undo();
  EXPECT_EQ(f.x(f.rect), 1);
  f.history->redo();
  EXPECT_EQ(f.x(f.rect), 5);
  EXPECT_EQ(directions, (std::vector<std::string>{"undo", "redo"}));
}

TEST(History, ApplyingMakesRecordingANoOp) {
  Fixture f;
  f.setX(f.rect, 5);
  TransactionRef nested;
  // Starts as true, so the false checked at the end proves that the companion callback really ran.
  bool selectionRecorded = true;
  CommitOptions options;
  // Runs while the history is undoing. If its commit or selection change were recorded, the undo
  // would add steps to the stack it is working on; both calls are refused instead, and the first
  // setX remains the one step.
  options.companion = HistoryCompanion{[&] {
                                         nested = f.setX(f.frame, 1);
                                         selectionRecorded = f.history->recordSelection({}, {f.rect});
                                       },
                                       [] {}};
  f.history->commit({Operation::set(f.rect, "y", 1)}, "With companion", options);
  f.history->undo();
  EXPECT_EQ(nested, nullptr);
  EXPECT_FALSE(selectionRecorded);
  EXPECT_EQ(f.history->depth(), 1u);
}

TEST(History, ContextualVariantWriteIsReplayedOnlyWhileItsInstanceIsEditable) {
  Fixture f;
  Node instance = f.doc.make(NodeType::instance);
  std::string instanceId = instance.id;
  f.doc.apply({KovraDocument::insertOp(std::move(instance), f.page)});
  CommitOptions options;
  options.actionId = "run-7";
  options.apply.annotations.set("canvasContextualHistory", true);
  // Names the instances this write belongs to. They are checked again before a replay, beyond the
  // usual comparison of the changed values.
  options.apply.annotations.set("canvasContextualVariantWrite", Record{{"rootIds", List{Value(instanceId)}}});
  f.history->beginGroup("g");  // refused inside a group
  // A null result, not an exception, tells the caller that such a write cannot join a group.
  EXPECT_EQ(f.history->commit({Operation::set(instanceId, "x", 3)}, "AI variant", options), nullptr);
  f.history->endGroup();
  ASSERT_NE(f.history->commit({Operation::set(instanceId, "x", 3)}, "AI variant", options), nullptr);
  EXPECT_TRUE(f.history->undo());
  EXPECT_EQ(f.x(instanceId), 0);
  // Hiding the instance is enough to block the redo, although x itself was not touched. Showing it
  // again makes the same redo succeed.
  f.doc.apply({Operation::set(instanceId, "visible", false)});
  EXPECT_EQ(f.conflictOf([&] { f.history->redo(); }).substr(0, 17), "property-changed:");
  f.doc.apply({Operation::set(instanceId, "visible", true)});
  EXPECT_TRUE(f.history->redo());
  EXPECT_EQ(f.x(instanceId), 3);
}
