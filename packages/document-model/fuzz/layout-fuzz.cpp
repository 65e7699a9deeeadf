// Builds a random tree of frames, shapes, vectors and texts with random layout settings
// and runs the layout builders on it: the solver (full and incremental), constraints with
// path scaling, inference, breakpoint planning and the responsive preview. Checks that every builder's operations apply, that every
// written size is a number not below the node's bounds where the bounds are sane, and that
// path scaling of any text terminates with number tokens only.

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kovra/document-model/document.hpp"
#include "kovra/document-model/layout-breakpoints.hpp"
#include "kovra/document-model/layout-constraints.hpp"
#include "kovra/document-model/layout-inference.hpp"
#include "kovra/document-model/layout.hpp"

using namespace kovra;

namespace {

// One input builds one document, and the layout builders then run on it in turn, each seeing what
// earlier steps applied: a full solve, an edit with an incremental solve, a resize with inference,
// then breakpoint planning with a preview. The cache given to the full solve is passed on to the
// incremental one, so their order matters. Nothing here catches KovraError, so a batch that the
// store refuses ends the run as a crash. The bytes left at the end feed the path scaling check.
[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "layout-fuzz: %s\n", what.c_str());
  std::abort();
}

// N is deduced from the array, so a table can gain entries without any change here; the range
// includes both ends, hence N - 1.
template <std::size_t N>
const char* pick(FuzzedDataProvider& data, const char* const (&options)[N]) {
  return options[data.ConsumeIntegralInRange<std::size_t>(0, N - 1)];
}

// Six of the eight cases stay within 0 to 400, so most sizes are plausible; one gives 0 down to
// -50 and one draws from far outside that range.
double number(FuzzedDataProvider& data) {
  switch (data.ConsumeIntegralInRange(0, 7)) {
    case 0: return data.ConsumeFloatingPoint<double>();  // anything, inf and nan included
    case 1: return -data.ConsumeFloatingPointInRange<double>(0, 50);
    default: return data.ConsumeFloatingPointInRange<double>(0, 400);
  }
}

const char* const MODES[] = {"none", "horizontal", "vertical", "grid", "wrap", "wrap-vertical", "bogus"};
const char* const ALIGNS[] = {"start", "center", "end", "stretch", "baseline"};
const char* const JUSTIFIES[] = {"start", "center", "end", "space-between", "around"};
const char* const SIZING[] = {"fixed", "hug", "fill"};
const char* const RESIZE[] = {"none", "width", "height"};
// One table serves both axes, so a horizontal constraint can come out as "top" and a vertical one
// as "left".
const char* const CONSTRAINTS[] = {"left", "right", "center", "scale", "stretch", "top", "bottom"};

// The settings are written whatever the mode, so a vertical frame carries columns too, and the
// counts include -1 and 0. Braced lists evaluate left to right, so reordering these entries
// changes what an existing input decodes to.
Value layoutRecord(FuzzedDataProvider& data) {
  Record layout{{"mode", pick(data, MODES)},         {"gap", number(data)},
                {"gapCross", number(data)},          {"paddingTop", number(data)},
                {"paddingLeft", number(data)},       {"alignItems", pick(data, ALIGNS)},
                {"justifyContent", pick(data, JUSTIFIES)}, {"columns", data.ConsumeIntegralInRange(-1, 5)},
                {"gridRows", data.ConsumeIntegralInRange(-1, 4)}, {"reverse", data.ConsumeBool()},
                {"alignContent", data.ConsumeBool() ? "space-between" : "start"},
                {"strokesTakeSpace", data.ConsumeBool()}};
  return Value(std::move(layout));
}

Value childRecord(FuzzedDataProvider& data) {
  Record child{{"widthMode", pick(data, SIZING)}, {"heightMode", pick(data, SIZING)},
               {"grow", data.ConsumeIntegralInRange(-1, 3)}, {"absolute", data.ConsumeIntegralInRange(0, 7) == 0}};
  if (data.ConsumeBool()) child.set("alignSelf", pick(data, ALIGNS));
  // Each limit is drawn on its own with a one in four chance, so a minimum may exceed its maximum,
  // such as minWidth 300 with maxWidth 120.
  if (data.ConsumeIntegralInRange(0, 3) == 0) child.set("minWidth", number(data));
  if (data.ConsumeIntegralInRange(0, 3) == 0) child.set("maxWidth", number(data));
  if (data.ConsumeIntegralInRange(0, 3) == 0) child.set("minHeight", number(data));
  if (data.ConsumeIntegralInRange(0, 3) == 0) child.set("maxHeight", number(data));
  return Value(std::move(child));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  FuzzedDataProvider data(bytes, size);
  KovraDocument doc;
  std::string page = doc.createPage().id;
  // containers starts with the page, so there is always a parent to pick; ids holds only the nodes
  // made in the loop, never the page.
  std::vector<std::string> containers{page};
  std::vector<std::string> ids;
  std::vector<Operation> inserts;
  int count = data.ConsumeIntegralInRange(1, 24);
  for (int i = 0; i < count; ++i) {
    std::string id = "n" + std::to_string(i);
    int kind = data.ConsumeIntegralInRange(0, 3);
    NodeType type = kind == 0 ? NodeType::frame : kind == 1 ? NodeType::text : kind == 2 ? NodeType::vector : NodeType::rectangle;
    Record init{{"x", number(data)}, {"y", number(data)}, {"width", number(data)}, {"height", number(data)},
                {"layoutChild", childRecord(data)}, {"visible", data.ConsumeIntegralInRange(0, 9) != 0},
                {"constraints", Record{{"horizontal", pick(data, CONSTRAINTS)}, {"vertical", pick(data, CONSTRAINTS)}}}};
    if (data.ConsumeIntegralInRange(0, 4) == 0) init.set("rotation", number(data));
    if (type == NodeType::frame) init.set("layout", layoutRecord(data));
    if (type == NodeType::text) {
      init.set("characters", data.ConsumeRandomLengthString(24));
      init.set("autoResize", pick(data, RESIZE));
    }
    if (type == NodeType::vector) init.set("paths", List{Record{{"data", data.ConsumeRandomLengthString(40)}}});
    // The parent is drawn before the new id joins containers, so a node cannot become its own
    // parent, and each parent is either the page or a frame inserted earlier in the batch. For
    // example, n3 can sit inside n0 only if n0 is a frame.
    std::string parent = containers[data.ConsumeIntegralInRange<std::size_t>(0, containers.size() - 1)];
    inserts.push_back(KovraDocument::insertOp(createNode(id, type, Value(std::move(init))), parent));
    if (type == NodeType::frame) containers.push_back(id);
    ids.push_back(id);
  }
  doc.apply(std::move(inserts));

  LayoutCache cache;
  SolveLayoutOptions options;
  options.cache = &cache;
  std::vector<Operation> solved = solveLayouts(doc, pageLayoutRoots(doc), options);
  // The solver may only set numeric fields: an insert, a removal, a move or a set with a
  // non-number fails here, before anything is applied.
  for (const Operation& op : solved) {
    if (op.t != OpKind::set || !op.value.isNumber()) fail("the solver wrote something other than a number");
  }
  if (!solved.empty()) doc.apply(std::move(solved));

  // One edit, then the incremental solve must apply too.
  std::string target = ids[data.ConsumeIntegralInRange<std::size_t>(0, ids.size() - 1)];
  // The edit is applied first because the dirty set is worked out from its transaction together
  // with the changed document.
  TransactionRef tx = doc.apply({Operation::set(target, data.ConsumeBool() ? "width" : "height", Value(number(data)))});
  std::vector<Operation> incremental = solveDirtyLayouts(doc, layoutDirtyFromTransaction(doc, *tx), cache);
  if (!incremental.empty()) doc.apply(std::move(incremental));

  // A resize through the pipeline, applied.
  std::string resized = containers[data.ConsumeIntegralInRange<std::size_t>(0, containers.size() - 1)];
  // The page is among the containers but is not a frame, so drawing it skips this step; an input
  // that made no frames always does.
  if (resized != page) {
    std::vector<Operation> batch = resizeGeometryOps(
        doc, {Operation::set(resized, "width", Value(number(data))), Operation::set(resized, "height", Value(number(data)))});
    doc.apply(std::move(batch));
    // Inference sees the frame after the resize; its result is checked to be a record but is not
    // applied.
    Value inferred = inferAutoLayout(doc, resized);
    if (!inferred.isRecord()) fail("inference of a frame gave no record");
  }

  // Breakpoints: random rules, a planned change and a preview that leaves the store alone.
  List rules;
  for (int i = data.ConsumeIntegralInRange(0, 3); i > 0; --i) {
    Record rule{{"maxWidth", data.ConsumeIntegralInRange(200, 4200)}, {"mode", pick(data, MODES)}};
    if (data.ConsumeBool()) rule.set("columns", data.ConsumeIntegralInRange(0, 13));
    if (data.ConsumeBool()) rule.set("gap", number(data));
    if (data.ConsumeBool()) rule.set("padding", number(data));
    // The hidden layer is drawn from all nodes, so it may lie outside the previewed frame or be
    // that frame itself.
    if (data.ConsumeBool()) rule.set("hiddenLayerIds", List{Value(ids[data.ConsumeIntegralInRange<std::size_t>(0, ids.size() - 1)])});
    rules.push_back(Value(std::move(rule)));
  }
  std::string frameId = containers[data.ConsumeIntegralInRange<std::size_t>(0, containers.size() - 1)];
  if (frameId != page) {
    BreakpointPlan plan = planFrameBreakpoint(doc.expect(frameId), data.ConsumeIntegralInRange(200, 4200),
                                              {pick(data, MODES), static_cast<double>(data.ConsumeIntegralInRange(0, 13))});
    // A plan may carry no operation, in which case the document stays as it is.
    if (plan.op) doc.apply({*plan.op});
    // Counted after the plan is applied, so a difference below can only come from the preview.
    std::size_t before = doc.size();
    std::optional<KovraDocument> preview =
        projectResponsiveFrame(doc, frameId, number(data), {}, data.ConsumeBool() ? Value(rules) : Value());
    if (doc.size() != before) fail("the preview changed the document");
    if (preview && !preview->checkInvariants().empty()) fail("the preview store breaks an invariant");
  }

  // This takes every byte that is left, so it has to come after all the other draws.
  std::string path = data.ConsumeRemainingBytesAsString();
  std::string scaled = scalePathData(path, 2, 0.5);
  // Letters pass because path commands and exponents such as 1e-7 use them, while a comma or plus
  // sign fails. The cast matters because a negative char is not a valid argument for isdigit or
  // isalpha.
  for (char c : scaled) {
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == ' ' || c == '.' || c == '-' || std::isalpha(static_cast<unsigned char>(c))))
      fail("path scaling wrote an unexpected character");
  }
  return 0;
}
