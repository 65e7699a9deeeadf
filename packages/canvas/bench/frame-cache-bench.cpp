// Frame cache benchmarks on Cairo: a 10,000-node page filling a 1920×1080 screen, repainted in
// full, then panned by 100 pixels and edited (one node moved) through the frame cache, in one
// run. Target: a pan and an edit each cost at most a tenth of the full repaint.
//
// Measured (AMD EPYC, 15 cores shared with other work, load 15-21, pinned to one; GCC 12.2
// -O3; CPU time, medians of 5, two runs): full repaint 46.7-47.3 ms; 100-pixel pan 7.6-11.6 ms
// (0.16-0.25x); one-node edit 2.7-5.2 ms (0.06-0.11x). Both sat on the cost of a full-screen
// drawImage on the Cairo surface (present alone: 2.6-5.3 ms): an edit is one present, a pan
// one present, one self-shift and the strip (about 1 ms).
//
// After drawing surfaces at their own size and whole-pixel offsets by moving pixel rows (no
// copy of the source, also when the buffer shifts onto itself), 2026-12-19, load 9-12,
// interleaved repetitions, each run beside the previous binary on another core:
//   | run (core)          | full repaint | pan 100 px      | one-node edit   | present |
//   | before (12)         | 51.0 ms      | 8.92 ms (0.17x) | 2.57 ms (0.05x) | 2.61 ms |
//   | after (11)          | 41.3 ms      | 2.91 ms (0.07x) | 0.93 ms (0.02x) | 0.38 ms |
//   | before (14)         | 55.5 ms      | 10.1 ms (0.18x) | 2.08 ms (0.04x) | 1.91 ms |
//   | after (8)           | 51.1 ms      | 4.34 ms (0.08x) | 1.68 ms (0.03x) | 0.38 ms |
// A pan is now the strip's painting (about 2-3 ms) plus two row moves of the screen.
#include <benchmark/benchmark.h>

#include "kovra/canvas/canvas2d-renderer.hpp"
#include "kovra/canvas/drawing-surface-cairo.hpp"
#include "kovra/canvas/frame-cache.hpp"
#include "grid-page.hpp"

#include <memory>

namespace kovra {
namespace {

constexpr int WIDTH = 1920, HEIGHT = 1080;

/// Timers that never fire: the crisp repaint after a pan stays pending, as while panning.
class HeldTimers : public Timers {
 public:
  Cancel schedule(double, std::function<void()>) override {
    return [] {};
  }
};

struct Canvas {
  benchmarks::GridPage page;
  SceneGraph scene{page.doc};
  Viewport viewport;
  Canvas2DRenderer screen{std::shared_ptr<DrawingSurface>(createCairoSurface(WIDTH, HEIGHT, false))};
  HeldTimers timers;
  FrameCache cache{[] {}, timers};

  Canvas() {
    viewport.resize(WIDTH, HEIGHT);
    screen.resize(WIDTH, HEIGHT, 1);
  }
  void frame() {
    cache.frame(screen, scene, viewport,
                DrawItemsSource([this] { return scene.getVisibleDrawList(viewport.visibleRect(64)); }), {});
  }
};

void fullRepaint(benchmark::State& state) {
  Canvas canvas;
  for (auto _ : state) {
    canvas.cache.invalidate();
    canvas.frame();
  }
  state.counters["drawn"] = static_cast<double>(canvas.screen.stats().drawn);
}
BENCHMARK(fullRepaint)->Unit(benchmark::kMillisecond);

/// Frames through the cache after a first full one, each after step(canvas, odd iteration).
template <typename Step>
void cachedFrames(benchmark::State& state, Step step) {
  Canvas canvas;
  canvas.frame();
  bool odd = false;
  for (auto _ : state) {
    odd = !odd;
    step(canvas, odd);
    canvas.frame();
  }
  const FrameCacheStats& stats = canvas.cache.stats();
  state.counters["full"] = static_cast<double>(stats.full);
  state.counters["pans"] = static_cast<double>(stats.pan);
  state.counters["damageFrames"] = static_cast<double>(stats.damage);
  state.counters["repaintedPx"] = stats.repaintedPx;
}

void pan100(benchmark::State& state) {
  cachedFrames(state, [](Canvas& canvas, bool odd) { canvas.viewport.panBy(odd ? -100 : 100, 0); });
}
BENCHMARK(pan100)->Unit(benchmark::kMillisecond);

void oneNodeEdit(benchmark::State& state) {
  cachedFrames(state, [](Canvas& canvas, bool odd) {
    canvas.page.doc.apply({Operation::set(canvas.page.middleId, "x", odd ? 964 : 960)}, "Move");
  });
}
BENCHMARK(oneNodeEdit)->Unit(benchmark::kMillisecond);

/// The floor of every cached frame: showing the buffer on the screen once.
void presentFloor(benchmark::State& state) {
  Canvas canvas;
  std::unique_ptr<DrawingSurface> buffer = createCairoSurface(WIDTH, HEIGHT, false);
  for (auto _ : state) canvas.screen.present(*buffer);
}
BENCHMARK(presentFloor)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kovra

BENCHMARK_MAIN();
