/*
 * Drives a canvas surface with hand-run display refreshes and timers, and checks what it paints by
 * reading the calls recorded on its screen and overlay surfaces. A test changes the document,
 * viewport, host metrics or frame inputs, lets a refresh or some time pass, and then looks at the
 * counters and the frame cache. Drawing is asked for through scheduled refreshes, so the pending
 * count tells whether a request got through. The first tick after construction paints a full
 * frame, which later totals of overlays and full frames include.
 */
#include <gtest/gtest.h>

#include "canvas-surface.hpp"
#include "kovra/document-model/json.hpp"
#include "manual-timers.hpp"
#include "recording-surface.hpp"

#include <cmath>
#include <map>
#include <stdexcept>

namespace kovra {
namespace {

using testing::RecordingSurface;

/// Display refreshes driven by hand: tick() runs the callbacks scheduled before it.
class ManualRefresh : public DisplayRefresh {
 public:
  // Ids only grow, so a cancel function called late, after its callback has run, erases nothing
  // and cannot hit a newer callback. The function holds this object's address, so the refresh must
  // outlive those who keep it.
  Cancel schedule(std::function<void()> callback) override {
    int id = next_++;
    pending_[id] = std::move(callback);
    return [this, id] { pending_.erase(id); };
  }
  void tick() {
    // The due callbacks are taken out first, so one that schedules again waits for the next tick
    // instead of running in this one. The clear() is needed because a moved-from map is not
    // guaranteed to be empty.
    std::map<int, std::function<void()>> due = std::move(pending_);
    pending_.clear();
    for (auto& entry : due) entry.second();
  }
  std::size_t pending() const { return pending_.size(); }

 private:
  std::map<int, std::function<void()>> pending_;
  int next_ = 0;
};

using testing_timers::ManualTimers;

// Holds a document of one page with one rectangle, and what a canvas surface needs around it. The
// canvas is declared last and so destroyed first, while the scene, viewport, refresh and timers it
// refers to are still alive.
class CanvasSurfaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    page = doc.createPage().id;
    node = add(R"({"x": 20, "y": 20, "width": 30, "height": 30})");
    scene = std::make_unique<SceneGraph>(doc);
  }

  std::string add(const std::string& init, NodeType type = NodeType::rectangle) {
    Node made = doc.make(type, parseJson(init));
    std::string id = made.id;
    doc.apply({Operation::insert(std::move(made), page)}, "Add");
    return id;
  }

  CanvasSurface& make() {
    // The callbacks read the fixture's fields when called, so a test can change metrics or inputs
    // after make(). The comma expression counts the measurement and then returns the metrics.
    CanvasSurfaceHost host{refresh, timers, [this] { return ++measures, metrics; }, [this] { return inputs; },
                           [this](DrawingSurface&, const Viewport&) { ++overlays; }, [this] { ++relayouts; },
                           {}};
    canvas = std::make_unique<CanvasSurface>(doc, *scene, viewport, screen, overlay, std::move(host));
    return *canvas;
  }

  /// Draws on the screen surface itself (not on the frame cache's buffer).
  std::size_t screenLines(std::string_view start) const {
    std::size_t n = 0;
    // rfind from position 0 matches only at the start of the line, so "fill" also counts fillRect
    // and fillText.
    for (const std::string& line : screen->lines()) n += line.rfind(start, 0) == 0;
    return n;
  }
  std::size_t presents() const { return screenLines("drawImage"); }
  /// Fills and strokes made straight on the screen, not copies of the buffer.
  std::size_t directPaint() const { return screenLines("fill") + screenLines("stroke"); }

  KovraDocument doc;
  std::string page, node;
  std::unique_ptr<SceneGraph> scene;
  Viewport viewport;
  ManualRefresh refresh;
  ManualTimers timers;
  HostMetrics metrics{300, 200, 0, 0, 1};
  FrameInputs inputs;
  int measures = 0, overlays = 0, relayouts = 0;
  std::shared_ptr<RecordingSurface> screen = std::make_shared<RecordingSurface>(10, 10);
  std::shared_ptr<RecordingSurface> overlay = std::make_shared<RecordingSurface>(10, 10);
  std::unique_ptr<CanvasSurface> canvas;
};

TEST_F(CanvasSurfaceTest, FirstRefreshSizesBothSurfacesToTheHost) {
  make();
  EXPECT_EQ(refresh.pending(), 1u);
  refresh.tick();
  EXPECT_EQ(screen->width(), 300);
  EXPECT_EQ(screen->height(), 200);
  EXPECT_EQ(overlay->width(), 300);
  EXPECT_EQ(overlay->height(), 200);
  EXPECT_EQ(presents(), 1u);
  EXPECT_EQ(overlays, 1);
  EXPECT_EQ(canvas->frameCache().stats().full, 1u);
}

TEST_F(CanvasSurfaceTest, RequestsInOneRefreshDrawOnce) {
  make();
  refresh.tick();
  screen->clearLines();
  canvas->requestFrame();
  canvas->requestFrame();
  canvas->requestOverlay();
  viewport.panBy(-5, 0);  // camera changes request frames too
  EXPECT_EQ(refresh.pending(), 1u);
  refresh.tick();
  EXPECT_EQ(presents(), 1u);
  // The first frame painted one overlay, and the four requests here add only one more.
  EXPECT_EQ(overlays, 2);
  EXPECT_EQ(canvas->frameCache().stats().pan, 1u);
  EXPECT_EQ(refresh.pending(), 0u);
}

TEST_F(CanvasSurfaceTest, AnOverlayRequestThenAFrameRequestDrawsTheScene) {
  make();
  refresh.tick();
  screen->clearLines();
  canvas->requestOverlay();
  // The edit asks for a scene frame itself, which has to widen the overlay-only refresh already
  // scheduled.
  doc.apply({Operation::set(node, "x", Value(60))}, "Move");
  EXPECT_EQ(refresh.pending(), 1u);
  refresh.tick();
  EXPECT_EQ(presents(), 1u);
  EXPECT_EQ(canvas->frameCache().stats().damage, 1u);
}

TEST_F(CanvasSurfaceTest, OverlayRequestsLeaveTheSceneAlone) {
  make();
  refresh.tick();
  screen->clearLines();
  overlay->clearLines();
  canvas->requestOverlay();
  canvas->requestOverlay();
  EXPECT_EQ(refresh.pending(), 1u);
  refresh.tick();
  EXPECT_TRUE(screen->lines().empty());
  EXPECT_EQ(overlays, 2);
  // The overlay is cleared whole before it is painted.
  EXPECT_TRUE(overlay->has("clearRect 0 0 300 200"));
}

TEST_F(CanvasSurfaceTest, RequestsWhileSuspendedFireOnceOnResume) {
  make();
  refresh.tick();
  std::function<void()> outer = canvas->suspendRendering();
  std::function<void()> inner = canvas->suspendRendering();
  canvas->requestOverlay();
  canvas->requestFrame();
  EXPECT_EQ(refresh.pending(), 0u);
  inner();
  inner();  // only once: the outer suspension still holds
  EXPECT_TRUE(canvas->suspended());
  EXPECT_EQ(refresh.pending(), 0u);
  outer();
  EXPECT_FALSE(canvas->suspended());
  EXPECT_EQ(refresh.pending(), 1u);
  refresh.tick();
  // The overlay and frame requests were joined into one refresh on resume.
  EXPECT_EQ(overlays, 2);
  // Both suspensions have ended, so calling their functions again must not ask for a frame.
  outer();
  inner();
  EXPECT_EQ(refresh.pending(), 0u);
  // Nothing was wanted during this suspension: resuming asks for nothing.
  canvas->suspendRendering()();
  EXPECT_EQ(refresh.pending(), 0u);
}

TEST_F(CanvasSurfaceTest, ARefreshScheduledBeforeASuspensionWaitsForTheResume) {
  make();
  std::function<void()> resume = canvas->suspendRendering();
  // Runs the refresh that construction scheduled; it must draw nothing, and so must a direct
  // draw(), until the resume asks again.
  refresh.tick();
  EXPECT_EQ(presents(), 0u);
  EXPECT_EQ(overlays, 0);
  canvas->draw();
  EXPECT_EQ(presents(), 0u);
  resume();
  refresh.tick();
  EXPECT_EQ(presents(), 1u);
}

TEST_F(CanvasSurfaceTest, WorkspaceSuspensionShrinksAfterOneAndAHalfSecondsAndResumeRestores) {
  make();
  refresh.tick();
  std::function<void()> resume = canvas->suspendWorkspaceRendering();
  // One millisecond short of the 1500 at which the surfaces shrink to 1 × 1 and the cached frame
  // is dropped.
  timers.advance(1499);
  EXPECT_EQ(screen->width(), 300);
  EXPECT_TRUE(canvas->frameCache().state());
  timers.advance(1);
  EXPECT_EQ(screen->width(), 1);
  EXPECT_EQ(screen->height(), 1);
  EXPECT_EQ(overlay->width(), 1);
  EXPECT_EQ(overlay->height(), 1);
  EXPECT_FALSE(canvas->frameCache().state());
  canvas->requestFrame();
  EXPECT_EQ(refresh.pending(), 0u);

  resume();
  // The size is back at once, before any refresh runs, while the picture waits for the tick below.
  EXPECT_EQ(screen->width(), 300);
  EXPECT_EQ(screen->height(), 200);
  EXPECT_EQ(overlay->width(), 300);
  EXPECT_EQ(refresh.pending(), 1u);
  std::size_t full = canvas->frameCache().stats().full;
  refresh.tick();
  // The cache lost its frame with the release, so this one has to be painted in full.
  EXPECT_EQ(canvas->frameCache().stats().full, full + 1);
  resume();
  EXPECT_EQ(refresh.pending(), 0u);
}

TEST_F(CanvasSurfaceTest, AShortWorkspaceSuspensionKeepsTheSurfacesButRedraws) {
  make();
  refresh.tick();
  std::function<void()> resume = canvas->suspendWorkspaceRendering();
  timers.advance(1000);
  resume();
  timers.advance(1000);  // the release was cancelled
  EXPECT_EQ(screen->width(), 300);
  EXPECT_FALSE(canvas->frameCache().state());  // invalidated
  EXPECT_EQ(refresh.pending(), 1u);
}

TEST_F(CanvasSurfaceTest, AMovedElementReframesTheCameraSoContentStaysInPlace) {
  make();
  refresh.tick();
  viewport.setZoom(2);
  // With zoom 2 and the camera at (10, 5), world point (40, 40) shows at ((40 − 10) · 2, (40 − 5)
  // · 2) = (60, 70).
  viewport.setState(ViewportPatch{10, 5, std::nullopt, std::nullopt, std::nullopt});
  const Point before = viewport.worldToScreen(40, 40);
  metrics.left = 30;
  metrics.top = -8;
  canvas->resize();
  const Point after = viewport.worldToScreen(40, 40);
  // On screen the point sits at the element's position plus its place on the canvas.
  EXPECT_DOUBLE_EQ(after.x + 30, before.x);
  EXPECT_DOUBLE_EQ(after.y - 8, before.y);
  // The element moved 30 right and 8 up, which is 15 and −4 in world units at zoom 2: 10 + 15 = 25
  // and 5 − 4 = 1. The point is then at (30, 78) on the canvas, and 30 + 30 and 78 − 8 give the
  // old (60, 70).
  EXPECT_DOUBLE_EQ(viewport.x(), 25);
  EXPECT_DOUBLE_EQ(viewport.y(), 1);
  EXPECT_EQ(viewport.width(), 300);
}

TEST_F(CanvasSurfaceTest, DevicePixelRatioIsCappedAtTwo) {
  struct Case {
    double reported, used;
  };
  // Above 2 the ratio is cut to 2, and zero or a negative one counts as 1. Sizes are rounded after
  // scaling: a height of 100.4 becomes 151 at 1.5 (150.6) and 201 at 2 (200.8).
  for (Case c : {Case{3, 2}, Case{1.5, 1.5}, Case{2, 2}, Case{0, 1}, Case{-1, 1}}) {
    metrics = {150, 100.4, 0, 0, c.reported};
    make();
    refresh.tick();
    EXPECT_EQ(viewport.dpr(), c.used) << c.reported;
    EXPECT_EQ(screen->width(), static_cast<int>(std::round(150 * c.used))) << c.reported;
    EXPECT_EQ(overlay->height(), static_cast<int>(std::round(100.4 * c.used))) << c.reported;
    EXPECT_EQ(canvas->renderer().size().dpr, c.used) << c.reported;
    // The overlay is painted in screen pixels.
    EXPECT_TRUE(overlay->has("setTransform " + testing::formatNumber(c.used) + " 0 0 " +
                             testing::formatNumber(c.used) + " 0 0"))
        << c.reported;
  }
}

TEST_F(CanvasSurfaceTest, ObservedResizesCoalesceIntoTheRefreshThatDraws) {
  make();
  refresh.tick();
  int measured = measures;
  metrics.width = 400;
  canvas->hostResized();
  canvas->hostResized();
  canvas->hostResized();
  // Measuring waits for the refresh, so three notices cost one measurement.
  EXPECT_EQ(measures, measured);
  EXPECT_EQ(refresh.pending(), 1u);
  screen->clearLines();
  refresh.tick();
  EXPECT_EQ(measures, measured + 1);
  EXPECT_EQ(screen->width(), 400);
  EXPECT_EQ(presents(), 1u);
  EXPECT_EQ(refresh.pending(), 0u);
}

TEST_F(CanvasSurfaceTest, OutlineViewDrawsDirectlyAndLeavesTheCacheEmpty) {
  make();
  refresh.tick();
  EXPECT_TRUE(canvas->frameCache().state());
  inputs.outlines = OutlineView{};
  doc.apply({Operation::set(node, "x", Value(60))}, "Move");
  screen->clearLines();
  refresh.tick();
  EXPECT_FALSE(canvas->frameCache().state());
  EXPECT_EQ(canvas->frameCache().stats().full, 1u);  // only the first frame went through it
  EXPECT_EQ(presents(), 0u);
  EXPECT_GT(directPaint(), 0u);
  EXPECT_TRUE(scene->takeDamage().rects.empty());  // discarded
  EXPECT_EQ(overlays, 2);
}

TEST_F(CanvasSurfaceTest, UnordinaryFramesDrawDirectly) {
  std::string text = add(R"({"x": 0, "y": 100, "width": 80, "height": 20, "characters": "Hello"})", NodeType::text);
  struct Case {
    const char* name;
    std::function<void(FrameInputs&)> set;
  };
  const std::vector<Case> cases = {
      {"untruncated text", [&text](FrameInputs& in) { in.untruncated = text; }},
      {"motion preview", [](FrameInputs& in) { in.motionPreview = [] { return DrawItems{}; }; }},
      {"outline view with hidden layers", [](FrameInputs& in) { in.outlines = OutlineView{true, false}; }},
  };
  for (const Case& c : cases) {
    // Ordinary inputs come back before the new canvas paints, so each case starts from a cached
    // frame that its change must throw away. The new canvas counts its frames from zero.
    inputs = {};
    make();
    refresh.tick();
    ASSERT_TRUE(canvas->frameCache().state()) << c.name;
    c.set(inputs);
    canvas->requestFrame();
    screen->clearLines();
    refresh.tick();
    EXPECT_FALSE(canvas->frameCache().state()) << c.name;
    EXPECT_EQ(presents(), 0u) << c.name;
    EXPECT_EQ(canvas->frameCache().stats().full, 1u) << c.name;
  }
}

TEST_F(CanvasSurfaceTest, MotionPreviewItemsReplaceTheDocumentsOwn) {
  make();
  refresh.tick();
  bool built = false;
  inputs.motionPreview = [&built] {
    built = true;
    return DrawItems{};
  };
  canvas->requestFrame();
  screen->clearLines();
  refresh.tick();
  EXPECT_TRUE(built);
  // directPaint() counts lines of fills and strokes, so equality means that nothing but fillRect
  // was painted.
  EXPECT_EQ(directPaint(), screenLines("fillRect"));  // the background only: the preview is empty
}

TEST_F(CanvasSurfaceTest, FrameOptionsFollowThePageAndTheEditor) {
  make();
  refresh.tick();
  RenderOptions options = canvas->frameOptions();
  EXPECT_EQ(options.background, "#f5f5f7");
  EXPECT_FALSE(options.dotGrid);
  EXPECT_FALSE(options.showGrid);
  EXPECT_EQ(options.detailThresholdPx, 4);
  EXPECT_TRUE(options.previewRasterImages);
  ASSERT_TRUE(options.visible);
  // At zoom 1 the visible area reaches 64 pixels past the canvas on each side, so the width is 300
  // + 2 · 64 = 428.
  EXPECT_DOUBLE_EQ(options.visible->x, -64);
  EXPECT_DOUBLE_EQ(options.visible->width, 300 + 128);
  ASSERT_TRUE(options.itemFor);
  EXPECT_NE(options.itemFor(node), nullptr);

  doc.apply({Operation::set(page, "backgroundColor", Value("#202020")), Operation::set(page, "kind", Value("riff"))},
            "Page");
  inputs.grid = true;
  inputs.frameOutlines = true;
  viewport.setZoom(2, 0, 0);
  options = canvas->frameOptions();
  EXPECT_EQ(options.background, "#202020");
  EXPECT_EQ(options.dotGrid, 24);
  EXPECT_TRUE(options.showGrid);
  EXPECT_TRUE(options.frameOutlines);
  EXPECT_FALSE(options.maskOutlines);
  // The margin stays 64 screen pixels, which is 64 / 2 = 32 world units at zoom 2.
  EXPECT_DOUBLE_EQ(options.visible->x, -32);
}

TEST_F(CanvasSurfaceTest, ArrivingFontsRedrawOnlyWhenTheDocumentUsesThem) {
  add(R"({"characters": "Hi", "style": {"fontFamily": "Source Serif"}})", NodeType::text);
  make();
  refresh.tick();
  canvas->fontsLoaded(std::vector<std::string>{"Roboto Mono"});
  EXPECT_EQ(refresh.pending(), 0u);
  EXPECT_TRUE(canvas->frameCache().state());
  // Matches "Source Serif" although the case differs, so the layout is redone, the cached frame
  // dropped and a refresh scheduled.
  canvas->fontsLoaded(std::vector<std::string>{"source serif"});
  EXPECT_EQ(refresh.pending(), 1u);
  EXPECT_FALSE(canvas->frameCache().state());
  EXPECT_EQ(relayouts, 1);
  refresh.tick();
  canvas->fontsLoaded(std::nullopt);  // the platform does not say which: assume they matter
  EXPECT_EQ(refresh.pending(), 1u);
  EXPECT_EQ(relayouts, 2);
}

TEST(DocumentUsesFontFamily, ReadsStylesRunsAndCssLists) {
  KovraDocument doc;
  std::string page = doc.createPage().id;
  auto text = [&](const char* init) {
    doc.apply({Operation::insert(doc.make(NodeType::text, parseJson(init)), page)}, "Add");
  };
  text(R"({"characters": "a"})");
  text(R"({"characters": "bb", "runs": [{"start": 0, "end": 1, "style": {"fontFamily": "Fira Code"}}]})");
  text(R"({"characters": "c", "style": {"fontFamily": "\"Noto Sans Arabic\", serif"}})");
  struct Case {
    std::vector<std::string> families;
    bool used;
  };
  // No text names Inter, so its match comes from the style a text has by default. "Noto Sans" must
  // not match "Noto Sans Arabic": whole names are compared, ignoring case and quotes.
  for (const Case& c : std::vector<Case>{{{"Inter"}, true},
                                         {{"fira code"}, true},
                                         {{"Noto Sans Arabic"}, true},
                                         {{"\"Noto Sans Arabic\""}, true},
                                         {{"Noto Sans"}, false},
                                         {{}, false},
                                         {{"Lato", "FIRA CODE"}, true}}) {
    EXPECT_EQ(documentUsesFontFamily(doc, c.families), c.used) << (c.families.empty() ? "" : c.families[0]);
  }
}

TEST_F(CanvasSurfaceTest, TheCrispRepaintAfterAPanAsksForAFrame) {
  make();
  refresh.tick();
  // The pan is first served by a pan frame, and the full repaint follows from a timer within 120
  // ms, through a scheduled refresh.
  viewport.panBy(-10.4, 0);
  refresh.tick();
  EXPECT_EQ(canvas->frameCache().stats().pan, 1u);
  EXPECT_EQ(refresh.pending(), 0u);
  timers.advance(120);
  EXPECT_EQ(refresh.pending(), 1u);
  refresh.tick();
  EXPECT_EQ(canvas->frameCache().stats().full, 2u);
}

TEST_F(CanvasSurfaceTest, AFailedFrameLeavesSchedulingWorking) {
  make();
  refresh.tick();
  bool fail = true;
  inputs.motionPreview = [&fail] {
    if (fail) throw std::runtime_error("The preview broke.");
    return DrawItems{};
  };
  canvas->requestFrame();
  // The exception passes through tick(); the cached frame must be gone and the next request must
  // still be able to schedule.
  EXPECT_THROW(refresh.tick(), std::runtime_error);
  EXPECT_FALSE(canvas->frameCache().state());
  fail = false;
  canvas->requestFrame();
  EXPECT_EQ(refresh.pending(), 1u);
  refresh.tick();
  // The failed frame did not get as far as the overlay, so only the first and the last count.
  EXPECT_EQ(overlays, 2);
}

TEST_F(CanvasSurfaceTest, InvalidateFrameRepaintsInFull) {
  make();
  refresh.tick();
  canvas->invalidateFrame();
  EXPECT_FALSE(canvas->frameCache().state());
  refresh.tick();
  EXPECT_EQ(canvas->frameCache().stats().full, 2u);
}

TEST_F(CanvasSurfaceTest, ResumeFunctionsOutliveTheSurfaceHarmlessly) {
  make();
  std::function<void()> resume = canvas->suspendRendering();
  std::function<void()> workspace = canvas->suspendWorkspaceRendering();
  canvas.reset();
  EXPECT_EQ(refresh.pending(), 0u);  // the scheduled refresh was cancelled
  // Passes the 1500 ms at which the pending release would have touched the destroyed canvas.
  timers.advance(2000);
  resume();
  workspace();
  viewport.panBy(10, 10);  // no longer subscribed
  doc.apply({Operation::set(node, "x", Value(1))}, "Move");
  EXPECT_EQ(refresh.pending(), 0u);
}

TEST_F(CanvasSurfaceTest, RefusesASceneOfAnotherDocument) {
  KovraDocument other;
  other.createPage();
  SceneGraph otherScene(other);
  CanvasSurfaceHost host{refresh, timers, [this] { return metrics; }, {}, {}, {}, {}};
  EXPECT_THROW(CanvasSurface(doc, otherScene, viewport, screen, overlay, host), std::invalid_argument);
}

}  // namespace
}  // namespace kovra
