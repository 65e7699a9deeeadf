// The renderer drawing through the Cairo surface: pixels that show each drawing decision
// (layer isolation, masks, inner shadows, blurs) rather than the calls made.

#include <gtest/gtest.h>

#include <cmath>

#include "kovra/canvas/canvas2d-renderer.hpp"
#include "kovra/canvas/drawing-surface-cairo.hpp"
#include "renderer-fixture.hpp"

namespace kovra {
namespace {

using testing::RendererFixture;

struct Rgb {
  int r, g, b;
};

// Draws the fixture's items on an opaque 100 × 100 Cairo surface and reads pixels back.
struct CairoRender {
  // Must stay above renderer, whose initialiser reads it: members are initialised in the order
  // they are declared.
  std::shared_ptr<DrawingSurface> surface;
  Canvas2DRenderer renderer;
  // Draws the frame at once, so a test has to add its items and set the fixture's options before
  // it constructs this. The renderer and the viewport get the same size and dpr.
  explicit CairoRender(RendererFixture& f, double dpr = 1)
      : surface(createCairoSurface(1, 1, false)), renderer(surface) {
    renderer.resize(100, 100, dpr);
    f.viewport.resize(100, 100, dpr);
    renderer.render(f.list(), f.viewport, f.options);
  }
  // Takes surface pixels, not page units: a test that draws with a dpr other than 1 scales its
  // coordinates first.
  Rgb at(int x, int y) const {
    RgbaPixels p = surface->getImageData(x, y, 1, 1);
    return {p.data[0], p.data[1], p.data[2]};
  }
};

void expectNear(const Rgb& got, const Rgb& want, int tolerance, const char* what) {
  EXPECT_NEAR(got.r, want.r, tolerance) << what;
  EXPECT_NEAR(got.g, want.g, tolerance) << what;
  EXPECT_NEAR(got.b, want.b, tolerance) << what;
}

// The box spans 20 to 70 and its centred stroke 15 to 25, so x = 22 has stroke over fill and x =
// 17 stroke alone. Both must read as half blue on white, (128, 128, 255). Halving fill and stroke
// separately would leave red under the blue at x = 22, about (128, 64, 192).
TEST(Canvas2DRendererCairo, HalfOpacityStrokeDoesNotShowTheFillThrough) {
  RendererFixture f;
  f.add("rectangle", R"({"x":20,"y":20,"width":50,"height":50,"opacity":0.5,)"
                     R"("fills":[{"type":"solid","color":{"r":1,"g":0,"b":0}}],)"
                     R"("strokes":[{"paint":{"type":"solid","color":{"r":0,"g":0,"b":1}},"weight":10,"align":"center"}]})",
        0.5);
  CairoRender r(f);
  expectNear(r.at(45, 45), {255, 128, 128}, 2, "fill alone");
  expectNear(r.at(22, 45), {128, 128, 255}, 2, "stroke over the fill");
  expectNear(r.at(17, 45), {128, 128, 255}, 2, "stroke outside the fill");
  expectNear(r.at(5, 5), {255, 255, 255}, 0, "background");
}

// The node covers 5 to 15 and the shadow, moved by 75, covers 80 to 90, far outside the node's own
// box. A layer cropped to that box and its small blur would lose the shadow. The wide tolerance
// leaves room for the layer blur.
TEST(Canvas2DRendererCairo, KeepsFarShadowsOfNodesDrawnInALayer) {
  RendererFixture f;
  f.add("rectangle", R"({"x":5,"y":5,"width":10,"height":10,"fills":[{"type":"solid","color":{"r":1,"g":0,"b":0}}],)"
                     R"("effects":[{"type":"drop-shadow","color":{"r":0,"g":0,"b":1},"opacity":1,"offset":{"x":75,"y":75},"blur":0,"spread":0},)"
                     R"({"type":"layer-blur","radius":0.5}]})");
  CairoRender r(f);
  expectNear(r.at(10, 10), {255, 0, 0}, 40, "the node");
  expectNear(r.at(85, 85), {0, 0, 255}, 40, "its shadow, 75 units away");
}

// With the node's origin at 10, the outer square covers 10 to 90 and the inner one 30 to 70. Both
// outlines run the same way round, so a nonzero fill rule would paint the hole as well; only
// even-odd keeps (50, 50) white.
TEST(Canvas2DRendererCairo, EvenOddMaskLeavesItsHoleUnpainted) {
  RendererFixture f;
  f.add("vector", R"({"x":10,"y":10,"width":80,"height":80,"isMask":true,"fills":[{"type":"solid","color":{"r":1,"g":0,"b":0}}],)"
                  R"("paths":[{"data":"M0 0 L80 0 L80 80 L0 80 Z M20 20 L60 20 L60 60 L20 60 Z","closed":true,"fillRule":"evenodd"}]})");
  f.add("rectangle", R"({"width":100,"height":100,"fills":[{"type":"solid","color":{"r":0,"g":0.5,"b":0}}]})", 1, {"n1"});
  CairoRender r(f);
  expectNear(r.at(15, 50), {0, 128, 0}, 1, "inside the ring");
  expectNear(r.at(50, 50), {255, 255, 255}, 0, "the hole");
  expectNear(r.at(5, 50), {255, 255, 255}, 0, "outside the mask");
}

// Moving the shadow down by 10 leaves a black band from y = 20 to 30 inside the box, with a hard
// edge because the blur is 0. So y = 25 is black, and 40 and 78 keep the white fill.
TEST(Canvas2DRendererCairo, InnerShadowFallsInwardsFromTheOffsetSide) {
  RendererFixture f;
  f.add("rectangle", R"({"x":20,"y":20,"width":60,"height":60,"fills":[{"type":"solid","color":{"r":1,"g":1,"b":1}}],)"
                     R"("effects":[{"type":"inner-shadow","color":{"r":0,"g":0,"b":0},"opacity":1,"offset":{"x":0,"y":10},"blur":0,"spread":0}]})");
  // Grey, so that the white node can be told from what surrounds it.
  f.options.background = "#808080";
  CairoRender r(f);
  expectNear(r.at(50, 25), {0, 0, 0}, 2, "under the top edge");
  expectNear(r.at(50, 40), {255, 255, 255}, 2, "middle");
  expectNear(r.at(50, 78), {255, 255, 255}, 2, "bottom edge");
  expectNear(r.at(10, 10), {128, 128, 128}, 1, "outside");
}

TEST(Canvas2DRendererCairo, LayerBlurSpreadsPaintPastTheBox) {
  for (double dpr : {1.0, 2.0}) {
    RendererFixture f;
    f.add("rectangle", R"({"x":40,"y":40,"width":20,"height":20,"fills":[{"type":"solid","color":{"r":1,"g":0,"b":0}}],)"
                       R"("effects":[{"type":"layer-blur","radius":8}]})");
    CairoRender r(f, dpr);
    // Turns page units into surface pixels, so both ratios sample the same spot: x = 34 is read at
    // 68 when dpr is 2.
    auto at = [&](int x, int y) { return r.at(static_cast<int>(x * dpr), static_cast<int>(y * dpr)); };
    // σ = 4 units: the edge is half covered, 2σ outside a little, 4σ outside nothing.
    Rgb edge = at(40, 50), near = at(34, 50), far = at(20, 50), centre = at(50, 50);
    // Green measures how much white background is left, as the red fill has none: it rises from
    // near 0 at the centre to 255 where no paint reaches.
    EXPECT_NEAR(edge.g, 128, 20) << dpr;
    EXPECT_GT(near.g, edge.g) << dpr;
    EXPECT_LT(near.g, 255) << dpr;
    EXPECT_EQ(far.g, 255) << dpr;
    EXPECT_LT(centre.g, 40) << dpr;
    EXPECT_EQ(centre.r, 255) << dpr;
  }
}

TEST(Canvas2DRendererCairo, BackgroundBlurSoftensWhatLiesBehind) {
  for (double radius : {6.0, 40.0}) {  // the direct filter, and the reduced copy
    RendererFixture f;
    f.add("rectangle", R"({"width":50,"height":100,"fills":[{"type":"solid","color":{"r":0,"g":0,"b":0}}]})");
    // The fill has opacity 0, so the glass adds no colour of its own and the pixels inside it show
    // the blurred backdrop alone.
    std::string glass = R"({"x":20,"y":20,"width":60,"height":60,"fills":[{"type":"solid","color":{"r":1,"g":1,"b":1},"opacity":0}],)"
                        R"("effects":[{"type":"background-blur","radius":)" +
                        std::to_string(radius) + "}]}";
    f.add("rectangle", glass.c_str());
    CairoRender r(f);
    // The black/white edge at x = 50 is smeared inside the glass, sharp outside it.
    EXPECT_GT(r.at(47, 50).r, 20) << radius;
    // Without a blur these two pixels would be 0 and 255, which both limits reject. At y = 10,
    // above the glass, those exact values are required.
    EXPECT_LT(r.at(53, 50).r, 235) << radius;
    EXPECT_EQ(r.at(47, 10).r, 0) << radius;
    EXPECT_EQ(r.at(53, 10).r, 255) << radius;
  }
}

TEST(Canvas2DRendererCairo, SurvivesHostileNumbers) {
  RendererFixture f;
  const char* nodes[] = {
      R"({"x":10,"y":10,"width":1e300,"height":1e300,"fills":[{"type":"diamond-gradient","stops":[{"position":0,"color":{"r":1,"g":0,"b":0}}]}]})",
      R"({"x":10,"y":10,"width":30,"height":30,"opacity":0.5,"fills":[{"type":"solid","color":{"r":1,"g":0,"b":0}}],)"
      R"("effects":[{"type":"layer-blur","radius":1e300},{"type":"background-blur","radius":1e300},)"
      R"({"type":"drop-shadow","offset":{"x":1e300,"y":-1e300},"blur":1e300,"spread":1e300,"color":{"r":0,"g":0,"b":0}}]})",
      R"({"x":-1e300,"y":10,"width":30,"height":30,"strokes":[{"paint":{"type":"solid","color":{"r":0,"g":0,"b":0}},"weight":1e300,"dash":[1e-300,1e300]}]})",
  };
  for (const char* json : nodes) f.add("rectangle", json);
  // JSON has no literal for NaN or infinity, so these values are set on the node directly and the
  // matrix is passed in ready made.
  Node nan = createNode("nan", "ellipse", parseJson(R"({"fills":[{"type":"solid","color":{"r":0,"g":0,"b":1}}]})"));
  nan.set(Field::width, NAN);
  nan.set(Field::height, INFINITY);
  f.addWithWorld(std::move(nan), Matrix{NAN, 0, 0, 1, 0, 0});
  // Stepping over 100 units at this spacing would take about 1e302 steps, so a grid loop without a
  // bound would not end.
  f.options.dotGrid = 1e-300;
  f.options.showGrid = true;
  // The frame finishes (quickly: blurs and shadows are bounded by the surface) without failing.
  CairoRender r(f);
  // No pixels are compared: the test asks only that render returns and counts its frame.
  EXPECT_EQ(r.renderer.stats().frames, 1u);
}

}  // namespace
}  // namespace kovra
