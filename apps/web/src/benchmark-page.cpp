/*
 * Times repeated repaints of one fixed page, taking the scene's visible draw list afresh for each
 * frame and rendering it to the caller's surface.
 */
#include "benchmark-page.hpp"

#include <chrono>

#include "kovra/canvas/canvas2d-renderer.hpp"
#include "kovra/canvas/scene.hpp"
#include "kovra/canvas/viewport.hpp"
#include "../../../packages/canvas/bench/grid-page.hpp"

namespace kovra::web {
namespace {

constexpr int WIDTH = 1920, HEIGHT = 1080;

}  // namespace

Value renderBenchmarkPage(std::shared_ptr<CommandSurface> surface, int frames) {
  benchmarks::GridPage page;
  SceneGraph scene(page.doc);
  Viewport viewport;
  viewport.resize(WIDTH, HEIGHT);
  Canvas2DRenderer renderer(surface);
  renderer.resize(WIDTH, HEIGHT, 1);
  RenderOptions options;
  auto frame = [&] {
    renderer.render(scene.getVisibleDrawList(viewport.visibleRect(64)), viewport, options);
    surface->getImageData(0, 0, 1, 1);
  };
  frame();
  // The clock starts after the warm-up frame, so work done only once stays out of the average.
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < frames; ++i) frame();
  std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
  // With no frames the loop is skipped and the divisor becomes 1, so nothing is divided by zero.
  return Record{{"msPerFrame", Value(elapsed.count() / std::max(frames, 1))},
                {"drawn", Value(static_cast<double>(renderer.stats().drawn))}};
}

}  // namespace kovra::web
