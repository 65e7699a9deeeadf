// The renderer on the native Cairo surface against the floor and an independent renderer:
//
// - full repaint of a generated 10,000-node page at 1920×1080 (rectangles, rounded
//   rectangles and ellipses, solid fills, every third with a centred stroke) through the
//   scene and the renderer, beside a baseline that issues the same fills and strokes
//   straight to Cairo on a surface of the same kind. Target: at most 1.3 × the baseline.
//   `fullRepaintPaired` draws the two in turns and reports the median ratio of the pairs.
// - the same page as a file to a PNG: our path (read the file, build the scene, render,
//   encode) beside rsvg-convert drawing a plain SVG of the same shapes (process start,
//   parsing, rendering and encoding included). Skipped when rsvg-convert is absent.
//
// Pin it to one core for stable figures: taskset -c 9 build/.../render-bench

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "../tests/golden-render.hpp"
#include "kovra/canvas/canvas2d-renderer.hpp"
#include "kovra/canvas/drawing-surface-cairo.hpp"
#include "kovra/canvas/scene.hpp"
#include "kovra/document-model/paint.hpp"
#include "kovra/document-model/serialize.hpp"

namespace kovra {
namespace {

constexpr int WIDTH = 1920, HEIGHT = 1080;
constexpr int COLUMNS = 100, ROWS = 100;

enum class Kind { rectangle, rounded, ellipse };

struct Shape {
  Kind kind;
  double x, y, width, height;
  double r, g, b;
  double strokeWeight;  // 0: none
};

/// 100 × 100 shapes of 16 × 9 units every 19.2 × 10.8: the whole page on screen at zoom 1.
std::vector<Shape> generatedShapes() {
  std::vector<Shape> shapes;
  for (int i = 0; i < COLUMNS * ROWS; ++i) {
    Kind kind = static_cast<Kind>(i % 3);
    shapes.push_back({kind, (i % COLUMNS) * 19.2, (i / COLUMNS) * 10.8, 16, 9, (i % 7) / 7.0, (i % 11) / 11.0,
                      (i % 13) / 13.0, i % 3 == 0 ? 1.5 : 0});
  }
  return shapes;
}

struct GeneratedPage {
  std::vector<Shape> shapes = generatedShapes();
  KovraDocument doc;
  std::string pageId;

  GeneratedPage() {
    pageId = doc.createPage().id;
    std::vector<Operation> ops;
    for (const Shape& s : shapes) {
      List strokes;
      if (s.strokeWeight > 0) {
        strokes.push_back(createStroke(Record{{"weight", s.strokeWeight}, {"align", "center"}}));
      }
      Record init{{"x", s.x},
                  {"y", s.y},
                  {"width", s.width},
                  {"height", s.height},
                  {"fills", List{solid(rgb(s.r, s.g, s.b))}},
                  {"strokes", strokes}};
      if (s.kind == Kind::rounded) init.set("cornerRadius", List{3, 3, 3, 3});
      ops.push_back(Operation::insert(
          doc.make(s.kind == Kind::ellipse ? NodeType::ellipse : NodeType::rectangle, Value(std::move(init))), pageId));
    }
    doc.apply(std::move(ops), "Build");
  }
};

const GeneratedPage& page() {
  static const GeneratedPage generated;
  return generated;
}

void tracePath(cairo_t* cr, const Shape& s) {
  switch (s.kind) {
    case Kind::rectangle:
      cairo_rectangle(cr, s.x, s.y, s.width, s.height);
      break;
    case Kind::rounded: {
      const double r = 3, x0 = s.x, y0 = s.y, x1 = s.x + s.width, y1 = s.y + s.height;
      cairo_new_sub_path(cr);
      cairo_arc(cr, x1 - r, y0 + r, r, -PI / 2, 0);
      cairo_arc(cr, x1 - r, y1 - r, r, 0, PI / 2);
      cairo_arc(cr, x0 + r, y1 - r, r, PI / 2, PI);
      cairo_arc(cr, x0 + r, y0 + r, r, PI, 3 * PI / 2);
      cairo_close_path(cr);
      break;
    }
    case Kind::ellipse:
      cairo_save(cr);
      cairo_translate(cr, s.x + s.width / 2, s.y + s.height / 2);
      cairo_scale(cr, s.width / 2, s.height / 2);
      cairo_arc(cr, 0, 0, 1, 0, 2 * PI);
      cairo_restore(cr);
      break;
  }
}

/// The renderer on an opaque Cairo surface over the generated page's scene.
struct RendererFrame {
  SceneGraph scene{const_cast<GeneratedPage&>(page()).doc, page().pageId};
  std::shared_ptr<DrawingSurface> surface = createCairoSurface(WIDTH, HEIGHT, false);
  Canvas2DRenderer renderer{surface};
  Viewport viewport;
  RenderOptions options;

  RendererFrame() {
    renderer.resize(WIDTH, HEIGHT, 1);
    viewport.resize(WIDTH, HEIGHT, 1);
    options.itemFor = [this](std::string_view id) { return scene.itemFor(id); };
  }
  void draw() {
    renderer.render(scene.getVisibleDrawList(viewport.visibleRect()), viewport, options);
    benchmark::DoNotOptimize(surface->getImageData(960, 540, 1, 1));
  }
};

// A repaint of a page the renderer has drawn before, as the editor repaints: the first frame
// (per-item memos, the renderer's records) is drawn before timing starts.
void fullRepaintRenderer(benchmark::State& state) {
  RendererFrame frame;
  frame.draw();
  for (auto _ : state) frame.draw();
  state.counters["drawn"] = static_cast<double>(frame.renderer.stats().drawn);
}
BENCHMARK(fullRepaintRenderer)->Unit(benchmark::kMillisecond);

// A full repaint at another zoom each time (1 and 1.0001 in turns), as while zooming.
void zoomedRepaintRenderer(benchmark::State& state) {
  RendererFrame frame;
  frame.draw();
  bool odd = false;
  for (auto _ : state) {
    odd = !odd;
    frame.viewport.setZoom(odd ? 1.0001 : 1);
    frame.draw();
  }
}
BENCHMARK(zoomedRepaintRenderer)->Unit(benchmark::kMillisecond);

// The first frame of a new scene and renderer (scene caches built beforehand, untimed):
// every item's memo and record is made on the way.
void firstRepaintRenderer(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto frame = std::make_unique<RendererFrame>();
    benchmark::DoNotOptimize(frame->scene.getVisibleDrawList(frame->viewport.visibleRect()).size());
    state.ResumeTiming();
    frame->draw();
    state.PauseTiming();
    frame.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(firstRepaintRenderer)->Unit(benchmark::kMillisecond);

// The part of fullRepaintRenderer that is the scene's: the visible draw list of the screen.
void visibleDrawList(benchmark::State& state) {
  RendererFrame frame;
  frame.draw();
  for (auto _ : state) benchmark::DoNotOptimize(frame.scene.getVisibleDrawList(frame.viewport.visibleRect()).size());
}
BENCHMARK(visibleDrawList)->Unit(benchmark::kMillisecond);

/// One frame of the baseline: the page's fills and strokes straight to Cairo.
void drawBaselineFrame(cairo_t* cr, cairo_surface_t* surface, const std::vector<Shape>& shapes) {
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  for (const Shape& s : shapes) {
    tracePath(cr, s);
    cairo_set_source_rgb(cr, s.r, s.g, s.b);
    if (s.strokeWeight > 0) {
      cairo_fill_preserve(cr);
      cairo_set_source_rgb(cr, 0, 0, 0);
      cairo_set_line_width(cr, s.strokeWeight);
      cairo_stroke(cr);
    } else {
      cairo_fill(cr);
    }
  }
  cairo_surface_flush(surface);
  benchmark::DoNotOptimize(cairo_image_surface_get_data(surface)[0]);
}

void fullRepaintCairoBaseline(benchmark::State& state) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, WIDTH, HEIGHT);
  cairo_t* cr = cairo_create(surface);
  for (auto _ : state) drawBaselineFrame(cr, surface, page().shapes);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}
BENCHMARK(fullRepaintCairoBaseline)->Unit(benchmark::kMillisecond);

double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t half = values.size() / 2;
  return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2;
}

// The two full repaints above in turns, frame by frame: each pair runs under the same load
// of a shared machine, so the median of the pairs' ratios holds still where the two
// separate medians drift apart. Counters: the median ratio and each side's median CPU time.
void fullRepaintPaired(benchmark::State& state) {
  RendererFrame frame;
  frame.draw();
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, WIDTH, HEIGHT);
  cairo_t* cr = cairo_create(surface);
  std::vector<double> ours, cairo, ratios;
  for (auto _ : state) {
    const double t0 = threadCpuMs();
    frame.draw();
    const double t1 = threadCpuMs();
    drawBaselineFrame(cr, surface, page().shapes);
    const double t2 = threadCpuMs();
    ours.push_back(t1 - t0);
    cairo.push_back(t2 - t1);
    ratios.push_back((t1 - t0) / (t2 - t1));
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  state.counters["ratio"] = median(ratios);
  state.counters["rendererMs"] = median(ours);
  state.counters["cairoMs"] = median(cairo);
}
BENCHMARK(fullRepaintPaired)->Unit(benchmark::kMillisecond)->MinTime(4);

// ---- the same page from a file to a PNG ----

std::string svgOfPage() {
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(WIDTH) + "\" height=\"" +
                    std::to_string(HEIGHT) + "\">\n";
  char line[256];
  for (const Shape& s : page().shapes) {
    char fill[8];
    std::snprintf(fill, sizeof fill, "#%02x%02x%02x", static_cast<int>(std::lround(s.r * 255)),
                  static_cast<int>(std::lround(s.g * 255)), static_cast<int>(std::lround(s.b * 255)));
    std::string stroke = s.strokeWeight > 0 ? " stroke=\"#000000\" stroke-width=\"" + std::to_string(s.strokeWeight) + "\"" : "";
    if (s.kind == Kind::ellipse) {
      std::snprintf(line, sizeof line, "<ellipse cx=\"%g\" cy=\"%g\" rx=\"%g\" ry=\"%g\" fill=\"%s\"%s/>\n",
                    s.x + s.width / 2, s.y + s.height / 2, s.width / 2, s.height / 2, fill, stroke.c_str());
    } else {
      std::snprintf(line, sizeof line, "<rect x=\"%g\" y=\"%g\" width=\"%g\" height=\"%g\"%s fill=\"%s\"%s/>\n", s.x, s.y,
                    s.width, s.height, s.kind == Kind::rounded ? " rx=\"3\"" : "", fill, stroke.c_str());
    }
    svg += line;
  }
  return svg + "</svg>\n";
}

void fileToPngOurs(benchmark::State& state) {
  const std::string text = toJSONString(page().doc);
  for (auto _ : state) {
    testing::DocumentRender render(deserialize(text));
    render.draw();
    benchmark::DoNotOptimize(encodePng(render.pixels()).size());
  }
}
BENCHMARK(fileToPngOurs)->Unit(benchmark::kMillisecond);

// The parts of fileToPngOurs: reading the file into a document, and encoding the picture.
void fileToDocument(benchmark::State& state) {
  const std::string text = toJSONString(page().doc);
  for (auto _ : state) benchmark::DoNotOptimize(deserialize(text).document.size());
}
BENCHMARK(fileToDocument)->Unit(benchmark::kMillisecond);

void encodePng1080p(benchmark::State& state) {
  testing::DocumentRender render(deserialize(toJSONString(page().doc)));
  render.draw();
  RgbaPixels pixels = render.pixels();
  for (auto _ : state) benchmark::DoNotOptimize(encodePng(pixels).size());
}
BENCHMARK(encodePng1080p)->Unit(benchmark::kMillisecond);

void fileToPngRsvg(benchmark::State& state) {
  if (std::system("command -v rsvg-convert > /dev/null 2>&1") != 0) {
    state.SkipWithError("rsvg-convert is not installed");
    return;
  }
  const std::string svgPath = "/tmp/kovra-render-bench.svg", pngPath = "/tmp/kovra-render-bench.png";
  std::ofstream(svgPath) << svgOfPage();
  const std::string command = "rsvg-convert -o " + pngPath + " " + svgPath;
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("rsvg-convert failed");
      return;
    }
  }
  std::remove(svgPath.c_str());
  std::remove(pngPath.c_str());
}
BENCHMARK(fileToPngRsvg)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kovra

BENCHMARK_MAIN();
