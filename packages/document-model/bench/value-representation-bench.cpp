// Why node fields are Values in a FieldTable over shared per-type defaults: the same
// 100k-node tree (bench-tree.hpp) held three ways, each behind the same small interface
// so one run measures all of them.
//
//   Table   Node from createNode + Node::set: only the stored differences per node, the
//           type's defaults one shared record (what the store keeps).
//   Record  a full kovra::Record per node: the type's whole default record (nodeToRecord
//           of a fresh node) copied and the node's fields set, as a naive store would.
//   Json    a full nlohmann::json object per node, copied from the same default record
//           read by nlohmann, then the node's fields set.
//
// Every node gets id, parent, name, x, y, width and height. Benchmarks per representation:
//   BM_<R>Build     build the 100k nodes into a vector (items: nodes)
//   BM_<R>Memory    heap bytes per node of the built vector (counter bytes_per_node), and
//                   after one read pass (bytes_per_node_after_read)
//   BM_<R>Read      sum x over every node (items: reads)
//   BM_<R>Write     set x on every node (items: writes)
//   BM_<R>Copy      copy one text node (items: copies)
//   BM_<R>CopyEdit  copy one text node and set x on the copy, which is where a
//                   copy-on-write copy pays for its storage (items: copies)
// BM_TableByNameRead/Write read and write through the field name instead of the Field code.
//
// Native only: nlohmann_json is the competitor here, not a dependency of the model.

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <malloc.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "bench-tree.hpp"
#include "kovra/document-model/json.hpp"
#include "kovra/document-model/nodes.hpp"

using namespace kovra;
using namespace kovra::bench;

namespace {

constexpr int COPY_BATCH = 1000;

struct TableStore {
  using Item = Node;

  Item make(const ShapeSpec& s) const {
    Node node = createNode(s.id, s.type);
    if (!s.parent.empty()) node.parent = s.parent;
    node.set(Field::name, Value(s.name));
    node.set(Field::x, s.x);
    node.set(Field::y, s.y);
    node.set(Field::width, s.width);
    node.set(Field::height, s.height);
    return node;
  }
  static double x(const Item& node) { return node.number(Field::x); }
  static void setX(Item& node, double x) { node.set(Field::x, x); }
};

// The same nodes, read and written by name as operations and files name fields.
struct TableByNameStore : TableStore {
  static double x(const Item& node) { return node.get("x").asNumber(); }
  static void setX(Item& node, double x) { node.set("x", x); }
};

struct RecordStore {
  using Item = Record;
  std::array<Record, NODE_TYPE_COUNT> templates;

  RecordStore() {
    for (std::size_t t = 0; t < NODE_TYPE_COUNT; ++t) {
      templates[t] = nodeToRecord(createNode("", static_cast<NodeType>(t))).asRecord();
    }
  }
  Item make(const ShapeSpec& s) const {
    Record record = templates[static_cast<std::size_t>(s.type)];
    record.set("id", Value(s.id));
    record.set("parent", s.parent.empty() ? Value(nullptr) : Value(s.parent));
    record.set("name", Value(s.name));
    record.set("x", s.x);
    record.set("y", s.y);
    record.set("width", s.width);
    record.set("height", s.height);
    return record;
  }
  static double x(const Item& record) { return record.get("x").asNumber(); }
  static void setX(Item& record, double x) { record.set("x", x); }
};

struct JsonStore {
  using Item = nlohmann::json;
  std::array<nlohmann::json, NODE_TYPE_COUNT> templates;

  JsonStore() {
    for (std::size_t t = 0; t < NODE_TYPE_COUNT; ++t) {
      templates[t] = nlohmann::json::parse(toJson(nodeToRecord(createNode("", static_cast<NodeType>(t)))));
    }
  }
  Item make(const ShapeSpec& s) const {
    nlohmann::json node = templates[static_cast<std::size_t>(s.type)];
    node["id"] = s.id;
    node["parent"] = s.parent.empty() ? nlohmann::json(nullptr) : nlohmann::json(s.parent);
    node["name"] = s.name;
    node["x"] = s.x;
    node["y"] = s.y;
    node["width"] = s.width;
    node["height"] = s.height;
    return node;
  }
  static double x(const Item& node) { return node["x"].get<double>(); }
  static void setX(Item& node, double x) { node["x"] = x; }
};

template <typename Store>
std::vector<typename Store::Item> buildNodes(const Store& store, const std::vector<ShapeSpec>& spec) {
  std::vector<typename Store::Item> nodes;
  nodes.reserve(spec.size());
  for (const auto& s : spec) nodes.push_back(store.make(s));
  return nodes;
}

template <typename Store>
double sumX(const std::vector<typename Store::Item>& nodes) {
  double sum = 0;
  for (const auto& node : nodes) sum += Store::x(node);
  return sum;
}

std::int64_t nodeCount() { return static_cast<std::int64_t>(fullSpec().size()); }

template <typename Store>
void buildBench(benchmark::State& state) {
  const auto& spec = fullSpec();
  Store store;
  for (auto _ : state) {
    auto nodes = buildNodes(store, spec);
    benchmark::DoNotOptimize(nodes.data());
    state.PauseTiming();
    { auto drop = std::move(nodes); }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * nodeCount());
}

template <typename Store>
void memoryBench(benchmark::State& state) {
  const auto& spec = fullSpec();
  Store store;
  // Per-type defaults and templates exist once per process, not once per node: make one
  // node of every type in the tree before measuring.
  for (std::size_t i = 0; i < 5; ++i) benchmark::DoNotOptimize(store.make(spec[i]));
  double built = 0;
  double afterRead = 0;
  for (auto _ : state) {
    std::size_t before = heapInUse();
    auto nodes = buildNodes(store, spec);
    built = static_cast<double>(heapInUse() - before);
    // A read may cache (a large Record builds its key index on first lookup).
    benchmark::DoNotOptimize(sumX<Store>(nodes));
    afterRead = static_cast<double>(heapInUse() - before);
  }
  auto count = static_cast<double>(spec.size());
  state.counters["bytes_per_node"] = built / count;
  state.counters["bytes_per_node_after_read"] = afterRead / count;
  state.counters["item_bytes"] = static_cast<double>(sizeof(typename Store::Item));
}

template <typename Store>
void readBench(benchmark::State& state) {
  Store store;
  auto nodes = buildNodes(store, fullSpec());
  // Steady state: the first pass may build caches (see BM_<R>Memory).
  benchmark::DoNotOptimize(sumX<Store>(nodes));
  for (auto _ : state) benchmark::DoNotOptimize(sumX<Store>(nodes));
  state.SetItemsProcessed(state.iterations() * nodeCount());
}

template <typename Store>
void writeBench(benchmark::State& state) {
  const auto& spec = fullSpec();
  Store store;
  auto nodes = buildNodes(store, spec);
  double offset = 0;
  for (auto _ : state) {
    offset += 1;
    for (std::size_t i = 0; i < nodes.size(); ++i) Store::setX(nodes[i], spec[i].x + offset);
    benchmark::DoNotOptimize(nodes.data());
  }
  state.SetItemsProcessed(state.iterations() * nodeCount());
}

// Copies of the tree's last node (a text node, the type with the most fields here),
// COPY_BATCH per iteration; freeing them is not timed.
template <typename Store, bool EDIT>
void copyBench(benchmark::State& state) {
  Store store;
  auto nodes = buildNodes(store, fullSpec());
  const auto& original = nodes.back();
  std::vector<typename Store::Item> copies;
  copies.reserve(COPY_BATCH);
  for (auto _ : state) {
    for (int i = 0; i < COPY_BATCH; ++i) {
      copies.push_back(original);
      if constexpr (EDIT) Store::setX(copies.back(), i);
    }
    benchmark::DoNotOptimize(copies.data());
    state.PauseTiming();
    copies.clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * COPY_BATCH);
}

template <typename Store>
void registerRepresentation(const std::string& name) {
  benchmark::RegisterBenchmark(("BM_" + name + "Build").c_str(), buildBench<Store>)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(("BM_" + name + "Memory").c_str(), memoryBench<Store>)
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(("BM_" + name + "Read").c_str(), readBench<Store>)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(("BM_" + name + "Write").c_str(), writeBench<Store>)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(("BM_" + name + "Copy").c_str(), copyBench<Store, false>)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark(("BM_" + name + "CopyEdit").c_str(), copyBench<Store, true>)
      ->Unit(benchmark::kMicrosecond);
}

}  // namespace

int main(int argc, char** argv) {
  // glibc serves blocks above 128 KiB with mmap, which uordblks does not count; the node
  // vectors are up to 13 MB. Keeping everything below 32 MiB (glibc's upper limit for
  // this setting) on the heap makes bytes_per_node include them.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);

  // The by-name runs follow the Table runs: after the Json runs have allocated and freed
  // 750 MB, a fresh Table lands scattered over the heap and reads at under half the rate.
  registerRepresentation<TableStore>("Table");
  benchmark::RegisterBenchmark("BM_TableByNameRead", readBench<TableByNameStore>)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_TableByNameWrite", writeBench<TableByNameStore>)->Unit(benchmark::kMillisecond);
  registerRepresentation<RecordStore>("Record");
  registerRepresentation<JsonStore>("Json");

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
