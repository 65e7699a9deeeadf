/*
 * Checks how a page or a single node becomes a render target and then drawn items. The tests add
 * nodes to the fixture's document, build a SceneGraph over it and ask pageRenderTarget for a frame
 * in page units and a pixel size at a given scale. One test passes such targets to renderPage over
 * a recording surface and compares the counts it returns; the last covers the image resolver cache
 * by itself. Each scene is built after the nodes it has to see.
 */
#include <gtest/gtest.h>

#include "kovra/canvas/render-page.hpp"
#include "kovra/document-model/json.hpp"
#include "page-fixture.hpp"
#include "recording-surface.hpp"

#include <cmath>

namespace kovra {
namespace {

class RenderPageTest : public PageFixture {};

void expectFrame(const RenderTarget& target, Rectangle want) {
  EXPECT_NEAR(target.frame.x, want.x, 1e-9);
  EXPECT_NEAR(target.frame.y, want.y, 1e-9);
  EXPECT_NEAR(target.frame.width, want.width, 1e-9);
  EXPECT_NEAR(target.frame.height, want.height, 1e-9);
}

TEST_F(RenderPageTest, APageIsFramedByItsVisibleChildrenAndAnEmptyOneByOnePixel) {
  {
    SceneGraph scene(doc, page);
    RenderTarget empty = pageRenderTarget(doc, scene, page, 3);
    expectFrame(empty, {0, 0, 1, 1});
    EXPECT_EQ(empty.width, 3);
    EXPECT_TRUE(empty.wholePage);
  }
  add(NodeType::rectangle, page, R"({"x": 10, "y": 20, "width": 30, "height": 40})");
  add(NodeType::rectangle, page, R"({"x": 50, "y": 70, "width": 10, "height": 10})");
  // Counting this hidden node would pull the frame's corner to -500, -500. Without it x runs from
  // 10 to 60 and y from 20 to 80, so 50 by 60 units become 75 by 90 pixels at scale 1.5.
  add(NodeType::rectangle, page, R"({"x": -500, "y": -500, "width": 10, "height": 10, "visible": false})");
  SceneGraph scene(doc, page);
  RenderTarget target = pageRenderTarget(doc, scene, page, 1.5);
  expectFrame(target, {10, 20, 50, 60});
  EXPECT_EQ(target.width, 75);
  EXPECT_EQ(target.height, 90);
}

TEST_F(RenderPageTest, ANodeUsesItsBoundsOrItsChildrenWhenItHasNoArea) {
  std::string frame = add(NodeType::frame, page, R"({"x": 100, "y": 50, "width": 20, "height": 10})");
  // With no area of its own, this frame is framed by its child: 300 + 5 = 305 across and 6 down.
  std::string flat = add(NodeType::frame, page, R"({"x": 300, "y": 0, "width": 0, "height": 0, "clipsContent": false})");
  add(NodeType::rectangle, flat, R"({"x": 5, "y": 6, "width": 7, "height": 8})");
  SceneGraph scene(doc, page);
  RenderTarget framed = pageRenderTarget(doc, scene, frame, 0.26);
  expectFrame(framed, {100, 50, 20, 10});
  EXPECT_FALSE(framed.wholePage);
  // round(20 × 0.26) = 5, and a side never goes below one pixel: round(10 × 0.26) = 3.
  EXPECT_EQ(framed.width, 5);
  EXPECT_EQ(framed.height, 3);
  EXPECT_EQ(pageRenderTarget(doc, scene, frame, 0.01).height, 1);
  expectFrame(pageRenderTarget(doc, scene, flat, 1), {305, 6, 7, 8});
  EXPECT_THROW(pageRenderTarget(doc, scene, "nope", 1), std::invalid_argument);
}

TEST_F(RenderPageTest, SizesPastTheSurfaceLimitsAreRefusedWithTheirPixelCount) {
  add(NodeType::rectangle, page, R"({"width": 5000, "height": 5000})");
  SceneGraph scene(doc, page);
  // The accepted side of the limit: 5000 × 1.6 gives 8000 pixels a side, while scale 2 below gives
  // 10000 and is refused.
  EXPECT_EQ(pageRenderTarget(doc, scene, page, 1.6).width, 8000);
  struct Case {
    double scale;
    const char* pixels;
  };
  // 5e20 pixels a side is past any integer type the size could have been printed through.
  for (const Case& c : {Case{2, "10000×10000"}, Case{7, "35000×35000"},
                        Case{1e17, "500000000000000000000×500000000000000000000"}}) {
    try {
      pageRenderTarget(doc, scene, page, c.scale);
      // If nothing were thrown, the catch block would be skipped and the case would pass
      // unnoticed.
      ADD_FAILURE() << "scale " << c.scale << " was accepted";
    } catch (const RenderSizeError& e) {
      EXPECT_EQ(e.what(), "That would be " + std::string(c.pixels) +
                              " pixels, more than can be rendered; try a smaller scale.");
    }
  }
  for (double scale : {0.0, -1.0, std::nan(""), HUGE_VAL}) {
    EXPECT_THROW(pageRenderTarget(doc, scene, page, scale), std::invalid_argument) << scale;
  }
}

TEST_F(RenderPageTest, ANodeAloneDrawsOnlyItsOwnSubtree) {
  std::string frame = add(NodeType::frame, page, R"({"x": 0, "y": 0, "width": 50, "height": 50})");
  add(NodeType::rectangle, frame, R"({"x": 5, "y": 5, "width": 10, "height": 10})");
  // This sibling lies inside the frame's box, so it has to be left out by its place in the tree,
  // not by position: 2 items for the frame, 3 for the page.
  add(NodeType::rectangle, page, R"({"x": 10, "y": 10, "width": 10, "height": 10})");
  SceneGraph scene(doc, page);
  auto surface = std::make_shared<testing::RecordingSurface>();
  Canvas2DRenderer renderer(surface, rasterRendererOptions());
  RenderTarget node = pageRenderTarget(doc, scene, frame, 1);
  renderer.resize(node.width, node.height, 1);
  EXPECT_EQ(renderPage(renderer, scene, doc, node, nullptr), 2u);
  EXPECT_EQ(renderPage(renderer, scene, doc, pageRenderTarget(doc, scene, page, 1), nullptr), 3u);
}

TEST(MemoizedImages, AsksOncePerAssetAndRemembersMissingOnes) {
  int asked = 0;
  ImageResolver resolve = memoizedImages([&](std::string_view) -> std::shared_ptr<SurfaceImage> {
    ++asked;
    return nullptr;
  });
  // The copy has to share the cache with the original: "a" is asked for once even though the
  // answer was null, then "b" once, which makes 2.
  ImageResolver copy = resolve;
  EXPECT_EQ(resolve("a"), nullptr);
  EXPECT_EQ(copy("a"), nullptr);
  copy("b");
  EXPECT_EQ(asked, 2);
}

}  // namespace
}  // namespace kovra
