// Auto-layout benchmarks, and the trees and results the Yoga cross-check compares.
//
//   layout-bench                 full solves of nested pages (1k, 10k, 100k nodes) and
//                                solves after one leaf changes size, on the same pages
//   layout-bench --export        prints the cross-check cases as JSON: every case's input
//                                nodes and our solved box of each node
//
// bench/yoga/compare.mjs runs both and sets them beside Yoga's figures in one run.
//
// The page: a balanced tree of fan-out 10 whose levels alternate between hugging columns
// and rows that fill their parent's width; each container's children share the row by
// fill, and leaves are fixed rectangles of a few sizes with one leaf per container that fills the width.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../tests/layout-test-tree.hpp"
#include "kovra/document-model/json.hpp"
#include "kovra/document-model/layout.hpp"

namespace kovra {
namespace {

// Generates documents, runs the layout solver on them and reports either timings or a JSON dump of
// inputs and results. main picks the mode from the command line, and both modes build their large
// pages with nestedPage, so timed and exported pages have the same shape. The solver hands back
// operations instead of leaving its result in the document, so each path here solves, applies what
// came back, and only then reads boxes or solves again. The incremental benchmark also carries one
// cache from solve to solve, which has to stay paired with the same document.
constexpr int FAN_OUT = 10;
constexpr double PAGE_WIDTH = 1200;

// root and leaf are ids into doc, so they mean something only together with this document. nodes
// counts the frames and rectangles under the page, not the page itself.
struct NestedPage {
  KovraDocument doc;
  std::string root;
  std::string leaf;  // a leaf deep in the middle of the tree
  std::size_t nodes = 0;
};

// Even levels become columns and odd levels rows, so the root at level 0 is a column of rows. The
// children of a container therefore always lie along the other axis from their own children.
Value containerFields(int level, bool isRoot) {
  bool row = level % 2 == 1;
  Record layout{{"mode", row ? "horizontal" : "vertical"},
                {"gap", row ? 8 : 4},
                {"paddingTop", 4},
                {"paddingRight", 4},
                {"paddingBottom", 4},
                {"paddingLeft", 4},
                {"alignItems", "start"}};
  // Only the root has a fixed width. Everything below takes its width from the parent, which is
  // why changing that single field is enough to disturb the whole page.
  Record child{{"widthMode", isRoot ? "fixed" : "fill"}, {"heightMode", "hug"}};
  // The 10s are only starting sizes: fill replaces the width and hug the height on the first
  // solve. The root's width is the one size here that the solve has to keep.
  return Record{{"width", isRoot ? PAGE_WIDTH : 10.0}, {"height", 10}, {"layout", Value(layout)}, {"layoutChild", Value(child)}};
}

// The first leaf of each container fills the width: a share of a row, or the column's width.
Value leafFields(int index) {
  // Widths repeat every three leaves and heights every four, so neighbours differ. Index 5 gives
  // width 20 + 2 * 5 = 30 and height 10 + 1 * 2 = 12.
  Record fields{{"width", 20 + (index % 3) * 5}, {"height", 10 + (index % 4) * 2}};
  if (index == 0) fields.set("layoutChild", Record{{"widthMode", "fill"}});
  return fields;
}

// depth 3 → 1,111 nodes, 4 → 11,111, 5 → 111,111 (pages not counted).
NestedPage nestedPage(int depth) {
  NestedPage page;
  std::string pageId = page.doc.createPage().id;
  std::vector<Operation> ops;
  int counter = 0;
  // Recursive lambda that receives itself as self, because a lambda cannot name itself while it is
  // being defined. It numbers nodes depth first, so the root is n0, and queues each frame before
  // its children, so every parent is already inserted when a child refers to it.
  auto build = [&](auto& self, const std::string& parent, int level, int index) -> std::string {
    std::string id = "n" + std::to_string(counter++);
    if (level == depth) {
      ops.push_back(KovraDocument::insertOp(createNode(id, NodeType::rectangle, leafFields(index)), parent));
      return id;
    }
    ops.push_back(KovraDocument::insertOp(createNode(id, NodeType::frame, containerFields(level, level == 0)), parent));
    for (int i = 0; i < FAN_OUT; ++i) {
      std::string child = self(self, id, level + 1, i);
      // Keeps the first sixth child of a lowest container reached once more than half the nodes
      // exist; the empty() test stops later matches from replacing it. At depth 3 half of 1,111 is
      // 555: the last candidate before that brings the counter to 552 and is passed over, the next
      // brings it to 564, so the leaf is n563. A depth of 0 has no such container and leaves the
      // id empty.
      if (level == depth - 1 && i == FAN_OUT / 2 && page.leaf.empty() && static_cast<std::size_t>(counter) > page.nodes / 2) page.leaf = child;
    }
    return id;
  };
  // The total has to be stored before build runs, since the lambda compares its counter with
  // page.nodes while choosing the leaf. With the field still 0, the very first candidate would be
  // taken.
  std::size_t expected = 0;
  for (int l = 0, n = 1; l <= depth; ++l, n *= FAN_OUT) expected += static_cast<std::size_t>(n);
  page.nodes = expected;
  page.root = build(build, pageId, 0, 0);
  // All inserts go in as one batch, and the page is returned unsolved: sizes are still the
  // starting ones until a caller solves and applies.
  page.doc.apply(std::move(ops));
  return page;
}

// The page's width changes, which resizes every container and every stretched leaf, and
// the whole page is solved again without a cache. Only the solve is timed (manual time:
// pausing the timer around the store's batches cost microseconds per iteration, as much
// as the incremental solve itself). Yoga's side does the same: width toggled,
// calculateLayout on the root.
void fullSolve(benchmark::State& state) {
  NestedPage page = nestedPage(static_cast<int>(state.range(0)));
  // Settles the page before the loop, so the first timed solve answers a width change like all
  // later ones instead of laying out raw starting sizes.
  page.doc.apply(solveLayout(page.doc, page.root));
  double width = PAGE_WIDTH;
  for (auto _ : state) {
    // Alternates 1200 and 1201, so every iteration really changes the stored width. The exact
    // comparison of doubles holds because width is only ever assigned these two values.
    width = width == PAGE_WIDTH ? PAGE_WIDTH + 1 : PAGE_WIDTH;
    page.doc.apply({Operation::set(page.root, "width", Value(width))});
    auto start = std::chrono::steady_clock::now();
    std::vector<Operation> ops = solveLayout(page.doc, page.root);
    // The clock is read before the operations are applied below. The benchmark is registered with
    // manual time, so this call is what supplies the iteration's duration.
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    // Writing the result back makes the next iteration start from a solved page; otherwise stale
    // boxes would pile up as extra differences in the following solve.
    if (!ops.empty()) page.doc.apply(std::move(ops));
  }
  // Counts every node of the page once per iteration, so the items rate reads as nodes solved per
  // second.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * page.nodes));
  state.counters["nodes"] = static_cast<double>(page.nodes);
}

// The editor's loop after a leaf changes height: dirty set from the transaction, then an
// incremental solve with the kept cache. Applying batches to the store is not timed.
void leafResize(benchmark::State& state) {
  NestedPage page = nestedPage(static_cast<int>(state.range(0)));
  // Lives outside the loop because the incremental solve depends on what earlier solves left in
  // it. options only points at it, and the first full solve below fills it.
  LayoutCache cache;
  SolveLayoutOptions options;
  options.cache = &cache;
  page.doc.apply(solveLayout(page.doc, page.root, options));
  double height = 10;
  std::size_t written = 0;
  for (auto _ : state) {
    // The two heights lie on either side of the tallest sibling, 16, so the parent changes size in
    // both directions. In a hugging row with 4 of padding above and below, the height goes from 16
    // + 8 = 24 to 30 + 8 = 38; in a column it moves by the full 20. The leaf starts at 12, so the
    // first pass, which sets 30, is a real change too.
    height = height == 10 ? 30 : 10;
    TransactionRef tx = page.doc.apply({Operation::set(page.leaf, "height", Value(height))});
    auto start = std::chrono::steady_clock::now();
    // Finding the dirty set is part of the timed work, as an editor pays for it on each change.
    // The set comes from the transaction just applied, so the height edit must be in the document
    // first.
    std::vector<Operation> ops = solveDirtyLayouts(page.doc, layoutDirtyFromTransaction(page.doc, *tx), cache);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    // Taken before the move below empties the vector. Each pass overwrites it, so the reported ops
    // counter belongs to the last iteration and is not an average.
    written = ops.size();
    if (!ops.empty()) page.doc.apply(std::move(ops));
  }
  state.counters["nodes"] = static_cast<double>(page.nodes);
  state.counters["ops"] = static_cast<double>(written);
}

// The arguments are tree depths, not node counts. UseManualTime belongs with the SetIterationTime
// calls: without it the reported time would include the batches applied to the store.
BENCHMARK(fullSolve)->Arg(3)->Arg(4)->Arg(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(leafResize)->Arg(3)->Arg(4)->Arg(5)->UseManualTime()->Unit(benchmark::kMicrosecond);

// ---- cross-check export ----

using testing::LayoutTree;
using testing::NodeEntry;

// The first entry of nodes must be the root, because the export solves from it. name points at a
// string literal, so copying a case does not copy the text.
struct CrossCase {
  const char* name;
  std::vector<NodeEntry> nodes;
};

const char* const R50 = R"({"width":50,"height":20})";
const char* const FILL_W = R"({"width":10,"height":10,"layoutChild":{"widthMode":"fill"}})";

// Each entry reads id, parent id, type, then the fields as JSON; an empty parent marks the root.
// Cases stay small enough to check by hand: in the first, three widths of 50, two gaps of 8 and
// padding of 10 on both sides make a root 150 + 16 + 20 = 186 wide.
std::vector<CrossCase> crossCases() {
  return {
      {"row hugging padding and gaps",
       {{"root", "", "frame", R"({"layout":{"mode":"horizontal","gap":8,"paddingTop":10,"paddingRight":10,"paddingBottom":10,"paddingLeft":10},"layoutChild":{"widthMode":"hug","heightMode":"hug"}})"},
        {"a", "root", "rectangle", R50}, {"b", "root", "rectangle", R50}, {"c", "root", "rectangle", R50}}},
      {"fill by grow",
       {{"root", "", "frame", R"({"width":300,"height":50,"layout":{"mode":"horizontal","gap":6}})"},
        {"a", "root", "rectangle", R"({"width":10,"height":10,"layoutChild":{"widthMode":"fill","grow":0}})"},
        {"b", "root", "rectangle", R"({"width":10,"height":10,"layoutChild":{"widthMode":"fill","grow":2}})"},
        {"c", "root", "rectangle", R50}}},
      {"fill with min and max",
       {{"root", "", "frame", R"({"width":300,"height":50,"layout":{"mode":"horizontal"}})"},
        {"a", "root", "rectangle", R"({"width":10,"height":10,"layoutChild":{"widthMode":"fill","maxWidth":50}})"},
        {"b", "root", "rectangle", R"({"width":10,"height":10,"layoutChild":{"widthMode":"fill","minWidth":180}})"},
        {"c", "root", "rectangle", FILL_W}}},
      {"space-between",
       {{"root", "", "frame", R"({"width":200,"height":50,"layout":{"mode":"horizontal","justifyContent":"space-between","alignItems":"center"}})"},
        {"a", "root", "rectangle", R"({"width":20,"height":20})"}, {"b", "root", "rectangle", R"({"width":20,"height":30})"},
        {"c", "root", "rectangle", R"({"width":20,"height":20})"}}},
      {"justify end, align end, vertical",
       {{"root", "", "frame", R"({"width":100,"height":200,"layout":{"mode":"vertical","justifyContent":"end","alignItems":"end","gap":3,"paddingRight":7}})"},
        {"a", "root", "rectangle", R50}, {"b", "root", "rectangle", R"({"width":30,"height":40})"}}},
      {"overflowing centre",
       {{"root", "", "frame", R"({"width":100,"height":40,"layout":{"mode":"horizontal","justifyContent":"center","alignItems":"center"}})"},
        {"a", "root", "rectangle", R"({"width":80,"height":20})"}, {"b", "root", "rectangle", R"({"width":80,"height":60})"}}},
      {"reverse",
       {{"root", "", "frame", R"({"layout":{"mode":"horizontal","reverse":true,"gap":5},"layoutChild":{"widthMode":"hug","heightMode":"hug"}})"},
        {"a", "root", "rectangle", R50}, {"b", "root", "rectangle", R"({"width":30,"height":25})"}}},
      {"hidden and absolute children",
       {{"root", "", "frame", R"({"layout":{"mode":"horizontal","gap":10},"layoutChild":{"widthMode":"hug","heightMode":"hug"}})"},
        {"a", "root", "rectangle", R50}, {"h", "root", "rectangle", R"({"width":50,"height":20,"visible":false})"},
        {"abs", "root", "rectangle", R"({"x":200,"y":5,"width":40,"height":40,"layoutChild":{"absolute":true}})"},
        {"b", "root", "rectangle", R50}}},
      {"stretch and alignSelf",
       {{"root", "", "frame", R"({"width":100,"height":100,"layout":{"mode":"vertical","alignItems":"stretch","paddingLeft":5}})"},
        {"a", "root", "rectangle", R"({"width":40,"height":10})"},
        {"b", "root", "rectangle", R"({"width":40,"height":10,"layoutChild":{"alignSelf":"center"}})"},
        {"c", "root", "rectangle", R"({"width":40,"height":10,"layoutChild":{"heightMode":"fill"}})"}}},
      {"bounds on a hugging container",
       {{"root", "", "frame", R"({"layout":{"mode":"horizontal"},"layoutChild":{"widthMode":"hug","heightMode":"hug","minWidth":300,"maxHeight":15}})"},
        {"a", "root", "rectangle", R"({"width":50,"height":20,"layoutChild":{"maxWidth":30}})"}}},
      {"hugging column inside a fill child",
       {{"root", "", "frame", R"({"width":400,"height":100,"layout":{"mode":"horizontal"}})"},
        {"side", "root", "rectangle", R"({"width":100,"height":50})"},
        {"col", "root", "frame", R"({"width":10,"height":10,"layout":{"mode":"vertical","gap":5,"paddingTop":5,"paddingRight":5,"paddingBottom":5,"paddingLeft":5},"layoutChild":{"widthMode":"fill","heightMode":"hug"}})"},
        {"x", "col", "rectangle", R"({"width":20,"height":20})"},
        {"y", "col", "rectangle", R"({"width":20,"height":20,"layoutChild":{"widthMode":"fill"}})"}}},
      {"hugging row with a fill child",
       {{"root", "", "frame", R"({"layout":{"mode":"horizontal"},"layoutChild":{"widthMode":"hug","heightMode":"hug"}})"},
        {"a", "root", "rectangle", R50}, {"f", "root", "rectangle", R"({"width":30,"height":10,"layoutChild":{"widthMode":"fill"}})"}}},
      {"hugging row with a stretched divider",
       {{"root", "", "frame", R"({"layout":{"mode":"horizontal","gap":4},"layoutChild":{"widthMode":"hug","heightMode":"hug"}})"},
        {"a", "root", "rectangle", R"({"width":20,"height":30})"},
        {"d", "root", "rectangle", R"({"width":1,"height":80,"layoutChild":{"heightMode":"fill"}})"}}},
      {"texts measured by the estimate",
       {{"root", "", "frame", R"({"width":10,"layout":{"mode":"vertical","gap":4,"paddingTop":3,"paddingLeft":3},"layoutChild":{"widthMode":"hug","heightMode":"hug"}})"},
        {"a", "root", "text", R"({"characters":"Hello","autoResize":"width","style":{"fontSize":10,"lineHeight":14,"lineHeightUnit":"px"}})"},
        {"b", "root", "text", R"({"characters":"abcdefghijkl","autoResize":"height","width":40,"style":{"fontSize":10,"lineHeight":14,"lineHeightUnit":"px"}})"}}},
      {"wrap",
       {{"root", "", "frame", R"({"width":100,"layout":{"mode":"wrap","gap":10,"gapCross":5},"layoutChild":{"heightMode":"hug"}})"},
        {"a", "root", "rectangle", R"({"width":40,"height":20})"}, {"b", "root", "rectangle", R"({"width":40,"height":30})"},
        {"c", "root", "rectangle", R"({"width":40,"height":20})"}, {"d", "root", "rectangle", R"({"width":40,"height":20})"},
        {"e", "root", "rectangle", R"({"width":40,"height":20})"}}},
      {"wrap with stretch and space-between lines",
       {{"root", "", "frame", R"({"width":100,"height":120,"layout":{"mode":"wrap","gap":10,"gapCross":5,"alignItems":"stretch","alignContent":"space-between"}})"},
        {"a", "root", "rectangle", R"({"width":40,"height":20})"}, {"b", "root", "rectangle", R"({"width":40,"height":30})"},
        {"c", "root", "rectangle", R"({"width":40,"height":20})"}}},
      {"wrap with fill items",
       {{"root", "", "frame", R"({"width":100,"height":60,"layout":{"mode":"wrap","gap":10}})"},
        {"a", "root", "rectangle", R"({"width":60,"height":20})"},
        {"b", "root", "rectangle", R"({"width":10,"height":20,"layoutChild":{"widthMode":"fill","minWidth":20}})"},
        {"c", "root", "rectangle", R"({"width":70,"height":20})"}}},
      {"wrap-vertical hugging its width",
       {{"root", "", "frame", R"({"height":50,"layout":{"mode":"wrap-vertical","gapCross":10},"layoutChild":{"widthMode":"hug"}})"},
        {"a", "root", "rectangle", R"({"width":20,"height":20})"}, {"b", "root", "rectangle", R"({"width":20,"height":20})"},
        {"c", "root", "rectangle", R"({"width":20,"height":20})"}}},
  };
}

// Writes the node and then its subtree depth first, so a reader can build the tree in one pass
// with each parent already known. The exported root of a nested page still names its page as
// parent, and that page is not in the list.
void appendNode(List& out, const KovraDocument& doc, const Node& node) {
  Record record{{"id", node.id},
                {"parent", node.parent ? Value(*node.parent) : Value::null()},
                {"type", node.typeName()},
                {"x", node.number(Field::x)},
                {"y", node.number(Field::y)},
                {"width", node.number(Field::width)},
                {"height", node.number(Field::height)},
                {"visible", node.get(Field::visible).boolOr(true)},
                {"layoutChild", node.get(Field::layoutChild)}};
  // The key is present only on auto-layout containers, so its absence tells the reader that a node
  // does not lay out its children.
  if (hasAutoLayout(node)) record.set("layout", node.get(Field::layout));
  // Texts are measured from their content, so a reader needs these fields to arrive at the same
  // size; other types leave them out.
  if (node.type == NodeType::text) {
    record.set("characters", node.get(Field::characters));
    record.set("autoResize", node.get(Field::autoResize));
    record.set("style", node.get(Field::style));
  }
  out.push_back(Value(std::move(record)));
  for (const Node* child : doc.children(node.id)) appendNode(out, doc, *child);
}

// Changes doc: on return it holds the solved layout.
Value exportCase(const std::string& name, KovraDocument& doc, const std::string& root) {
  List nodes;
  // Must come before the solve is applied. Taken later, the list would hold our solved boxes as
  // inputs and the comparison would no longer start from the same sizes.
  appendNode(nodes, doc, doc.expect(root));
  std::vector<Operation> ops = solveLayout(doc, root);
  if (!ops.empty()) doc.apply(std::move(ops));
  Record ours;
  doc.walk(root, [&](const Node& node, int) {
    // A box is stored by position as x, y, width, height under the node's id, so the order is part
    // of the format the reader relies on.
    ours.set(node.id, List{node.number(Field::x), node.number(Field::y), node.number(Field::width),
                           node.number(Field::height)});
    return true;
  });
  return Record{{"name", name}, {"root", root}, {"nodes", Value(std::move(nodes))}, {"ours", Value(std::move(ours))}};
}

int printExport() {
  List cases;
  for (const CrossCase& c : crossCases()) {
    // Every case gets a document of its own, which lets ids such as root and a recur from case to
    // case.
    LayoutTree tree(c.nodes);
    cases.push_back(exportCase(c.name, tree.doc, c.nodes.front().id));
  }
  // The benchmark pages: the small one is compared box by box, the 10k one is timed.
  for (int depth : {3, 4}) {
    NestedPage page = nestedPage(depth);
    Value exported = exportCase("nested page of " + std::to_string(page.nodes) + " nodes", page.doc, page.root);
    // Names the leaf so the other side can resize the same node as leafResize does.
    exported = withMember(exported, "leaf", page.leaf);
    // False for depth 3 and true for depth 4. The handwritten cases have neither this member nor
    // leaf.
    cases.push_back(withMember(exported, "bench", depth == 4));
  }
  // The page width travels with the cases, so the other side can toggle from the same value.
  std::string text = toJson(Value(Record{{"pageWidth", PAGE_WIDTH}, {"cases", Value(std::move(cases))}}));
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  return 0;
}

}  // namespace
}  // namespace kovra

int main(int argc, char** argv) {
  // Matches only when the flag is the sole argument; anything else goes on to the benchmark
  // runner.
  if (argc == 2 && std::strcmp(argv[1], "--export") == 0) return kovra::printExport();
#ifdef BENCHMARK_LITE_CONCAT
  // The macro tells which benchmark header was included: one that defines it is started through
  // its own runAll, while otherwise the usual Google Benchmark start-up sequence runs.
  return ::benchmark::internal::runAll(argc, argv);
#else
  ::benchmark::Initialize(&argc, argv);
  ::benchmark::RunSpecifiedBenchmarks();
  ::benchmark::Shutdown();
  return 0;
#endif
}
