// Incremental solving: the dirty set of a batch, its roots, and solves that match a full one.

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "layout-test-tree.hpp"

namespace kovra {
namespace {

using testing::LayoutTree;

// Puts operations into a fixed order so that two solves can be compared by content, whatever order
// they wrote in. Values are read as numbers, so path operations do not belong here.
std::vector<std::tuple<std::string, std::string, double>> sorted(const std::vector<Operation>& ops) {
  std::vector<std::tuple<std::string, std::string, double>> out;
  for (const Operation& op : ops) out.emplace_back(op.id, std::string(op.keyName()), op.value.asNumber());
  std::sort(out.begin(), out.end());
  return out;
}

// A hugging row of hugging columns of leaves, under a plain frame, plus an unrelated row.
LayoutTree nestedTree() {
  // The board has no layout of its own, so "row" is the outermost container to solve.
  LayoutTree tree;
  tree.add({"board", "", "frame", R"({"width":2000,"height":2000})"});
  tree.add({"row", "board", "frame",
            R"({"layout":{"mode":"horizontal","gap":4,"alignItems":"center"},"layoutChild":{"widthMode":"hug","heightMode":"hug"}})"});
  // A solved column is 30 wide and 3 + 4 * 10 + 5 + 4 * 2 = 56 high, and the row is 6 * 30 + 5 * 4
  // = 200 wide. Since rows and columns hug, a change to one leaf can resize its column, then the
  // row, and shift the columns next to it.
  for (int c = 0; c < 6; ++c) {
    std::string column = "col" + std::to_string(c);
    tree.add({column, "row", "frame",
              R"({"layout":{"mode":"vertical","gap":2,"paddingTop":3},"layoutChild":{"widthMode":"hug","heightMode":"hug"}})"});
    for (int l = 0; l < 4; ++l) {
      tree.add({column + "-" + std::to_string(l), column, "rectangle", R"({"width":30,"height":10})"});
    }
    // Takes its width from the column, so widening one leaf must also rewrite this sibling.
    tree.add({column + "-fill", column, "rectangle", R"({"width":5,"height":5,"layoutChild":{"widthMode":"fill"}})"});
  }
  tree.add({"other", "", "frame", R"({"width":50,"height":50,"layout":{"mode":"vertical"}})"});
  tree.add({"other-a", "other", "rectangle", R"({"width":10,"height":10})"});
  return tree;
}

TEST(LayoutIncremental, MatchesAFullSolveAfterEachKindOfEdit) {
  struct Edit {
    const char* name;
    // A plain function pointer is enough because the lambdas below capture nothing. The document
    // is passed in for edits that build on a node's current value.
    std::vector<Operation> (*ops)(const KovraDocument&);
  };
  const Edit edits[] = {
      {"leaf grows", [](const KovraDocument&) { return std::vector{Operation::set("col2-1", "width", Value(70))}; }},
      {"leaf moves by hand", [](const KovraDocument&) { return std::vector{Operation::set("col3-0", "y", Value(400))}; }},
      {"column padding", [](const KovraDocument& doc) {
         // Setting a field replaces its whole value, so the current layout is copied with only its
         // gap changed; the mode and the top padding must survive.
         return std::vector{Operation::set("col1", "layout", withMember(doc.expect("col1").get(Field::layout), "gap", 9))};
       }},
      {"leaf removed", [](const KovraDocument&) { return std::vector{Operation::remove("col4-2")}; }},
      {"leaf moved across columns", [](const KovraDocument&) { return std::vector{Operation::move("col0-0", "col5", 0)}; }},
      {"leaf inserted", [](const KovraDocument&) {
         return std::vector{KovraDocument::insertOp(createNode("new", NodeType::rectangle, parseJson(R"({"width":90,"height":40})")), "col0")};
       }},
  };
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.name);
    // A new tree and cache for each edit keep one case from affecting the next.
    LayoutTree tree = nestedTree();
    LayoutCache cache;
    SolveLayoutOptions options;
    options.cache = &cache;
    // Brings the tree to its solved state and fills the cache. What a later solve reports is then
    // due to the edit alone.
    tree.doc.apply(solveLayouts(tree.doc, pageLayoutRoots(tree.doc), options));

    TransactionRef tx = tree.doc.apply(edit.ops(tree.doc));
    std::vector<Operation> incremental =
        solveDirtyLayouts(tree.doc, layoutDirtyFromTransaction(tree.doc, *tx), cache);
    // Runs without the cache, on the same document, since the incremental operations have not been
    // applied. The two lists therefore start from the same values and can be compared directly.
    std::vector<Operation> full = solveLayouts(tree.doc, pageLayoutRoots(tree.doc));
    // Two empty lists would compare equal and prove nothing.
    EXPECT_FALSE(full.empty());
    EXPECT_EQ(sorted(incremental), sorted(full));
    // Matches ids that begin with "other": the unrelated row must not be touched.
    for (const Operation& op : incremental) EXPECT_NE(op.id.rfind("other", 0), 0u) << op.id;
  }
}

TEST(LayoutIncremental, DirtySetsNameTheNodesAndPlacesABatchChanged) {
  LayoutTree tree = nestedTree();
  TransactionRef tx = tree.doc.apply({Operation::move("col0-0", "col5", 0), Operation::set("col1-0", "x", Value(5)),
                                      Operation::set("col2-0", "fills", Value(List{})), Operation::remove("col3-0")});
  LayoutDirty dirty = layoutDirtyFromTransaction(tree.doc, *tx);
  // The move marks the node and both its old and new parents. Setting x marks only the parent
  // col1, which decides that position, and the removal marks col3. The change of fills adds
  // nothing, so col2 is absent.
  EXPECT_EQ(dirty.nodes, (IdSet{"col0-0", "col5", "col0", "col1", "col3"}));
  // The five dirty nodes sit under one outermost layout container, so a single solve of "row"
  // covers them.
  EXPECT_EQ(layoutRootsFor(tree.doc, dirty.nodes), std::vector<std::string>{"row"});
  EXPECT_EQ(layoutRootsFor(tree.doc, IdSet{"other-a", "col2"}), (std::vector<std::string>{"other", "row"}));
  // A frame without auto layout, and with none above it, gives nothing to solve.
  EXPECT_TRUE(layoutRootsFor(tree.doc, IdSet{"board"}).empty());

  // An editor's subscriber: each Change gives the dirty set of its batch.
  IdSet seen;
  // The callback holds references to locals, and it must have run by the time apply returns,
  // because the result is read right after unsubscribing.
  auto unsubscribe = tree.doc.subscribe([&](const Change& change) {
    for (const std::string& id : layoutDirtyFromChange(tree.doc, change).nodes) seen.insert(id);
  });
  tree.doc.apply({Operation::set("col4-1", "height", Value(33))});
  unsubscribe();
  // Unlike a position, a size marks the node itself.
  EXPECT_EQ(seen, IdSet{"col4-1"});
}

TEST(LayoutIncremental, RescalesTheVectorsALayoutResizes) {
  LayoutTree tree({{"row", "", "frame", R"({"width":100,"height":20,"layout":{"mode":"horizontal"}})"},
                   {"side", "row", "rectangle", R"({"width":50,"height":20})"},
                   {"icon", "row", "vector", R"({"width":25,"height":20,"layoutChild":{"widthMode":"fill"},"paths":[{"data":"M0 0L25 20"}]})"}});
  // The cache starts empty, so this solve cannot lean on an earlier one.
  LayoutCache cache;
  TransactionRef tx = tree.doc.apply({Operation::set("side", "width", Value(25))});
  std::vector<Operation> ops = solveDirtyLayouts(tree.doc, layoutDirtyFromTransaction(tree.doc, *tx), cache);
  ASSERT_FALSE(ops.empty());
  // Shrinking "side" to 25 leaves 100 - 25 = 75 for the icon. Its path is scaled by 75 / 25 = 3
  // across and stays as it is down, in an operation after the size changes.
  EXPECT_EQ(ops.back().keyName(), "paths");
  EXPECT_EQ(ops.back().value[0]["data"].asString(), "M 0 0 L 75 20");
}

TEST(LayoutIncremental, FitsTextsOutsideAutoLayoutBeforeSolving) {
  LayoutTree tree;
  const char* style = R"("style":{"fontSize":10,"lineHeight":20,"lineHeightUnit":"px"})";
  // Joins the given fields with one shared style: at font size 10 each character is estimated at
  // 5.2 wide and each line is 20 high.
  auto text = [&](const char* id, const char* parent, std::string fields) {
    std::string json = "{" + fields + "," + style + "}";
    tree.add({id, parent, "text", json});
  };
  tree.add({"plain", "", "frame", R"({"width":300,"height":300})"});
  tree.add({"row", "", "frame", R"({"width":300,"height":300,"layout":{"mode":"horizontal"}})"});
  text("wide", "plain", R"("characters":"abcd","autoResize":"width","width":1,"height":1)");
  text("tall", "plain", R"("characters":"abcdefghij","autoResize":"height","width":26,"height":1)");
  text("close", "plain", R"("characters":"abcd","autoResize":"width","width":20.85,"height":20.05)");
  text("frozen", "plain", R"("characters":"abcd","autoResize":"width","width":1,"height":1,"frozen":{"width":70,"height":30})");
  text("fixed", "plain", R"("characters":"abcd","autoResize":"none","width":1,"height":1)");
  text("inRow", "row", R"("characters":"abcd","autoResize":"width","width":1,"height":1)");

  // "wide" becomes 4 * 5.2 = 20.8 by 20. "tall" fits five characters into 26, so ten need two
  // lines, 40 high. "close" is off by only 0.05 on both axes, which is within the tolerance, and
  // "frozen" takes its stored size. "fixed" does not resize, "inRow" is left to its row's solve,
  // and "plain" is no text.
  std::vector<Operation> ops = fitTextOps(tree.doc, IdSet{"wide", "tall", "close", "frozen", "fixed", "inRow", "plain"});
  EXPECT_EQ(sorted(ops), (std::vector<std::tuple<std::string, std::string, double>>{
                             {"frozen", "height", 30}, {"frozen", "width", 70}, {"tall", "height", 40},
                             {"wide", "height", 20}, {"wide", "width", 20.8}}));

  // Through the editor's loop: an edit of the text's characters fits it.
  TransactionRef tx = tree.doc.apply({Operation::set("close", "characters", Value("abcdefgh"))});
  LayoutCache cache;
  LayoutDirty dirty = layoutDirtyFromTransaction(tree.doc, *tx);
  // The text has no layout container above it, so it is tracked separately from the nodes that
  // need a solve.
  EXPECT_EQ(dirty.texts, IdSet{"close"});
  // Eight characters give 8 * 5.2 = 41.6. The height of 20.05 is still close enough to 20 to be
  // left alone.
  EXPECT_EQ(sorted(solveDirtyLayouts(tree.doc, dirty, cache)),
            (std::vector<std::tuple<std::string, std::string, double>>{{"close", "width", 41.6}}));
}

}  // namespace
}  // namespace kovra
