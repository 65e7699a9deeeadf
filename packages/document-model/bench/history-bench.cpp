// Undo and redo of one 10,000-operation step on the 100,110-node benchmark document, and
// packing and unpacking a 100,000-operation stream.
//
// References, in the same run: for undo and redo, the store applying the step's inverse
// and operations directly (what History adds is the remote guard, the selection and the
// stack upkeep); for packing, writing the same operations as one JSON text and reading it
// back (what the stream adds is the line framing, the digest, the gzip framing and the
// checks). Streams are written twice: with the portable codec, which stores blocks
// without compressing, and with kovra::export's FlateGzipCodec as the platform's gzip.

#include <benchmark/benchmark.h>

#include <memory>

#include "bench-tree.hpp"
#include "kovra/document-model/document.hpp"
#include "kovra/document-model/history.hpp"
#include "kovra/document-model/json.hpp"
#include "kovra/document-model/packed-ops.hpp"
#include "kovra/document-model/serialize.hpp"
#include "kovra/export/gzip-codec.hpp"

using namespace kovra;
using namespace kovra::bench;

namespace {

constexpr std::size_t STEP_OPS = 10'000;
constexpr std::size_t STREAM_OPS = 100'000;

std::unique_ptr<KovraDocument> benchDocument() {
  auto doc = std::make_unique<KovraDocument>();
  std::vector<Operation> inserts;
  for (const auto& s : fullSpec()) inserts.push_back(insertOpFor(s));
  doc->apply(std::move(inserts), "Build");
  return doc;
}

std::vector<Operation> stepOps() {
  std::vector<Operation> ops;
  const auto& shapes = fullSpec();
  for (std::size_t i = 0; ops.size() < STEP_OPS; i += shapes.size() / STEP_OPS)
    ops.push_back(Operation::set(shapes[i].id, "x", shapes[i].x + 7));
  return ops;
}

// Times undo (or redo) of the step; the other direction runs untimed to restore it.
void undoRedo(benchmark::State& state, bool timeUndo) {
  auto doc = benchDocument();
  Selection selection;
  History history(*doc, [&] { return selection; }, [&](const Selection& s) { selection = s; });
  history.commit(stepOps(), "Move");
  for (auto _ : state) {
    if (!timeUndo) state.PauseTiming();
    history.undo();
    if (timeUndo) state.PauseTiming();
    else state.ResumeTiming();
    history.redo();
    if (timeUndo) state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t(STEP_OPS));
}

void BM_HistoryUndo(benchmark::State& state) { undoRedo(state, true); }
BENCHMARK(BM_HistoryUndo)->Unit(benchmark::kMillisecond);

void BM_HistoryRedo(benchmark::State& state) { undoRedo(state, false); }
BENCHMARK(BM_HistoryRedo)->Unit(benchmark::kMillisecond);

void BM_StoreApplyInverse(benchmark::State& state) {
  auto doc = benchDocument();
  TransactionRef step = doc->apply(stepOps(), "Move");
  for (auto _ : state) {
    benchmark::DoNotOptimize(doc->apply(step->inverse, "Undo Move", "system"));
    state.PauseTiming();
    doc->apply(step->ops, "Move", "system");
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t(STEP_OPS));
}
BENCHMARK(BM_StoreApplyInverse)->Unit(benchmark::kMillisecond);

const std::vector<Operation>& streamOps() {
  static const std::vector<Operation> ops = [] {
    auto doc = benchDocument();
    std::vector<Operation> all = documentOps(*doc);
    all.resize(STREAM_OPS);
    return all;
  }();
  return ops;
}

const GzipCodec* codecFor(const benchmark::State& state) {
  static const FlateGzipCodec deflate;
  return state.range(0) ? &deflate : nullptr;
}

// Arg 0: stored blocks; arg 1: the Deflate codec.
void BM_PackOps(benchmark::State& state) {
  const auto& ops = streamOps();
  PackOptions options;
  options.gzip = codecFor(state);
  PackedOps packed;
  for (auto _ : state) {
    packed = packOps(ops, options);
    benchmark::DoNotOptimize(packed);
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t(ops.size()));
  state.counters["MB"] = double(packed.expandedBytes) / 1e6;
  state.counters["compressedMB"] = double(packed.compressedBytes) / 1e6;
}
BENCHMARK(BM_PackOps)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_UnpackOps(benchmark::State& state) {
  PackOptions packing;
  packing.gzip = codecFor(state);
  PackedOps packed = packOps(streamOps(), packing);
  UnpackOptions options;
  options.gzip = codecFor(state);
  for (auto _ : state) benchmark::DoNotOptimize(unpackOps(packed, options));
  state.SetItemsProcessed(state.iterations() * std::int64_t(STREAM_OPS));
}
BENCHMARK(BM_UnpackOps)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same records the stream holds (inserts with compact nodes), as one JSON list.
std::string plainText(const std::vector<Operation>& ops) {
  List list;
  list.reserve(ops.size());
  for (const auto& op : ops) {
    list.push_back(Record{{"t", "insert"},
                          {"node", compactNode(*op.node)},
                          {"parent", op.parent ? Value(*op.parent) : Value(nullptr)},
                          {"index", op.index}});
  }
  return toJson(Value(std::move(list)));
}

void BM_PlainJsonWrite(benchmark::State& state) {
  const auto& ops = streamOps();
  for (auto _ : state) benchmark::DoNotOptimize(plainText(ops));
  state.SetItemsProcessed(state.iterations() * std::int64_t(ops.size()));
}
BENCHMARK(BM_PlainJsonWrite)->Unit(benchmark::kMillisecond);

void BM_PlainJsonRead(benchmark::State& state) {
  std::string text = plainText(streamOps());
  for (auto _ : state) {
    Value list = parseJson(text);
    std::vector<Operation> ops;
    ops.reserve(list.size());
    for (const Value& record : list.asList()) {
      const Value& node = record["node"];
      std::optional<std::string> parent;
      if (record["parent"].isString()) parent = std::string(record["parent"].asString());
      ops.push_back(Operation::insert(expandCompactNode(node["id"].asString(), node), std::move(parent),
                                      static_cast<std::int64_t>(record["index"].asNumber())));
    }
    benchmark::DoNotOptimize(ops);
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t(STREAM_OPS));
}
BENCHMARK(BM_PlainJsonRead)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
