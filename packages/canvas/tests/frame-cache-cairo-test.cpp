// The frame cache on real pixels (Cairo): a panned or edited frame must show what a full
// repaint at the same camera shows.
#include <gtest/gtest.h>

#include "kovra/canvas/drawing-surface-cairo.hpp"
#include "kovra/canvas/frame-cache.hpp"
#include "kovra/document-model/json.hpp"

#include <algorithm>
#include <cstdlib>

namespace kovra {
namespace {

// Drops the function it is given, so the cache's pause callback stays silent and no test here
// depends on time.
class NoTimers : public Timers {
 public:
  Cancel schedule(double, std::function<void()>) override {
    return [] {};
  }
};

// Three rectangles in a 200x100 view. The third starts at x 230, past the right edge, so a pan has
// to bring in something the first frame did not show.
class FrameCachePixels : public ::testing::Test {
 protected:
  void SetUp() override {
    page = doc.createPage().id;
    const char* nodes[] = {
        R"({"x": 10, "y": 10, "width": 60, "height": 40, "rotation": 0.3,
            "fills": [{"type": "solid", "visible": true, "opacity": 1, "color": {"r": 0.9, "g": 0.2, "b": 0.1}}]})",
        R"({"x": 120, "y": 30, "width": 50, "height": 50,
            "fills": [{"type": "solid", "visible": true, "opacity": 0.7, "color": {"r": 0.1, "g": 0.4, "b": 0.9}}],
            "effects": [{"type": "drop-shadow", "visible": true, "color": {"r": 0, "g": 0, "b": 0}, "opacity": 0.5,
                         "offset": {"x": 12, "y": 6}, "blur": 8, "spread": 0}]})",
        R"({"x": 230, "y": 5, "width": 40, "height": 90,
            "fills": [{"type": "solid", "visible": true, "opacity": 1, "color": {"r": 0.2, "g": 0.8, "b": 0.3}}],
            "strokes": [{"paint": {"type": "solid", "visible": true, "opacity": 1, "color": {"r": 0, "g": 0, "b": 0}},
                         "weight": 3, "align": "center", "visible": true}]})",
    };
    for (const char* init : nodes) {
      Node node = doc.make(NodeType::rectangle, parseJson(init));
      ids.push_back(node.id);
      doc.apply({Operation::insert(std::move(node), page)}, "Add");
    }
    scene = std::make_unique<SceneGraph>(doc);
    viewport.resize(200, 100, 1);
  }

  // Runs one frame and reads the whole screen back in device pixels. The draw list comes from a
  // callback over the current scene and viewport, so a pan or edit made just before the call is
  // included.
  RgbaPixels frame(FrameCache& cache, Canvas2DRenderer& screen) {
    cache.frame(screen, *scene, viewport,
                DrawItemsSource([this] { return scene->getVisibleDrawList(viewport.visibleRect(64)); }), {});
    return screen.element().getImageData(0, 0, screen.size().width, screen.size().height);
  }
  /// A screen renderer of the viewport's size in device pixels.
  std::unique_ptr<Canvas2DRenderer> makeScreen() {
    auto screen = std::make_unique<Canvas2DRenderer>(std::shared_ptr<DrawingSurface>(createCairoSurface(1, 1, false)));
    screen->resize(viewport.width(), viewport.height(), viewport.dpr());
    return screen;
  }
  // A new cache has no picture to reuse, so it must paint everything, and a new screen keeps this
  // reference apart from the one under test. The scene is shared, so call this after the cached
  // frame.
  RgbaPixels fullRepaint() {
    std::unique_ptr<Canvas2DRenderer> screen = makeScreen();
    FrameCache fresh([] {}, timers);
    return frame(fresh, *screen);
  }
  struct Difference {
    int max = 0;
    int pixelsOver2 = 0;
  };
  // Counts a pixel once, by its worst channel: (200, 10, 10, 255) against (203, 10, 12, 255) gives
  // 3 and one pixel over 2. Unequal sizes return 256, more than two bytes can differ by, so the
  // limits in these tests fail.
  static Difference difference(const RgbaPixels& a, const RgbaPixels& b) {
    if (a.data.size() != b.data.size()) return {256, 1 << 30};
    Difference out;
    for (std::size_t i = 0; i < a.data.size(); i += 4) {
      int worst = 0;
      for (std::size_t c = 0; c < 4; ++c) worst = std::max(worst, std::abs(a.data[i + c] - b.data[i + c]));
      out.max = std::max(out.max, worst);
      out.pixelsOver2 += worst > 2;
    }
    return out;
  }

  KovraDocument doc;
  std::string page;
  std::vector<std::string> ids;
  std::unique_ptr<SceneGraph> scene;
  Viewport viewport;
  NoTimers timers;
};

TEST_F(FrameCachePixels, PansAndEditsMatchAFullRepaint) {
  Canvas2DRenderer screen(std::shared_ptr<DrawingSurface>(createCairoSurface(200, 100, false)));
  FrameCache cache([] {}, timers);
  frame(cache, screen);
  struct Step {
    double panX, panY;
    const char* key;
    double value;
  };
  const Step steps[] = {
      {-37, -11, nullptr, 0},  // pan right and down
      {52, 20, nullptr, 0},    // and back past the start
      {0, 0, "x", 100},        // move the shadowed node beside the first
      {-15, 0, "y", 40},       // pan and edit in one frame
  };
  for (const auto& step : steps) {
    if (step.panX != 0 || step.panY != 0) viewport.panBy(step.panX, step.panY);
    if (step.key) doc.apply({Operation::set(ids[1], step.key, step.value)}, "Edit");
    RgbaPixels cached = frame(cache, screen);
    Difference d = difference(cached, fullRepaint());
    // Pans copy whole pixels and repaint strips: exact. A damage repaint's clip edge may cut
    // an antialiased edge of an item it redraws, which Cairo then covers slightly differently
    // (seen: 4 pixels, 10/255).
    EXPECT_LE(d.max, step.key ? 16 : 1) << step.panX << " " << (step.key ? step.key : "");
    EXPECT_LE(d.pixelsOver2, step.key ? 8 : 0) << step.panX << " " << (step.key ? step.key : "");
  }
  // Only the first frame is full. The last step both pans and edits, so four steps give 3 pans and
  // 2 damage repaints. The reference frames count in their own caches.
  EXPECT_EQ(cache.stats().full, 1u);
  EXPECT_EQ(cache.stats().pan, 3u);
  EXPECT_EQ(cache.stats().damage, 2u);
  // The picture is not blank: the first rectangle's red shows.
  RgbaPixels shown = screen.element().getImageData(0, 0, 200, 100);
  // The fill is about (230, 51, 26), while white fails the green test. The rectangle covers 60 x
  // 40 = 2400 pixels, so 500 leaves ample room.
  int red = 0;
  for (std::size_t i = 0; i < shown.data.size(); i += 4) red += shown.data[i] > 200 && shown.data[i + 1] < 100;
  EXPECT_GT(red, 500);
}

TEST_F(FrameCachePixels, TheKeptPageShowsWhatAFullRepaintShows) {
  std::string other = doc.createPage("B").id;
  Node node = doc.make(NodeType::ellipse, parseJson(R"({"x": 20, "y": 20, "width": 80, "height": 50,
      "fills": [{"type": "solid", "visible": true, "opacity": 1, "color": {"r": 0.5, "g": 0, "b": 0.5}}]})"));
  doc.apply({Operation::insert(std::move(node), other)}, "Add");
  std::unique_ptr<Canvas2DRenderer> screen = makeScreen();
  FrameCache cache([] {}, timers);
  RgbaPixels first = frame(cache, *screen);
  scene->setPage(other);
  RgbaPixels second = frame(cache, *screen);
  // Shows that the two pages differ; otherwise the exact matches below would prove little.
  EXPECT_GT(difference(first, second).pixelsOver2, 100);
  scene->setPage(page);
  RgbaPixels back = frame(cache, *screen);
  EXPECT_EQ(cache.stats().pageHits, 1u);
  // The kept picture is copied, with no clip edge to blur, so the limit is zero. fullRepaint draws
  // the scene's current page and has to run before the next switch.
  EXPECT_EQ(difference(back, fullRepaint()).max, 0);
  scene->setPage(other);
  EXPECT_EQ(difference(frame(cache, *screen), second).max, 0);
  EXPECT_EQ(cache.stats().pageHits, 2u);
}

TEST_F(FrameCachePixels, RandomPansAndEditsMatchFullRepaints) {
  for (double dpr : {1.0, 2.0}) {
    // Only the camera is reset. The nodes stay where the first pass left them, so the second scale
    // starts from another layout.
    viewport.setState({0, 0, 1, {}, {}});
    viewport.resize(200, 100, dpr);
    std::unique_ptr<Canvas2DRenderer> screen = makeScreen();
    FrameCache cache([] {}, timers);
    frame(cache, *screen);
    std::uint32_t seed = 7;
    // Returns 0 to range - 1; range must not be 0. The unsigned product wraps modulo 2^32, and the
    // low eight bits are dropped because they repeat after short periods in such a generator.
    auto next = [&seed](std::uint32_t range) {
      seed = seed * 1664525u + 1013904223u;
      return static_cast<int>((seed >> 8) % range);
    };
    for (int step = 0; step < 40; ++step) {
      bool pan = next(2) == 0, edit = next(2) == 0;
      // Whole device pixels, so that the shifted picture does not lag the camera.
      if (pan) viewport.panBy((next(121) - 60) / dpr, (next(61) - 30) / dpr);
      if (edit) {
        const std::string& id = ids[static_cast<std::size_t>(next(3))];
        // Places run from -20 to 179, so nodes also cross the view's edges or leave it.
        doc.apply({Operation::set(id, next(2) ? "x" : "y", next(200) - 20)}, "Edit");
      }
      RgbaPixels cached = frame(cache, *screen);  // first: the full repaint takes the scene's damage
      Difference d = difference(cached, fullRepaint());
      EXPECT_LE(d.max, edit ? 24 : 1) << "dpr " << dpr << " step " << step;
      // At zoom 1 a document unit covers dpr x dpr pixels, so the limit grows from 12 to 48 at dpr
      // 2.
      EXPECT_LE(d.pixelsOver2, edit ? 12 * dpr * dpr : 0) << "dpr " << dpr << " step " << step;
    }
    // Without these, a cache that repainted everything each time would pass too.
    EXPECT_GT(cache.stats().pan, 10u);
    EXPECT_GT(cache.stats().damage, 5u);
  }
}

}  // namespace
}  // namespace kovra
