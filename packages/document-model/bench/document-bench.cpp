// Document store benchmarks, each beside a baseline measured in the same run: a bare
// std::unordered_map<std::string, PlainNode> keyed by the same ids, doing the same
// inserts and field assignments. bench/report.mjs turns the JSON output into ratios.
//
//   BM_BaselineBuild / BM_DocumentBuild    100k nodes: 10 pages x 10 frames x 10 frames x 99 shapes
//   BM_BaselineAssign / BM_DocumentSetBatch one batch of 100k `set` operations with inverses
//   BM_DocumentMemory                      heap bytes per node of the built document
//   BM_NotifyOneSet/<nodes>                one-operation transaction with a subscriber reading the change

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "bench-tree.hpp"
#include "kovra/document-model/document.hpp"

using namespace kovra;
using namespace kovra::bench;

namespace {

struct PlainNode {
  std::string id;
  std::string type;
  std::string name;
  std::string parent;
  std::vector<std::string> children;
  double x = 0, y = 0, width = 100, height = 100;
};

using BareMap = std::unordered_map<std::string, PlainNode>;

void buildBareMap(BareMap& map, const std::vector<ShapeSpec>& spec) {
  for (const auto& s : spec) {
    PlainNode node;
    node.id = s.id;
    node.type = std::string(nodeTypeName(s.type));
    node.name = s.name;
    node.parent = s.parent;
    node.x = s.x;
    node.y = s.y;
    node.width = s.width;
    node.height = s.height;
    map.emplace(s.id, std::move(node));
    if (!s.parent.empty()) map[s.parent].children.push_back(s.id);
  }
}

// One insert batch per page, nodes built the way the editor builds them.
void buildDocument(KovraDocument& doc, const std::vector<ShapeSpec>& spec) {
  std::vector<Operation> batch;
  for (std::size_t i = 0; i <= spec.size(); ++i) {
    if (i == spec.size() || (spec[i].type == NodeType::page && !batch.empty())) {
      doc.apply(std::move(batch), "Build");
      batch = {};
      if (i == spec.size()) break;
    }
    if (batch.empty()) batch.reserve(1 + FRAMES * (1 + SUBFRAMES * (1 + SHAPES)));
    batch.push_back(insertOpFor(spec[i]));
  }
}

void BM_BaselineBuild(benchmark::State& state) {
  const auto& spec = fullSpec();
  for (auto _ : state) {
    BareMap map;
    buildBareMap(map, spec);
    benchmark::DoNotOptimize(map);
    state.PauseTiming();
    { BareMap drop = std::move(map); }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(spec.size()));
}
BENCHMARK(BM_BaselineBuild)->Unit(benchmark::kMillisecond);

void BM_DocumentBuild(benchmark::State& state) {
  const auto& spec = fullSpec();
  for (auto _ : state) {
    auto doc = std::make_unique<KovraDocument>();
    buildDocument(*doc, spec);
    benchmark::DoNotOptimize(doc);
    state.PauseTiming();
    doc.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(spec.size()));
}
BENCHMARK(BM_DocumentBuild)->Unit(benchmark::kMillisecond);

void BM_BaselineAssign(benchmark::State& state) {
  const auto& spec = fullSpec();
  BareMap map;
  buildBareMap(map, spec);
  double offset = 0;
  for (auto _ : state) {
    offset += 1;
    for (const auto& s : spec) map.find(s.id)->second.x = s.x + offset;
    benchmark::DoNotOptimize(map);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(spec.size()));
}
BENCHMARK(BM_BaselineAssign)->Unit(benchmark::kMillisecond);

void BM_DocumentSetBatch(benchmark::State& state) {
  const auto& spec = fullSpec();
  KovraDocument doc;
  buildDocument(doc, spec);
  double offset = 0;
  for (auto _ : state) {
    // The batch is the caller's: building it is not part of applying it.
    state.PauseTiming();
    offset += 1;
    std::vector<Operation> ops;
    ops.reserve(spec.size());
    for (const auto& s : spec) ops.push_back(Operation::set(s.id, "x", s.x + offset));
    state.ResumeTiming();
    TransactionRef tx = doc.apply(std::move(ops), "Move all");
    benchmark::DoNotOptimize(tx);
    state.PauseTiming();
    tx.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(spec.size()));
}
BENCHMARK(BM_DocumentSetBatch)->Unit(benchmark::kMillisecond);

void BM_DocumentMemory(benchmark::State& state) {
#if defined(__GLIBC__)
  // glibc leaves blocks above its mmap threshold out of the in-use count: keep them on
  // the heap so that every byte is counted, whatever ran before.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
#endif
  const auto& spec = fullSpec();
  double bytesPerNode = 0;
  double baselineBytesPerNode = 0;
  for (auto _ : state) {
    std::size_t before = heapInUse();
    auto doc = std::make_unique<KovraDocument>();
    buildDocument(*doc, spec);
    bytesPerNode = static_cast<double>(heapInUse() - before) / static_cast<double>(doc->size());
    doc.reset();
    before = heapInUse();
    auto map = std::make_unique<BareMap>();
    buildBareMap(*map, spec);
    baselineBytesPerNode = static_cast<double>(heapInUse() - before) / static_cast<double>(map->size());
  }
  state.counters["bytes_per_node"] = bytesPerNode;
  state.counters["baseline_bytes_per_node"] = baselineBytesPerNode;
}
BENCHMARK(BM_DocumentMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_NotifyOneSet(benchmark::State& state) {
  auto pages = static_cast<int>(state.range(0));
  std::vector<ShapeSpec> spec = pages > 0 ? documentSpec(pages) : std::vector<ShapeSpec>();
  if (pages == 0) {
    // About a thousand nodes: one page, one frame, ten rows of 99 shapes.
    std::vector<ShapeSpec> page = documentSpec(1);
    spec.assign(page.begin(), page.begin() + 1 + 1 + SUBFRAMES * (1 + SHAPES));
  }
  KovraDocument doc;
  buildDocument(doc, spec);
  std::size_t seen = 0;
  auto unsubscribe = doc.subscribe([&](const Change& change) { seen += change.touched().size(); });
  const std::string& target = spec.back().id;
  double x = 0;
  for (auto _ : state) {
    doc.apply({Operation::set(target, "x", x += 1)});
  }
  benchmark::DoNotOptimize(seen);
  state.counters["nodes"] = static_cast<double>(doc.size());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NotifyOneSet)->Arg(0)->Arg(PAGES)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
