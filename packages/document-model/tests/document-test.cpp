/*
 * Tests the document store by applying batches of operations and comparing the result with what
 * came before. A batch either takes effect as a whole and returns a transaction whose inverse
 * undoes it, or throws and leaves the serialized document as it was. Comparisons use the exact
 * file text where node order matters and a deep comparison where it does not. Faster or
 * alternative routes, such as long runs of moves, rebuilding from operations and the separate
 * order structure, are held against a plain step-by-step result. Each test builds its own
 * document, so no state passes between them.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "kovra/document-model/document.hpp"
#include "kovra/document-model/id.hpp"
#include "kovra/document-model/json.hpp"
#include "kovra/document-model/move-order.hpp"

using namespace kovra;

namespace {

// A page holding a frame that holds a rectangle with x = 10. Fixed ids and a clock stuck at 1000
// make two fixtures built the same way comparable, down to their ids.
struct Fixture {
  KovraDocument doc;
  std::string page;
  std::string frame;
  std::string rect;

  Fixture() {
    doc.setIdFactory(createDeterministicIdFactory("n"));
    doc.setClock([] { return 1000.0; });
    page = doc.createPage().id;
    Node frameNode = doc.make(NodeType::frame, Record{{"name", "Card"}});
    frame = frameNode.id;
    Node rectNode = doc.make(NodeType::rectangle, Record{{"x", 10}});
    rect = rectNode.id;
    // The frame goes in before the rectangle because the second op names it as parent. The ids
    // were copied out earlier, since both nodes are moved from here.
    doc.apply({KovraDocument::insertOp(std::move(frameNode), page), KovraDocument::insertOp(std::move(rectNode), frame)});
  }

  // The file text: byte-for-byte, including the insertion order of nodes.
  std::string text() const { return toJson(doc.toJSON()); }
  // The content, ignoring the order nodes were inserted in.
  Value content() const { return doc.toJSON(); }
};

// Returns the message of the KovraError that the batch raises, or an empty string if it applies.
// Other exception types pass through and fail the test.
std::string errorOf(KovraDocument& doc, std::vector<Operation> ops) {
  try {
    doc.apply(std::move(ops));
  } catch (const KovraError& error) {
    return error.what();
  }
  return "";
}

}  // namespace

TEST(Document, CreatePageDefaults) {
  KovraDocument doc;
  const Node& page = doc.createPage();
  EXPECT_EQ(page.name(), "Page 1");
  EXPECT_EQ(page.text(Field::kind), "design");
  EXPECT_EQ(page.number(Field::width), 0);
  EXPECT_EQ(page.number(Field::height), 0);
  EXPECT_EQ(doc.pageOrder(), std::vector<std::string>{page.id});
  EXPECT_EQ(doc.meta.name, "Untitled");
  // rfind with start position 0 can only match at the front, so this is a prefix check.
  EXPECT_EQ(doc.meta.id.rfind("doc_", 0), 0u);
}

// The first two ops are valid and only the third fails, so the batch must take back work already
// done. Subscribers must not hear of it either.
TEST(Document, FailedBatchLeavesStoreUntouchedAndSilent) {
  Fixture f;
  std::string before = f.text();
  int calls = 0;
  f.doc.subscribe([&](const Change&) { ++calls; });
  std::string error = errorOf(f.doc, {Operation::set(f.rect, "x", 99), Operation::remove(f.frame),
                                      Operation::set("missing", "x", 1)});
  EXPECT_EQ(error, "Node not found: missing");
  EXPECT_EQ(f.text(), before);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(f.doc.checkInvariants(), "");
}

// Each case must be refused with its exact sentence and leave the file text unchanged, which is
// why all of them can share one document.
TEST(Document, ErrorSentences) {
  Fixture f;
  Node other = f.doc.make(NodeType::rectangle);
  std::string otherId = other.id;
  f.doc.apply({KovraDocument::insertOp(std::move(other), f.page)});
  Node listing = createNode("listing", NodeType::frame);
  // The other rectangle already sits on the page, so listing it as a child here would give it two
  // parents.
  listing.children = {otherId};
  Node selfListing = createNode("self", NodeType::frame);
  selfListing.children = {"self"};
  Node ghost = createNode("ghost", NodeType::frame);
  ghost.children = {"nobody"};
  Node pageChild = createNode("pc", NodeType::frame);
  pageChild.children = {f.page};
  Node twice = createNode("twice", NodeType::frame);
  twice.children = {otherId, otherId};
  struct Case {
    std::vector<Operation> ops;
    std::string message;
  };
  std::vector<Case> cases;
  cases.push_back({{KovraDocument::insertOp(createNode(f.rect, NodeType::rectangle), f.page)}, "Duplicate node id: " + f.rect});
  cases.push_back({{KovraDocument::insertOp(listing, f.page)},
                   "Node " + otherId + " already belongs to " + f.page + "; move it rather than listing it under listing"});
  // The node does not exist yet when it lists itself, but the answer is a cycle and not a missing
  // child.
  cases.push_back({{KovraDocument::insertOp(selfListing, f.page)}, "Cycle rejected: self lists itself as a child"});
  cases.push_back({{KovraDocument::insertOp(ghost, f.page)},
                   "Node ghost lists a child nobody that does not exist; insert children by their own ops with children: []"});
  // The frame lies inside the page, so a node put into the frame that lists the page would close a
  // loop.
  cases.push_back({{KovraDocument::insertOp(pageChild, f.frame)}, "Cycle rejected: " + f.page + " is an ancestor of pc and cannot be its child"});
  // The listed node also belongs to the page already; the repeated id is what gets reported.
  cases.push_back({{KovraDocument::insertOp(twice, f.page)}, "Duplicate child id in the children of twice"});
  cases.push_back({{Operation::set(f.rect, "children", List())},
                   "Cannot set structural key \"children\" on " + f.rect + "; use insert, move or remove"});
  cases.push_back({{Operation::move(f.rect, otherId, 0)}, "Node " + otherId + " (rectangle) cannot contain children"});
  // The target is a rectangle, which cannot hold children, and also lies inside the moved frame.
  // The cycle is the error expected here.
  cases.push_back({{Operation::move(f.frame, f.rect, 0)}, "Cycle rejected: cannot move " + f.frame + " into its own subtree"});
  cases.push_back({{Operation::move(f.frame, f.frame, 0)}, "Cycle rejected: cannot move " + f.frame + " into its own subtree"});
  cases.push_back({{Operation::remove("nope")}, "Node not found: nope"});
  cases.push_back({{Operation::move(f.rect, "nope", 0)}, "Node not found: nope"});
  for (auto& c : cases) {
    std::string before = f.text();
    EXPECT_EQ(errorOf(f.doc, std::move(c.ops)), c.message);
    EXPECT_EQ(f.text(), before);
  }
}

// Removing the page takes the frame and rectangle with it, leaving zero nodes. The undo has to
// bring the subtree back and also reverse the two sets made before the removal.
TEST(Document, InverseRestoresEverythingIncludingAbsentKeys) {
  Fixture f;
  Value before = f.content();
  auto tx = f.doc.apply({Operation::set(f.rect, "brandNew", Record{{"a", 1}}), Operation::set(f.rect, "x", 50),
                         Operation::remove(f.page)});
  EXPECT_EQ(f.doc.size(), 0u);
  auto undo = f.doc.applyInverse(*tx);
  // The batch was applied without a label, so the undo label is built on the default one,
  // "Change".
  EXPECT_EQ(undo->label, "Undo Change");
  EXPECT_TRUE(deepEqual(f.content(), before));
  // A key that was absent before must be absent again, not present with a null value.
  EXPECT_TRUE(f.doc.expect(f.rect).get("brandNew").isUndefined());
}

TEST(Document, RemovedPageComesBackAtItsPosition) {
  Fixture f;
  std::string second = f.doc.createPage("Second").id;
  std::string third = f.doc.createPage("Third").id;
  Value before = f.content();
  auto tx = f.doc.apply({Operation::remove(second)});
  EXPECT_EQ(f.doc.pageOrder(), (std::vector<std::string>{f.page, third}));
  f.doc.applyInverse(*tx);
  EXPECT_TRUE(deepEqual(f.content(), before));
}

// An index of -1 or one past the end appends. The rectangle starts first among five children, and
// the move to 0 puts it back there, so each append has to move it.
TEST(Document, MoveIndexRule) {
  Fixture f;
  std::vector<std::string> ids;
  std::vector<Operation> ops;
  for (int i = 0; i < 4; ++i) {
    Node node = f.doc.make(NodeType::rectangle);
    ids.push_back(node.id);
    ops.push_back(KovraDocument::insertOp(std::move(node), f.frame));
  }
  f.doc.apply(std::move(ops));
  f.doc.apply({Operation::move(f.rect, f.frame, -1)});
  EXPECT_EQ(f.doc.expect(f.frame).children.back(), f.rect);
  f.doc.apply({Operation::move(f.rect, f.frame, 0)});
  f.doc.apply({Operation::move(f.rect, f.frame, 999)});
  EXPECT_EQ(f.doc.expect(f.frame).children.back(), f.rect);
  f.doc.apply({Operation::move(f.rect, f.frame, 1)});
  EXPECT_EQ(f.doc.expect(f.frame).children[1], f.rect);
}

// A visibility change reaches the tree set but not the structural one, while a text change is
// structural. Removing the frame marks its parent page in both sets.
TEST(Document, ChangeSets) {
  Fixture f;
  std::vector<std::pair<IdSet, IdSet>> seen;  // structural, tree
  f.doc.subscribe([&](const Change& change) { seen.emplace_back(change.structural(), change.tree()); });
  f.doc.apply({Operation::set(f.rect, "visible", false)});
  f.doc.apply({Operation::set(f.rect, "characters", "x")});
  auto tx = f.doc.apply({Operation::remove(f.frame)});
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].first.count(f.rect), 0u);
  EXPECT_EQ(seen[0].second.count(f.rect), 1u);
  EXPECT_EQ(seen[1].first.count(f.rect), 1u);
  EXPECT_EQ(seen[2].first, IdSet{f.page});
  EXPECT_EQ(seen[2].second, (IdSet{f.page, f.frame}));
  // The rectangle removed along with the frame shows up among the touched ids, though neither set
  // above lists it.
  Change change(tx);
  EXPECT_EQ(change.touched(), (IdSet{f.frame, f.rect}));
}

TEST(Document, SubscribersInOrderAndUnsubscribe) {
  Fixture f;
  std::vector<int> order;
  auto first = f.doc.subscribe([&](const Change&) { order.push_back(1); });
  // The returned unsubscribe function is dropped here, and the subscription stays active. The
  // second edit therefore adds only another 2.
  f.doc.subscribe([&](const Change&) { order.push_back(2); });
  f.doc.apply({Operation::set(f.rect, "x", 1)});
  first();
  f.doc.apply({Operation::set(f.rect, "x", 2)});
  EXPECT_EQ(order, (std::vector<int>{1, 2, 2}));
}

// Two op lists give two transactions that can be undone separately, yet subscribers get a single
// event.
TEST(Document, ApplySequenceSplitsTransactions) {
  Fixture f;
  Value before = f.content();
  int events = 0;
  f.doc.subscribe([&](const Change&) { ++events; });
  auto parts = f.doc.applySequence({{Operation::set(f.rect, "x", 1)}, {Operation::set(f.rect, "y", 2), Operation::remove(f.rect)}});
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(events, 1);
  EXPECT_EQ(parts[0]->ops.size(), 1u);
  EXPECT_EQ(parts[1]->ops.size(), 2u);
  EXPECT_NE(parts[0]->id, parts[1]->id);
  // Undo runs from last to first: the second part removed the rectangle, which must exist again
  // before the first part's x can be restored.
  f.doc.applyInverse(*parts[1]);
  f.doc.applyInverse(*parts[0]);
  EXPECT_TRUE(deepEqual(f.content(), before));
  EXPECT_TRUE(f.doc.applySequence({}).empty());
}

// Applies the same moves as one batch and one at a time, then compares child order and inverse
// ops. Both documents get the same ids from the fixture's factory, so the moves fit either one.
TEST(Document, MoveRunsMatchSingleMoves) {
  for (int runLength : {63, 100}) {
    auto build = [] {
      Fixture f;
      std::vector<Operation> ops;
      for (int i = 0; i < 300; ++i) ops.push_back(KovraDocument::insertOp(f.doc.make(NodeType::rectangle), f.frame));
      f.doc.apply(std::move(ops));
      return f;
    };
    Fixture batched = build();
    Fixture single = build();
    std::vector<Operation> moves;
    // This refers to the live child list, so all ids are picked from it before the batch is
    // applied.
    const auto& children = batched.doc.expect(batched.frame).children;
    for (int i = 0; i < runLength; ++i) {
      // Indexes run from -10 to 309 at most while the frame has 301 children, so some fall outside
      // and append. For i = 9, 333 % 320 - 10 gives 3.
      std::int64_t index = (i * 37) % 320 - 10;
      moves.push_back(Operation::move(children[static_cast<std::size_t>((i * 53) % 300)], batched.frame, index));
    }
    std::string before = batched.text();
    auto tx = batched.doc.apply(moves);
    std::vector<Operation> inverses;
    for (const auto& move : moves) {
      // The inverse depends on where the node stands now, so it is taken before the move is
      // applied.
      auto inverse = single.doc.invertOps(move);
      single.doc.apply({move});
      // Putting each inverse in front makes the last move the first to be undone, the order the
      // batch's own inverse must have.
      inverses.insert(inverses.begin(), inverse.begin(), inverse.end());
    }
    EXPECT_EQ(batched.doc.expect(batched.frame).children, single.doc.expect(single.frame).children) << runLength;
    ASSERT_EQ(tx->inverse.size(), inverses.size());
    for (std::size_t i = 0; i < inverses.size(); ++i) EXPECT_TRUE(operationsEqual(tx->inverse[i], inverses[i]));
    batched.doc.applyInverse(*tx);
    EXPECT_EQ(batched.text(), before);
  }
}

// A plain vector with erase and insert serves as the model. In step 1 the id at 7919 % 500 = 419
// goes to 104729 % 520 - 10 = 199, and move must return the old position, 419.
TEST(MoveOrder, AgreesWithSplicing) {
  std::vector<std::string> ids;
  for (int i = 0; i < 500; ++i) ids.push_back("k" + std::to_string(i));
  MoveOrder order(ids);
  std::vector<std::string> list = ids;
  for (int i = 0; i < 2000; ++i) {
    // A copy, because the erase below destroys the string in the list.
    const std::string id = list[static_cast<std::size_t>((i * 7919) % 500)];
    std::int64_t target = (i * 104729) % 520 - 10;
    auto position = std::find(list.begin(), list.end(), id) - list.begin();
    list.erase(list.begin() + position);
    // The id is already erased, so the target counts positions among the other 499 ids.
    if (target < 0 || target >= static_cast<std::int64_t>(list.size())) list.push_back(id);
    else list.insert(list.begin() + target, id);
    EXPECT_EQ(order.move(id, target), static_cast<std::size_t>(position));
  }
  std::vector<std::string> written;
  order.writeTo(written);
  EXPECT_EQ(written, list);
  EXPECT_EQ(order.indexOf(list[123]), 123);
  EXPECT_EQ(order.at(321), list[321]);
  EXPECT_THROW(MoveOrder({"a", "a"}), KovraError);
}

TEST(Document, IndexesFollowEdits) {
  Fixture f;
  EXPECT_TRUE(f.doc.taskIds().empty());
  f.doc.apply({Operation::set(f.rect, "task", Record{{"title", "Fix"}})});
  EXPECT_EQ(f.doc.taskIds(), IdSet{f.rect});
  Node slice = f.doc.make(NodeType::slice);
  std::string sliceId = slice.id;
  f.doc.apply({KovraDocument::insertOp(std::move(slice), f.page)});
  EXPECT_EQ(f.doc.sliceIds(), IdSet{sliceId});
  // The task sits on the rectangle inside the frame, so removing an ancestor must clear the index
  // entry too.
  f.doc.apply({Operation::remove(f.frame)});
  EXPECT_TRUE(f.doc.taskIds().empty());
  EXPECT_TRUE(f.doc.nodesWith("unknown").empty());
}

TEST(Document, JsonRoundTripForkAndRebuild) {
  Fixture f;
  f.doc.apply({Operation::set(f.rect, "custom", List{1, "two"})});
  KovraDocument back = KovraDocument::fromJSON(f.doc.toJSON());
  EXPECT_EQ(toJson(back.toJSON()), f.text());

  KovraDocument fork = f.doc.forkForReplayValidation();
  fork.apply({Operation::set(f.rect, "x", 77)});
  EXPECT_EQ(f.doc.expect(f.rect).number(Field::x), 10);

  KovraDocument rebuilt(f.doc.meta.toValue());
  // The same fixed clock as the fixture, so that any time stamped during the rebuild cannot make
  // the texts differ.
  rebuilt.setClock([] { return 1000.0; });
  rebuilt.apply(documentOps(f.doc));
  EXPECT_EQ(toJson(rebuilt.toJSON()), f.text());
}

TEST(Document, FromJsonRefusesDamageAndNewerVersions) {
  Fixture f;
  Value good = f.doc.toJSON();
  Value newer = withMember(good, "meta", withMember(good["meta"], "schemaVersion", 56));
  EXPECT_THROW(KovraDocument::fromJSON(newer), UnsupportedDocumentVersionError);
  // EXPECT_THROW above already fails if nothing is thrown; this second call is there to inspect
  // the message and version.
  try {
    KovraDocument::fromJSON(newer);
  } catch (const UnsupportedDocumentVersionError& error) {
    EXPECT_STREQ(error.what(),
                 "This file was written by a newer version of Kovra (v56 > v55). Update Kovra to open it safely. "
                 "The original file has not been changed.");
    EXPECT_EQ(error.fileVersion, 56);
  }
  EXPECT_THROW(assertDocumentSchemaVersion(Value(1.5)), KovraError);
  // The page node is still stored but no longer listed in the page order, and such a file is
  // refused.
  Value orphan = withMember(good, "pageOrder", List());
  EXPECT_THROW(KovraDocument::fromJSON(orphan), KovraError);
}

TEST(Document, RollbackAfterRemovingAndReinsertingKeepsFileText) {
  // The failing op comes after a subtree was removed; the rollback reinserts it and
  // removes a node the batch had inserted, which was removed twice within the batch.
  Fixture f;
  std::string before = f.text();
  Node child = f.doc.make(NodeType::ellipse);
  std::string childId = child.id;
  std::string error = errorOf(f.doc, {KovraDocument::insertOp(std::move(child), f.frame), Operation::remove(f.page),
                                      Operation::remove(f.page)});
  EXPECT_EQ(error, "Node not found: " + f.page);
  EXPECT_EQ(f.text(), before);
  EXPECT_FALSE(f.doc.has(childId));
  EXPECT_EQ(f.doc.checkInvariants(), "");
  // Page, frame and rectangle, each listed once: the rollback may leave no trace of the inserted
  // ellipse or of the removal.
  EXPECT_EQ(f.doc.allNodes().size(), 3u);

  // A node removed and inserted again under the same id goes back to its old place.
  std::string second = f.doc.createPage("Second").id;
  before = f.text();
  // The replacement is a bare page under the old id, and it would come after the second page.
  // Matching text shows that the original content and place both came back.
  error = errorOf(f.doc, {Operation::remove(f.page), KovraDocument::insertOp(createNode(f.page, NodeType::page), std::nullopt),
                          Operation::remove("missing")});
  EXPECT_EQ(error, "Node not found: missing");
  EXPECT_EQ(f.text(), before);
}

TEST(Document, RebuildInSlicesAndDropFrozenSizes) {
  Fixture f;
  Node text = f.doc.make(NodeType::text, Record{{"frozen", Record{{"width", 40}, {"height", 20}}}});
  std::string textId = text.id;
  f.doc.apply({KovraDocument::insertOp(std::move(text), f.frame)});
  int pauses = 0;
  auto ops = documentOpsYielding(f.doc, 2, [&] { ++pauses; });
  EXPECT_EQ(ops.size(), 4u);
  // Four nodes in slices of two give one pause, between the slices and not after the last.
  EXPECT_EQ(pauses, 1);
  // Two edits touch the text node's characters and style, but only one op comes back, clearing its
  // frozen size. The rectangle has no frozen size, so its edit adds nothing.
  auto extra = dropFreezeOps(f.doc, {Operation::set(textId, "characters", "Hi"), Operation::set(textId, "style", Record()),
                                     Operation::set(textId, "x", 3), Operation::set(f.rect, "characters", "no")});
  ASSERT_EQ(extra.size(), 1u);
  EXPECT_EQ(extra[0].id, textId);
  EXPECT_EQ(extra[0].keyName(), "frozen");
  EXPECT_TRUE(extra[0].value.isNull());
  // A batch that sets the frozen key itself gets no extra op.
  EXPECT_TRUE(dropFreezeOps(f.doc, {Operation::set(textId, "frozen", Value(nullptr))}).empty());
}
