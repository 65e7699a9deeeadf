// Hit testing and snapping benchmarks on pages of 1,000 and 100,000 rectangles: a point hit
// test and a move snap over the scene's spatial index, beside the same hit test walking the
// whole draw list (what it would cost without the index). The indexed forms should not
// depend on the page size, only on the nodes near the point or on screen.
//
// Measured (g++ 12 -O2 Release, one run pinned with taskset to one core of a shared 15-core
// machine under load; CPU time):
//   hitTestIndexed         1,000: 1.5 µs    100,000: 1.5-1.7 µs
//   hitTestWholeDrawList   1,000: 22-27 µs  100,000: 13-14 ms
//   snapMove               1,000: 0.3 ms (1,100 candidates)
//                          10,000: 3.4 ms, 100,000: 5.9 ms (3,397 candidates each)
// Per snap candidate almost all the time is the scene's id lookups (queryRect's ids, then
// their draw positions), which grow with the page's hash tables rather than with the work.
#include <benchmark/benchmark.h>

#include "kovra/canvas/hit-test.hpp"
#include "kovra/canvas/snapping.hpp"

#include <cmath>

namespace kovra {
namespace {

/// Rectangles of 20 × 20 every 30 units on a square grid, in frames of one row of ten each.
struct Page {
  KovraDocument doc;
  std::string pageId;

  explicit Page(int count) {
    pageId = doc.createPage().id;
    std::vector<Operation> ops;
    int side = static_cast<int>(std::ceil(std::sqrt(count)) / 10) * 10 + 10;
    std::string frame;
    for (int i = 0; i < count; ++i) {
      double x = (i % side) * 30.0, y = (i / side) * 30.0;
      if (i % 10 == 0) {
        Node node = doc.make(NodeType::frame, Value(Record{{"x", x}, {"y", y}, {"width", 300}, {"height", 20}}));
        frame = node.id;
        ops.push_back(Operation::insert(std::move(node), pageId));
      }
      Record init{{"x", (i % 10) * 30.0}, {"y", 0}, {"width", 20}, {"height", 20}};
      ops.push_back(Operation::insert(doc.make(NodeType::rectangle, Value(std::move(init))), frame));
    }
    doc.apply(std::move(ops), "Build");
  }
};

// A point on the fifth rectangle of the second row: the same spot on every page size.
constexpr double PROBE_X = 4 * 30 + 5, PROBE_Y = 30 + 5;

void hitTestIndexed(benchmark::State& state) {
  Page page(static_cast<int>(state.range(0)));
  SceneGraph scene(page.doc);
  HitTestOptions options;
  options.deep = true;
  if (hitTest(page.doc, scene, PROBE_X, PROBE_Y, options) == nullptr) state.SkipWithError("nothing under the probe");
  for (auto _ : state) benchmark::DoNotOptimize(hitTest(page.doc, scene, PROBE_X, PROBE_Y, options));
  state.counters["nodes"] = static_cast<double>(scene.nodeCount());
}
BENCHMARK(hitTestIndexed)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The baseline: every draw item from the top, with the same shape test and no clip checks.
void hitTestWholeDrawList(benchmark::State& state) {
  Page page(static_cast<int>(state.range(0)));
  SceneGraph scene(page.doc);
  scene.getDrawList();  // the first query builds the scene
  for (auto _ : state) {
    const std::vector<DrawItem>& items = scene.getDrawList();
    const Node* hit = nullptr;
    for (auto it = items.rbegin(); it != items.rend() && hit == nullptr; ++it) {
      if (nodeShapeContains(*it->node, *it->world, PROBE_X, PROBE_Y, 0)) hit = it->node;
    }
    benchmark::DoNotOptimize(hit);
  }
}
BENCHMARK(hitTestWholeDrawList)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// A 100 × 60 selection dragged on a 1920 × 1080 screen at zoom 1: the canvas searches the
// screen grown by 200 pixels. The 1,000-node page fits on screen whole; the 10,000 and
// 100,000-node pages put about the same number of nodes in the search area.
void snapMove(benchmark::State& state) {
  Page page(static_cast<int>(state.range(0)));
  SceneGraph scene(page.doc);
  SnapOptions options;
  options.searchArea = Rectangle{-200, -200, 1920 + 400, 1080 + 400};
  scene.getDrawList();  // the first query builds the scene
  double dx = 0;
  for (auto _ : state) {
    dx = dx > 20 ? 0 : dx + 0.7;
    benchmark::DoNotOptimize(computeSnap(scene, {400 + dx, 300, 100, 60}, options).dx);
  }
  state.counters["candidates"] = static_cast<double>(scene.queryRect(*options.searchArea).size());
}
BENCHMARK(snapMove)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kovra

BENCHMARK_MAIN();
