// Scene graph benchmarks: the cost of following one moved node (the store's notification,
// revalidation, culling a 1920×1080 screen and taking the damage) on pages of 1,000 and
// 100,000 nodes, which should not depend on the page size, and the first full build of a
// 10,000-node page.
//
// Measured (AMD EPYC, 15 cores shared with other work, load 15-21, pinned to one; GCC 12.2
// -O3; CPU time, medians of 5, several runs): moving one node 19-28 us on 1,000 nodes and
// 21-31 us on 100,000 (1.0-1.17x); first full build of 10,000 nodes 46-63 ms.
#include <benchmark/benchmark.h>

#include "kovra/canvas/scene.hpp"

#include <cmath>
#include <memory>

namespace kovra {
namespace {

/// A page of rectangles on a square grid (40 × 40 every 60 units), half of them inside frames
/// of ten, so the screen rectangle sees the same few hundred nodes whatever the page size.
struct Page {
  KovraDocument doc;
  std::string pageId;
  std::string moved;

  explicit Page(int count) {
    pageId = doc.createPage().id;
    std::vector<Operation> ops;
    int side = static_cast<int>(std::ceil(std::sqrt(count)));
    std::string frame;
    for (int i = 0; i < count; ++i) {
      double x = (i % side) * 60.0, y = (i / side) * 60.0;
      if (i % 20 == 10) {
        Record init{{"x", x}, {"y", y}, {"width", 600}, {"height", 40}};
        Node node = doc.make(NodeType::frame, Value(std::move(init)));
        frame = node.id;
        ops.push_back(Operation::insert(std::move(node), pageId));
        continue;
      }
      bool inFrame = i % 20 > 10;
      Record init{{"x", inFrame ? (i % 20 - 10) * 60.0 : x}, {"y", inFrame ? 0.0 : y}, {"width", 40}, {"height", 40}};
      Node node = doc.make(NodeType::rectangle, Value(std::move(init)));
      if (i == 5) moved = node.id;
      ops.push_back(Operation::insert(std::move(node), inFrame ? frame : pageId));
    }
    doc.apply(std::move(ops), "Build");
  }
};

void moveOneNode(benchmark::State& state) {
  Page page(static_cast<int>(state.range(0)));
  SceneGraph scene(page.doc);
  const Rectangle screen{0, 0, 1920, 1080};
  scene.getVisibleDrawList(screen);
  scene.takeDamage();
  double x = 300;
  for (auto _ : state) {
    x = x == 300 ? 310 : 300;
    page.doc.apply({Operation::set(page.moved, "x", x)}, "Move");
    DrawItems items = scene.getVisibleDrawList(screen);
    Damage damage = scene.takeDamage();
    benchmark::DoNotOptimize(items.data());
    benchmark::DoNotOptimize(damage.rects.data());
  }
  state.counters["nodes"] = static_cast<double>(scene.nodeCount());
}
BENCHMARK(moveOneNode)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void firstFullBuild(benchmark::State& state) {
  Page page(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto scene = std::make_unique<SceneGraph>(page.doc);
    benchmark::DoNotOptimize(scene->getDrawList().data());
    benchmark::DoNotOptimize(scene->getVisibleDrawList({0, 0, 1920, 1080}).data());
    state.PauseTiming();  // freeing the caches is not part of building them
    scene.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(firstFullBuild)->Arg(10000)->Unit(benchmark::kMillisecond);

/// The caches alone, without the draw list.
void geometryOnly(benchmark::State& state) {
  Page page(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto scene = std::make_unique<SceneGraph>(page.doc);
    benchmark::DoNotOptimize(scene->nodeCount());
    state.PauseTiming();
    scene.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(geometryOnly)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kovra

BENCHMARK_MAIN();
