#include "benchmark-page.hpp"

#include <chrono>

#include "kovra/canvas/canvas2d-renderer.hpp"
#include "kovra/canvas/scene.hpp"
#include "kovra/canvas/viewport.hpp"
#include "kovra/document-model/paint.hpp"

namespace kovra::web {
namespace {

constexpr int WIDTH = 1920, HEIGHT = 1080;

KovraDocument benchmarkDocument() {
  KovraDocument doc;
  std::string pageId = doc.createPage().id;
  std::vector<Operation> ops;
  for (int i = 0; i < 10000; ++i) {
    double r = (i % 7) / 7.0, g = (i % 11) / 11.0, b = (i % 13) / 13.0;
    List fills{solid(rgb(r, g, b))};
    List strokes;
    if (i % 4 == 0) strokes.push_back(createStroke(Record{{"weight", 1}}));
    Record init{{"x", (i % 100) * 19.2}, {"y", (i / 100) * 10.8}, {"width", 16},
                {"height", 8},           {"fills", fills},       {"strokes", strokes}};
    ops.push_back(Operation::insert(doc.make(NodeType::rectangle, Value(std::move(init))), pageId));
  }
  doc.apply(std::move(ops), "Build");
  return doc;
}

}  // namespace

Value renderBenchmarkPage(std::shared_ptr<CommandSurface> surface, int frames) {
  KovraDocument doc = benchmarkDocument();
  SceneGraph scene(doc);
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
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < frames; ++i) frame();
  std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
  return Record{{"msPerFrame", Value(elapsed.count() / std::max(frames, 1))},
                {"drawn", Value(static_cast<double>(renderer.stats().drawn))}};
}

}  // namespace kovra::web
