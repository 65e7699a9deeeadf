/*
 * Checks which way the cache produces a frame (full, pan, zoom, damage or kept page) through its
 * counters, and what it draws through the lines a recording surface logs. The fixture's frame()
 * passes the screen, scene, viewport and a draw list callback to one cache; tests then read
 * stats(), state() and the log. Edits go through the document and show up at the next frame. Time
 * moves only when a test advances the manual timers, which is how the pause after a pan or zoom is
 * reached. The last two tests check the options key and rectangle merging without a cache.
 */
#include <gtest/gtest.h>

#include "kovra/canvas/frame-cache.hpp"
#include "kovra/document-model/json.hpp"
#include "manual-timers.hpp"
#include "recording-surface.hpp"

#include <cmath>
#include <map>

namespace kovra {
namespace {

using testing::RecordingSurface;

using testing_timers::ManualTimers;

class FrameCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    page = doc.createPage().id;
    // This one lies inside the 200x100 view. The next lies far outside it, even with the 64 margin
    // that frame() asks for.
    near = add(page, R"({"x": 20, "y": 20, "width": 30, "height": 30})");
    far = add(page, R"({"x": 5000, "y": 5000, "width": 30, "height": 30})");
    scene = std::make_unique<SceneGraph>(doc);
    viewport.resize(200, 100);
  }
  std::string add(const std::string& parent, const std::string& init) {
    Node node = doc.make(NodeType::rectangle, parseJson(init));
    // Copied before the node is moved into the operation.
    std::string id = node.id;
    doc.apply({Operation::insert(std::move(node), parent)}, "Add");
    return id;
  }
  void frame(const RenderOptions& options = {}) {
    cache.frame(screen, *scene, viewport, DrawItemsSource([this] {
                  return scene->getVisibleDrawList(viewport.visibleRect(64));
                }),
                options);
  }
  // Fill and stroke lines logged for surface 1, the cache's buffer. Copies between surfaces are
  // left out, so an empty result means nothing was rendered into the buffer, though pictures may
  // have been copied.
  std::vector<std::string> bufferDrawing() const {
    std::vector<std::string> out;
    for (const std::string& line : surface->lines()) {
      if (line.rfind("[surface 1] ", 0) == 0 && line.find("drawImage") == std::string::npos &&
          (line.find("fill") != std::string::npos || line.find("stroke") != std::string::npos)) {
        out.push_back(line);
      }
    }
    return out;
  }

  KovraDocument doc;
  std::string page, near, far;
  std::unique_ptr<SceneGraph> scene;
  Viewport viewport;
  // Members are initialised in the order they are declared, so the surface must stay above the
  // screen, and the timers above the cache, that take them.
  std::shared_ptr<RecordingSurface> surface = std::make_shared<RecordingSurface>(200, 100);
  Canvas2DRenderer screen{surface};
  ManualTimers timers;
  int idle = 0;
  FrameCache cache{[this] { ++idle; }, timers};
};

TEST_F(FrameCacheTest, PanShiftsByWholePixelsPaintsTheStripThenRepaintsCrisply) {
  frame();
  EXPECT_EQ(cache.stats().full, 1u);
  // This figure is for the latest frame alone, while full, pan and the other counters add up over
  // the cache's life.
  EXPECT_DOUBLE_EQ(cache.stats().repaintedPx, 200 * 100);
  surface->clearLines();
  viewport.panBy(-10.4, 0);  // the camera moves 10.4 pixels right
  frame();
  EXPECT_EQ(cache.stats().full, 1u);
  EXPECT_EQ(cache.stats().pan, 1u);
  EXPECT_TRUE(surface->has("[surface 1] drawImage 200x100 0 0 200 100 -10 0 200 100"));
  ASSERT_TRUE(cache.state());
  EXPECT_DOUBLE_EQ(cache.state()->x, 10);  // whole pixels: lags the camera by 0.4
  // The 10-pixel strip on the right, grown by the 2-pixel pad on its inner side only.
  EXPECT_DOUBLE_EQ(cache.stats().repaintedPx, 12 * 100);
  EXPECT_EQ(idle, 0);
  // The pause lasts 120: nothing happens at 119, and the last step fires the callback. By then the
  // lagging picture has been dropped, so the next frame is full and lands on the exact 10.4.
  timers.advance(119);
  EXPECT_EQ(idle, 0);
  timers.advance(1);
  EXPECT_EQ(idle, 1);
  EXPECT_FALSE(cache.state());
  frame();
  EXPECT_EQ(cache.stats().full, 2u);
  EXPECT_DOUBLE_EQ(cache.state()->x, 10.4);
}

TEST_F(FrameCacheTest, PanByAWholeScreenRepaintsFully) {
  frame();
  // A shift of 200 in a view 200 wide leaves no overlap, so there is nothing to reuse.
  viewport.panBy(-200, 0);
  frame();
  EXPECT_EQ(cache.stats().full, 2u);
  EXPECT_EQ(cache.stats().pan, 0u);
}

TEST_F(FrameCacheTest, SmallZoomStepsShowAScaledPictureUntilThePause) {
  struct Case {
    double zoom;
    std::size_t zoomFrames, fullFrames;
  };
  // Scaling to 1.25 or 0.3 reuses the old picture; 5 and 0.2 are too far from it and repaint,
  // which makes two full frames with the first one.
  const Case cases[] = {{1.25, 1, 1}, {5, 0, 2}, {0.3, 1, 1}, {0.2, 0, 2}};
  for (const auto& c : cases) {
    viewport.setState({0, 0, 1, {}, {}});
    FrameCache fresh([this] { ++idle; }, timers);
    fresh.frame(screen, *scene, viewport, scene->getVisibleDrawList(viewport.visibleRect()), {});
    viewport.setZoom(c.zoom, 0, 0);
    fresh.frame(screen, *scene, viewport, scene->getVisibleDrawList(viewport.visibleRect()), {});
    EXPECT_EQ(fresh.stats().zoom, c.zoomFrames) << c.zoom;
    EXPECT_EQ(fresh.stats().full, c.fullFrames) << c.zoom;
    if (c.zoomFrames) {
      EXPECT_TRUE(fresh.state()->scaled);
      // The idle counter is shared by the caches of all cases, so the check is on its growth.
      int before = idle;
      timers.advance(120);
      EXPECT_EQ(idle, before + 1);
      EXPECT_FALSE(fresh.state());
    }
  }
  // The interim picture is the old one scaled about the camera's origin.
  cache.frame(screen, *scene, viewport, scene->getVisibleDrawList(viewport.visibleRect()), {});
  surface->clearLines();
  // The loop left the zoom at 0.2, so this goes to 0.25. Only the ratio matters to the picture:
  // 200x100 times 1.25 is 250x125.
  viewport.setZoom(viewport.zoom() * 1.25, 0, 0);
  cache.frame(screen, *scene, viewport, scene->getVisibleDrawList(viewport.visibleRect()), {});
  std::vector<std::string> scaled;
  for (const std::string& line : surface->lines()) {
    if (line.find("] drawImage 200x100 0 0 200 100 0 0 250 125") != std::string::npos) scaled.push_back(line);
  }
  EXPECT_EQ(scaled.size(), 1u);
}

TEST_F(FrameCacheTest, AnEditFarOffScreenPaintsNothing) {
  frame();
  doc.apply({Operation::set(far, "x", 6000)}, "Move");
  surface->clearLines();
  frame();
  EXPECT_DOUBLE_EQ(cache.stats().repaintedPx, 0);
  EXPECT_EQ(cache.stats().damage, 0u);
  EXPECT_TRUE(bufferDrawing().empty());
  // An edit on screen repaints its old and new places, merged, and nothing else.
  doc.apply({Operation::set(near, "x", 24)}, "Move");
  frame();
  EXPECT_EQ(cache.stats().damage, 1u);
  EXPECT_EQ(cache.stats().full, 1u);
  // Moving from x 20 to 24 merges the places into 20 to 54, which is 34 x 30. The 2-pixel pad on
  // each side makes it 38 x 34.
  EXPECT_DOUBLE_EQ(cache.stats().repaintedPx, (34 + 4) * (30 + 4));
}

TEST_F(FrameCacheTest, AShadowReachingIntoTheDamageIsRepaintedWithIt) {
  add(page, R"({"x": 100, "y": 20, "width": 30, "height": 30,
      "effects": [{"type": "drop-shadow", "visible": true, "color": {"r": 0, "g": 0, "b": 0}, "opacity": 0.5,
                   "offset": {"x": 20, "y": 0}, "blur": 10, "spread": 0}]})");
  frame();
  EXPECT_DOUBLE_EQ(cache.state()->paintMargin, 40);
  // Move the first rectangle: its damage, grown by the margin, reaches the shadowed one.
  doc.apply({Operation::set(near, "x", 60)}, "Move");
  frame();
  EXPECT_EQ(screen.stats().drawn, 2u);
  EXPECT_EQ(cache.stats().damage, 1u);
}

TEST_F(FrameCacheTest, SwitchingToAPageAndStraightBackShowsTheKeptPicture) {
  std::string other = doc.createPage("B").id;
  add(other, R"({"x": 0, "y": 0, "width": 10, "height": 10})");
  frame();
  scene->setPage(other);
  frame();
  EXPECT_EQ(cache.stats().full, 2u);
  scene->setPage(page);
  surface->clearLines();
  frame();
  EXPECT_EQ(cache.stats().pageHits, 1u);
  EXPECT_EQ(cache.stats().full, 2u);
  EXPECT_TRUE(bufferDrawing().empty());  // no rendering, only copies
  // And back to B again: B's picture was kept in turn.
  scene->setPage(other);
  frame();
  EXPECT_EQ(cache.stats().pageHits, 2u);
  // An edit between switches drops the kept picture.
  scene->setPage(page);
  // The edit touches the page being returned to, so its kept picture is stale and the frame is
  // full.
  doc.apply({Operation::set(near, "y", 30)}, "Move");
  frame();
  EXPECT_EQ(cache.stats().pageHits, 2u);
  EXPECT_EQ(cache.stats().full, 3u);
}

TEST_F(FrameCacheTest, OutlineFramesAreAlwaysFullAndLeaveTheCacheEmpty) {
  RenderOptions outline;
  outline.outlines = OutlineView{};
  for (int i = 0; i < 2; ++i) {
    frame(outline);
    EXPECT_EQ(cache.stats().full, static_cast<std::size_t>(i + 1));
    EXPECT_FALSE(cache.state());
  }
  // The outline frames left no picture behind, so the first ordinary frame has to be full as well.
  frame();
  EXPECT_EQ(cache.stats().full, 3u);
  frame();
  EXPECT_EQ(cache.stats().full, 3u);  // an ordinary frame with nothing to do
  EXPECT_DOUBLE_EQ(cache.stats().repaintedPx, 0);
}

TEST_F(FrameCacheTest, OptionsSizeAndExceptionsForgetThePicture) {
  frame();
  RenderOptions dark;
  dark.background = "#000000";
  frame(dark);
  EXPECT_EQ(cache.stats().full, 2u);
  surface->resize(300, 100);
  screen.resize(300, 100, 1);
  viewport.resize(300, 100);
  // The options are the same as in the last frame, so the new size alone causes this repaint.
  frame(dark);
  EXPECT_EQ(cache.stats().full, 3u);
  // A source that throws midway must not leave a picture that looks valid. The failed frame is not
  // counted as full, so the count goes from 3 to 4 only with the last frame.
  EXPECT_THROW(cache.frame(screen, *scene, viewport,
                           DrawItemsSource([]() -> DrawItems { throw std::runtime_error("boom"); }), {}),
               std::runtime_error);
  EXPECT_FALSE(cache.state());
  cache.releaseBuffers();
  frame();
  EXPECT_EQ(cache.stats().full, 4u);
}

TEST(FrameOptions, KeysAndMargins) {
  RenderOptions options;
  // An unset option leaves its place between the bars empty, so the later fields keep their
  // positions.
  EXPECT_EQ(frameOptionsKey(options), "#ffffff|||||2|4|");
  options.showGrid = true;
  options.dotGrid = 24;
  options.frameOutlines = true;
  options.maskOutlines = true;
  options.detailThresholdPx = 0.5;
  options.previewRasterImages = true;
  EXPECT_EQ(frameOptionsKey(options), "#ffffff|grid|24|frames|masks|0.5|4|preview-rasters");
}

TEST(MergeRects, TouchingRectanglesMergeInListOrder) {
  struct Case {
    std::vector<Rectangle> in;
    std::vector<Rectangle> out;
  };
  const Case cases[] = {
      {{{0, 0, 10, 10}, {10, 0, 10, 10}}, {{0, 0, 20, 10}}},                     // touching edges merge
      {{{0, 0, 10, 10}, {11, 0, 10, 10}}, {{0, 0, 10, 10}, {11, 0, 10, 10}}},    // a gap keeps them apart
      {{{0, 0, 10, 10}, {50, 0, 10, 10}, {5, 5, 50, 1}}, {{0, 0, 60, 10}}},       // a bridge joins all
      {{}, {}},
  };
  // In the third case the bridge spans x 5 to 55 and comes last, so it has to join two rectangles
  // already found apart.
  for (const auto& c : cases) {
    std::vector<Rectangle> out = mergeRects(c.in);
    ASSERT_EQ(out.size(), c.out.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
      EXPECT_DOUBLE_EQ(out[i].x, c.out[i].x);
      EXPECT_DOUBLE_EQ(out[i].width, c.out[i].width);
      EXPECT_DOUBLE_EQ(out[i].height, c.out[i].height);
    }
  }
  std::vector<Rectangle> many;
  // These lie 90 apart and never touch, yet so many collapse into one bounding box: the last
  // starts at 6400 and ends at 6410.
  for (int i = 0; i < 65; ++i) many.push_back({i * 100.0, 0, 10, 10});
  std::vector<Rectangle> one = mergeRects(many);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_DOUBLE_EQ(one[0].width, 6410);
}

}  // namespace
}  // namespace kovra
