#include <gtest/gtest.h>

#include <cmath>

#include "hit-test-fixture.hpp"
#include "kovra/canvas/selection-frame.hpp"

namespace kovra {
namespace {

using testing::PageFixture;

constexpr double QUARTER_TURN = PI / 2;

std::string hitName(const SelectionFrame& frame, double x, double y, double half = HANDLE_SIZE) {
  std::optional<HandleKind> kind = hitFrameHandle(frame, x, y, half);
  return kind ? std::string(handleKindName(*kind)) : "none";
}

struct HandleCase {
  double x, y;
  const char* expected;
};

TEST(SelectionFrame, HandlesAndRotationZonesOfAnUnturnedFrame) {
  SelectionFrame frame = frameFromRect({100, 100, 200, 100});
  EXPECT_EQ(frame, (SelectionFrame{200, 150, 200, 100, 0}));
  const HandleCase cases[] = {
      // The eight handles in order, on their points and at the edge of their squares.
      {100, 100, "nw"}, {200, 100, "n"}, {300, 100, "ne"}, {300, 150, "e"},
      {300, 200, "se"}, {200, 200, "s"}, {100, 200, "sw"}, {100, 150, "w"},
      {92, 92, "nw"}, {208, 108, "n"},
      // Inside the frame but off the handles: nothing.
      {109, 100, "none"}, {200, 150, "none"},
      // Just outside a corner: the rotation ring, strictly between 8 and 30 pixels away.
      {90, 90, "rotate-nw"}, {100, 80, "rotate-nw"}, {100, 70.5, "rotate-nw"}, {100, 70, "none"},
      {320, 80, "rotate-ne"}, {320, 220, "rotate-se"}, {80, 220, "rotate-sw"},
      {75, 75, "none"},
      // Outside an edge away from the corners.
      {200, 80, "none"},
  };
  for (const HandleCase& test : cases) {
    EXPECT_EQ(hitName(frame, test.x, test.y), test.expected) << test.x << ", " << test.y;
  }
  EXPECT_EQ(hitHandle({100, 100, 200, 100}, 300, 200), HandleKind::se);
  // A wider hit half-size moves the ring outwards with it.
  EXPECT_EQ(hitName(frame, 88, 88, 12), "nw");
  EXPECT_EQ(hitName(frame, 100, 70, 12), "rotate-nw");
}

TEST(SelectionFrame, TurnedFrameIsTestedInItsOwnAxes) {
  SelectionFrame frame{0, 0, 200, 100, QUARTER_TURN};
  std::array<Handle, 8> handles = frameHandles(frame);
  // A quarter turn clockwise on screen takes the top-left corner to the top-right.
  EXPECT_NEAR(handles[0].x, 50, 1e-9);
  EXPECT_NEAR(handles[0].y, -100, 1e-9);
  EXPECT_EQ(handles[3].kind, HandleKind::e);
  EXPECT_NEAR(handles[3].x, 0, 1e-9);
  EXPECT_NEAR(handles[3].y, 100, 1e-9);
  EXPECT_EQ(hitName(frame, 50, -100), "nw");
  EXPECT_EQ(hitName(frame, 0, 100), "e");
  // Where the unturned top-left corner would be: outside the turned frame, near nothing.
  EXPECT_EQ(hitName(frame, -100, -50), "none");
  // Inside the turned frame (40 across its short side) but outside the unturned one.
  EXPECT_EQ(hitName(frame, 30, 90), "none");
  EXPECT_EQ(hitName(frame, 50, -120), "rotate-nw");

  std::array<Point, 4> corners = frameCorners(frame);
  const Point expected[] = {{50, -100}, {50, 100}, {-50, 100}, {-50, -100}};
  for (std::size_t i = 0; i < corners.size(); ++i) {
    EXPECT_NEAR(corners[i].x, expected[i].x, 1e-9) << i;
    EXPECT_NEAR(corners[i].y, expected[i].y, 1e-9) << i;
  }
}

TEST(SelectionFrame, TouchHitSizeFollowsTheShorterSide) {
  struct Case {
    double width, height;
    bool coarse;
    double expected;
  };
  const Case cases[] = {{200, 100, false, 8}, {200, 100, true, 22}, {40, 400, true, 10}, {20, 20, true, 8},
                        {0, 0, true, 8}};
  for (const Case& test : cases) {
    EXPECT_EQ(handleHitHalf({0, 0, test.width, test.height, 0}, test.coarse), test.expected)
        << test.width << " x " << test.height;
  }
}

TEST(SelectionFrame, CursorsTurnWithTheFrame) {
  EXPECT_EQ(HANDLE_CURSORS[static_cast<std::size_t>(HandleKind::nw)], "nwse-resize");
  EXPECT_EQ(HANDLE_CURSORS[static_cast<std::size_t>(HandleKind::s)], "ns-resize");
  EXPECT_EQ(HANDLE_CURSORS[static_cast<std::size_t>(HandleKind::sw)], "nesw-resize");
  EXPECT_EQ(HANDLE_CURSORS[static_cast<std::size_t>(HandleKind::w)], "ew-resize");
  EXPECT_EQ(HANDLE_CURSORS[static_cast<std::size_t>(HandleKind::rotateSe)], "grab");
  EXPECT_EQ(handleCursor(HandleKind::e, 0), "ew-resize");
  EXPECT_EQ(handleCursor(HandleKind::e, QUARTER_TURN), "ns-resize");
  EXPECT_EQ(handleCursor(HandleKind::nw, PI / 4), "ns-resize");
  EXPECT_EQ(handleCursor(HandleKind::n, -PI / 4), "nwse-resize");
  EXPECT_EQ(handleCursor(HandleKind::se, PI), "nwse-resize");
  EXPECT_EQ(handleCursor(HandleKind::rotateNw, 1), "grab");
}

TEST(SelectionFrame, FrameOfTheSelection) {
  PageFixture fixture({
      {"plain", "rectangle", nullptr, R"({"x":10,"y":20,"width":100,"height":50})"},
      {"turned", "rectangle", nullptr, R"({"x":300,"y":0,"width":100,"height":40,"rotation":0.5})"},
      {"group", "group", nullptr, R"({"x":0,"y":300,"width":100,"height":100,"rotation":0.5})"},
      {"inGroup", "rectangle", "group", R"({"x":0,"y":0,"width":100,"height":100})"},
  });
  Viewport viewport;
  viewport.resize(800, 600);
  ViewportPatch camera;
  camera.x = -10;
  camera.y = 5;
  camera.zoom = 2;
  viewport.setState(camera);
  SceneGraph& scene = fixture.scene();

  std::optional<SelectionFrame> plain = selectionFrame(scene, viewport, {"plain"});
  ASSERT_TRUE(plain);
  EXPECT_EQ(*plain, frameFromRect({40, 30, 200, 100}));

  std::optional<SelectionFrame> turned = selectionFrame(scene, viewport, {"turned"});
  ASSERT_TRUE(turned);
  EXPECT_NEAR(turned->cx, (350 + 10) * 2, 1e-9);
  EXPECT_NEAR(turned->cy, (20 - 5) * 2, 1e-9);
  EXPECT_NEAR(turned->width, 200, 1e-9);
  EXPECT_NEAR(turned->height, 80, 1e-9);
  EXPECT_NEAR(turned->angle, 0.5, 1e-12);

  // A turned group and a selection of several nodes take the union bounds, unturned.
  std::optional<SelectionFrame> group = selectionFrame(scene, viewport, {"group"});
  ASSERT_TRUE(group);
  EXPECT_EQ(group->angle, 0);
  std::optional<SelectionFrame> both = selectionFrame(scene, viewport, {"plain", "turned"});
  ASSERT_TRUE(both);
  EXPECT_EQ(both->angle, 0);
  std::optional<Rectangle> bounds = scene.unionBounds({"plain", "turned"});
  ASSERT_TRUE(bounds);
  EXPECT_NEAR(both->width, bounds->width * 2, 1e-9);
  EXPECT_FALSE(selectionFrame(scene, viewport, {"missing"}));
}

}  // namespace
}  // namespace kovra
