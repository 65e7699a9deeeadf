/*
 * Checks the canvas camera: how Viewport maps between screen and world, zooms about a point, fits
 * rectangles, notifies its listeners and logs its jumps, and how wheel and pinch input drive it.
 * The tests start from a sized viewport made by canvas and change it step by step, so the expected
 * values often depend on the calls before them. The camera position is the world point at the
 * canvas's top left corner, and a pan in pixels is divided by the zoom.
 */
#include <gtest/gtest.h>

#include "kovra/canvas/viewport.hpp"
#include "kovra/canvas/wheel.hpp"

#include <cmath>

namespace kovra {
namespace {

// Sets the size first, because fitting and centring need the canvas dimensions.
Viewport canvas(double width = 800, double height = 600) {
  Viewport viewport;
  viewport.resize(width, height);
  return viewport;
}

TEST(Viewport, ConversionsAndVisibleRect) {
  Viewport v = canvas();
  v.setState({100, 50, 2, {}, {}});
  // 200 / 2 + 100 = 200 and 100 / 2 + 50 = 100. This point has the same coordinates in both
  // systems, so the way back gives the same numbers.
  Point world = v.screenToWorld(200, 100);
  EXPECT_DOUBLE_EQ(world.x, 200);
  EXPECT_DOUBLE_EQ(world.y, 100);
  Point screen = v.worldToScreen(200, 100);
  EXPECT_DOUBLE_EQ(screen.x, 200);
  EXPECT_DOUBLE_EQ(screen.y, 100);
  // The margin is in screen pixels: 10 / 2 = 5 world units per side, so x is 100 − 5 and the width
  // is 800 / 2 + 10.
  Rectangle visible = v.visibleRect(10);
  EXPECT_DOUBLE_EQ(visible.x, 95);
  EXPECT_DOUBLE_EQ(visible.width, 410);
  v.panBy(20, -40);
  EXPECT_DOUBLE_EQ(v.x(), 90);
  EXPECT_DOUBLE_EQ(v.y(), 70);
}

TEST(Viewport, ZoomClampsAndKeepsTheAnchorFixed) {
  struct Case {
    double start, factor, expected;
  };
  // 200 × 2 is held at 256, and 0.02 × 0.1 and a factor of 0 both end at the lower limit of 0.01.
  const Case cases[] = {{1, 2, 2}, {200, 2, 256}, {0.02, 0.1, 0.01}, {1, 0, 0.01}};
  for (const auto& c : cases) {
    Viewport v = canvas();
    v.setState({37, -12, c.start, {}, {}});
    Point before = v.screenToWorld(300, 200);
    v.zoomAt(300, 200, c.factor);
    EXPECT_DOUBLE_EQ(v.zoom(), c.expected);
    Point after = v.screenToWorld(300, 200);
    // The tolerance grows with the coordinate, which exceeds 15000 at the smallest starting zoom.
    EXPECT_NEAR(after.x, before.x, 1e-9 * std::abs(before.x) + 1e-9);
    EXPECT_NEAR(after.y, before.y, 1e-9 * std::abs(before.y) + 1e-9);
  }
  Viewport v = canvas();
  Point centre = v.screenToWorld(400, 300);
  v.setZoom(1000);
  EXPECT_DOUBLE_EQ(v.zoom(), MAX_ZOOM);
  EXPECT_NEAR(v.screenToWorld(400, 300).x, centre.x, 1e-9);
}

TEST(Viewport, FitCentresTheRectangleAndIgnoresDegenerateInput) {
  Viewport v = canvas();
  int calls = 0;
  auto unsubscribe = v.subscribe([&](const Viewport&) { ++calls; });
  // An empty rectangle, or an empty frame to fit into, leaves the camera alone and notifies
  // nobody.
  v.fit({0, 0, 0, 100});
  v.fit({0, 0, 100, 100}, 64, Rectangle{0, 0, 0, 10});
  EXPECT_EQ(calls, 0);
  v.fit({100, 100, 336, 236});
  EXPECT_EQ(calls, 1);
  // A margin of 64 on both sides leaves 672 by 472, so both ratios are 2.
  EXPECT_DOUBLE_EQ(v.zoom(), std::min((800 - 128) / 336.0, (600 - 128) / 236.0));
  Point centre = v.screenToWorld(400, 300);
  EXPECT_NEAR(centre.x, 268, 1e-9);
  EXPECT_NEAR(centre.y, 218, 1e-9);
  v.centerOn(0, 0);
  EXPECT_NEAR(v.screenToWorld(400, 300).x, 0, 1e-9);
  unsubscribe();
  v.panBy(1, 1);
  EXPECT_EQ(calls, 2);
  // A listener that unsubscribes another during a notification stops it at once.
  int second = 0;
  // Declared before the first listener, which captures it by reference, and filled in by the
  // second subscription. The pan must come after that, since calling an empty std::function
  // throws.
  std::function<void()> dropSecond;
  v.subscribe([&](const Viewport&) { dropSecond(); });
  dropSecond = v.subscribe([&](const Viewport&) { ++second; });
  v.panBy(1, 1);
  EXPECT_EQ(second, 0);
}

TEST(Viewport, LayoutChangesNotifyWithChangingLayout) {
  Viewport v = canvas();
  std::vector<bool> seen;
  v.subscribe([&](const Viewport& viewport) { seen.push_back(viewport.changingLayout()); });
  v.resize(1000, 700, 2);
  v.reframe(10, 0);
  v.reframe(0, 0);  // nothing
  v.panBy(5, 5);
  // The flag is read during the notification: set for the resize and the reframe, clear for the
  // pan. The empty reframe sends nothing.
  EXPECT_EQ(seen, (std::vector<bool>{true, true, false}));
  EXPECT_FALSE(v.changingLayout());
  EXPECT_DOUBLE_EQ(v.dpr(), 2);
  EXPECT_DOUBLE_EQ(v.x(), 10 - 5);
}

TEST(Viewport, CameraLogMergesBurstsFromOneCaller) {
  Viewport v = canvas();
  double now = 0;
  // A clock set by hand makes the merge window exact: 100 ms after the first zoom merges, and 600
  // ms after the second does not.
  v.setClock([&] { return now; });
  v.zoomAt(0, 0, 2, "wheel");
  now = 100;
  v.zoomAt(0, 0, 2, "wheel");  // merged: same caller within 500 ms
  now = 700;
  v.zoomAt(0, 0, 2, "wheel");  // a new entry
  v.panBy(1, 0, "drag");       // too small a jump to log
  v.panBy(400, 0, "drag");     // half the canvas: logged
  v.recordNavigation(Value("page"));
  v.zoomAt(0, 0, 2, "wheel");
  const auto& log = v.cameraLog();
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[0].count, 2);
  EXPECT_DOUBLE_EQ(log[0].zoom, 4);
  EXPECT_EQ(log[1].where, "wheel");
  EXPECT_EQ(log[2].where, "drag");
  EXPECT_TRUE(log[3].navigation.has_value());
  EXPECT_EQ(log[4].count, 1);  // a navigation entry is never merged into
  // Alternating callers prevent merging while the clock stands still, and alternating factors keep
  // the zoom within its limits. The log stays capped at 40 entries.
  for (int i = 0; i < 60; ++i) v.zoomAt(0, 0, i % 2 ? 2 : 0.5, i % 2 ? "a" : "b");
  EXPECT_EQ(v.cameraLog().size(), 40u);
}

TEST(Viewport, SnapsRectanglesOutwardToDevicePixels) {
  Viewport v = canvas();
  v.setState({0.25, 0, 2, {}, {}});
  v.resize(800, 600, 1.5);  // one device pixel = 1/3 world unit, counted from x = 0.25
  struct Case {
    Rectangle in, out;
  };
  const double third = 1.0 / 3;
  // There are 2 × 1.5 = 3 device pixels per world unit. In the second row the right edge at 0.8
  // lies (0.8 − 0.25) × 3 = 1.65 pixels from the origin and moves out to 2.
  const Case cases[] = {
      {{0.25, 0, third, third}, {0.25, 0, third, third}},  // already on the grid
      {{0.3, 0.1, 0.5, 0.5}, {0.25, 0, 2 * third, 2 * third}},
  };
  for (const auto& c : cases) {
    Rectangle r = snapRectToDevicePixels(c.in, v);
    EXPECT_NEAR(r.x, c.out.x, 1e-9);
    EXPECT_NEAR(r.y, c.out.y, 1e-9);
    EXPECT_NEAR(r.width, c.out.width, 1e-9);
    EXPECT_NEAR(r.height, c.out.height, 1e-9);
  }
}

TEST(Wheel, NotchesLinesAndTrackpads) {
  struct Case {
    WheelEvent event;
    bool notch;
    double factor;
  };
  // A notch zooms by 1.1 or its inverse, whatever the delta's unit. Finer deltas give exp(−delta /
  // 100), and a purely horizontal delta leaves the zoom at 1.
  const Case cases[] = {
      {{0, -100, WheelDeltaMode::pixel}, true, 1.1},
      {{0, 100, WheelDeltaMode::pixel}, true, 1 / 1.1},
      {{0, 10, WheelDeltaMode::pixel}, false, std::exp(-0.1)},
      {{0, 40.5, WheelDeltaMode::pixel}, false, std::exp(-0.405)},
      {{0, -3, WheelDeltaMode::line}, true, 1.1},
      {{5, 0, WheelDeltaMode::pixel}, false, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isWheelNotch(c.event), c.notch) << c.event.deltaY;
    EXPECT_DOUBLE_EQ(wheelZoomFactor(c.event), c.factor) << c.event.deltaY;
  }
  EXPECT_DOUBLE_EQ(wheelPixels({1, 2, WheelDeltaMode::line}).y, 32);
  EXPECT_DOUBLE_EQ(wheelPixels({1, 2, WheelDeltaMode::page}).x, 400);
  Viewport v = canvas();
  applyWheel(v, {10, 20, WheelDeltaMode::pixel});
  EXPECT_DOUBLE_EQ(v.x(), 10);
  EXPECT_DOUBLE_EQ(v.y(), 20);
  applyWheel(v, {0, -100, WheelDeltaMode::pixel, true, false, 100, 100});
  EXPECT_DOUBLE_EQ(v.zoom(), 1.1);
}

TEST(Wheel, PinchZoomsAboutTheMidpointAndRestartsWhenTooClose) {
  Viewport v = canvas();
  EXPECT_FALSE(beginPinch(v, {100, 100}, {104, 100}));
  std::optional<PinchState> pinch = beginPinch(v, {100, 100}, {200, 100});
  ASSERT_TRUE(pinch);
  movePinch(*pinch, v, {100, 100}, {205, 100});
  EXPECT_FALSE(pinch->moved);  // within the two-finger tap slop
  Point under = v.screenToWorld(200, 100);
  // The fingers are now 300 apart instead of 100, so the zoom triples. The world point at their
  // new midpoint, x = (50 + 350) / 2 = 200, must stay in place.
  movePinch(*pinch, v, {50, 100}, {350, 100});
  EXPECT_TRUE(pinch->moved);
  EXPECT_DOUBLE_EQ(v.zoom(), 3);
  EXPECT_NEAR(v.screenToWorld(200, 100).x, under.x, 1e-9);
  movePinch(*pinch, v, {0, 0}, {10000, 0});
  EXPECT_DOUBLE_EQ(v.zoom(), PINCH_MAX_ZOOM);
  movePinch(*pinch, v, {10, 10}, {12, 10});  // too close: restart, zoom kept
  EXPECT_DOUBLE_EQ(v.zoom(), PINCH_MAX_ZOOM);
  // The short distance becomes the new base, so later moves are measured from it.
  EXPECT_DOUBLE_EQ(pinch->startDistance, 2);
}

}  // namespace
}  // namespace kovra
