// The Cairo drawing surface, pixel by pixel: what a canvas 2D context would show for the
// same calls, within a small tolerance for anti-aliasing.

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "kovra/canvas/drawing-surface-cairo.hpp"

namespace kovra {
namespace {

struct Rgba8 {
  int r, g, b, a;
};

Rgba8 pixelAt(const DrawingSurface& surface, int x, int y) {
  RgbaPixels p = surface.getImageData(x, y, 1, 1);
  return {p.data[0], p.data[1], p.data[2], p.data[3]};
}

void expectPixel(const DrawingSurface& surface, int x, int y, Rgba8 want, int tolerance = 1) {
  Rgba8 got = pixelAt(surface, x, y);
  EXPECT_NEAR(got.r, want.r, tolerance) << "red at " << x << "," << y;
  EXPECT_NEAR(got.g, want.g, tolerance) << "green at " << x << "," << y;
  EXPECT_NEAR(got.b, want.b, tolerance) << "blue at " << x << "," << y;
  EXPECT_NEAR(got.a, want.a, tolerance) << "alpha at " << x << "," << y;
}

/// The sum of alpha over the surface, in pixels of full coverage.
double coverage(const DrawingSurface& surface) {
  RgbaPixels p = surface.getImageData(0, 0, surface.width(), surface.height());
  double sum = 0;
  for (std::size_t i = 3; i < p.data.size(); i += 4) sum += p.data[i] / 255.0;
  return sum;
}

std::unique_ptr<DrawingSurface> surface(int width = 40, int height = 40, bool alpha = true) {
  return createCairoSurface(width, height, alpha);
}

TEST(DrawingSurfaceCairo, StartsTransparentOrOpaqueBlack) {
  expectPixel(*surface(), 5, 5, {0, 0, 0, 0}, 0);
  auto opaque = surface(4, 4, false);
  expectPixel(*opaque, 1, 1, {0, 0, 0, 255}, 0);
  opaque->setFillColour("rgba(255,0,0,0.5)");
  opaque->fillRect(0, 0, 4, 4);
  expectPixel(*opaque, 1, 1, {128, 0, 0, 255});
  opaque->clearRect(0, 0, 2, 4);
  expectPixel(*opaque, 0, 0, {0, 0, 0, 255}, 0);
}

TEST(DrawingSurfaceCairo, ReadsColoursAndKeepsThePaintForUnparsableOnes) {
  struct Case {
    const char* css;
    Rgba8 want;
  };
  const Case cases[] = {
      {"#f00", {255, 0, 0, 255}},
      {"#00ff0080", {0, 255, 0, 128}},
      {"#0000FF", {0, 0, 255, 255}},
      {"rgb(10, 20, 30)", {10, 20, 30, 255}},
      {"rgba(255,255,255,0.250)", {255, 255, 255, 64}},
      {"rgb(100% 0% 50% / 50%)", {255, 0, 128, 128}},
      {" White ", {255, 255, 255, 255}},
      {"transparent", {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    auto s = surface(2, 2);
    s->setFillColour("#123456");
    s->setFillColour(c.css);
    s->setCompositeOperation(CompositeOperation::copy);
    s->fillRect(0, 0, 2, 2);
    SCOPED_TRACE(c.css);
    expectPixel(*s, 0, 0, c.want);
  }
  for (const char* bad : {"", "#12", "rgb(1,2)", "hsl(0,0%,0%)", "#ggg", "rgba(1,2,3,4,5)"}) {
    auto s = surface(2, 2);
    s->setFillColour("#123456");
    s->setFillColour(bad);
    s->fillRect(0, 0, 2, 2);
    SCOPED_TRACE(bad);
    expectPixel(*s, 0, 0, {0x12, 0x34, 0x56, 255});
  }
}

TEST(DrawingSurfaceCairo, SaveAndRestoreKeepTheWholeState) {
  auto s = surface();
  s->setFillColour("#ff0000");
  s->save();
  s->setFillColour("#0000ff");
  s->setTransform(Matrix{2, 0, 0, 2, 10, 10});
  s->setGlobalAlpha(0.5);
  s->beginPath();
  s->rect(0, 0, 5, 5);
  s->clip();
  s->restore();
  s->restore();  // nothing saved: nothing happens
  EXPECT_EQ(s->getTransform().a, 1);
  s->fillRect(0, 0, 40, 40);
  expectPixel(*s, 2, 2, {255, 0, 0, 255});  // the clip went with the state
  expectPixel(*s, 30, 30, {255, 0, 0, 255});
}

TEST(DrawingSurfaceCairo, GlobalAlphaMultipliesColoursGradientsAndImages) {
  auto s = surface(30, 10);
  s->setGlobalAlpha(0.5);
  s->setFillColour("rgba(0,0,255,0.5)");
  s->fillRect(0, 0, 10, 10);
  auto gradient = s->createLinearGradient(10, 0, 20, 0);
  gradient->addColorStop(0, "#00ff00");
  gradient->addColorStop(1, "#00ff00");
  s->setFillStyle(SurfacePaint{"", gradient, nullptr});
  s->fillRect(10, 0, 10, 10);
  RgbaPixels red{1, 1, {255, 0, 0, 255}};
  s->drawImage(*s->createImage(red), 0, 0, 1, 1, 20, 0, 10, 10);
  s->setGlobalAlpha(2);  // out of range: ignored
  expectPixel(*s, 5, 5, {0, 0, 255, 64});
  expectPixel(*s, 15, 5, {0, 255, 0, 128});
  expectPixel(*s, 25, 5, {255, 0, 0, 128});
}

TEST(DrawingSurfaceCairo, CompositesWithTheBlendModes) {
  struct Case {
    CompositeOperation operation;
    Rgba8 want;
  };
  // Source (255, 128, 0) over backdrop (128, 255, 255), both opaque.
  const Case cases[] = {
      {CompositeOperation::sourceOver, {255, 128, 0, 255}},
      {CompositeOperation::multiply, {128, 128, 0, 255}},
      {CompositeOperation::screen, {255, 255, 255, 255}},
      {CompositeOperation::darken, {128, 128, 0, 255}},
      {CompositeOperation::lighten, {255, 255, 255, 255}},
      {CompositeOperation::difference, {127, 127, 255, 255}},
      {CompositeOperation::plusLighter, {255, 255, 255, 255}},
      {CompositeOperation::plusDarker, {128, 128, 0, 255}},
      {CompositeOperation::destinationOut, {0, 0, 0, 0}},
      {CompositeOperation::destinationIn, {128, 255, 255, 255}},
      {CompositeOperation::copy, {255, 128, 0, 255}},
  };
  for (const Case& c : cases) {
    auto s = surface(4, 4);
    s->setFillColour("#80ffff");
    s->fillRect(0, 0, 4, 4);
    s->setCompositeOperation(c.operation);
    s->setFillColour("#ff8000");
    s->fillRect(0, 0, 2, 4);
    SCOPED_TRACE(static_cast<int>(c.operation));
    expectPixel(*s, 1, 1, c.want);
  }
  // copy and destination-in reach outside the shape, within the clip.
  auto s = surface(4, 4);
  s->setFillColour("#80ffff");
  s->fillRect(0, 0, 4, 4);
  s->setCompositeOperation(CompositeOperation::copy);
  s->setFillColour("#ff8000");
  s->fillRect(0, 0, 2, 4);
  expectPixel(*s, 3, 1, {0, 0, 0, 0});
}

TEST(DrawingSurfaceCairo, DrawsLinearRadialAndConicGradients) {
  auto s = surface(100, 20);
  auto linear = s->createLinearGradient(0, 0, 100, 0);
  linear->addColorStop(1, "#0000ff");
  linear->addColorStop(0, "#ff0000");  // added out of order: the surface orders the stops
  s->setFillStyle(SurfacePaint{"", linear, nullptr});
  s->fillRect(0, 0, 100, 20);
  expectPixel(*s, 0, 10, {254, 0, 1, 255}, 3);
  expectPixel(*s, 50, 10, {127, 0, 128, 255}, 3);
  expectPixel(*s, 99, 10, {1, 0, 254, 255}, 3);

  auto r = surface(40, 40);
  auto radial = r->createRadialGradient(20, 20, 0, 20, 20, 20);
  radial->addColorStop(0, "#ffffff");
  radial->addColorStop(1, "#000000");
  r->setFillStyle(SurfacePaint{"", radial, nullptr});
  r->fillRect(0, 0, 40, 40);
  expectPixel(*r, 20, 20, {250, 250, 250, 255}, 6);
  expectPixel(*r, 30, 20, {125, 125, 125, 255}, 6);
  expectPixel(*r, 0, 0, {0, 0, 0, 255}, 1);  // padded beyond the outer circle

  auto c = surface(40, 40);
  auto conic = c->createConicGradient(0, 20, 20);
  conic->addColorStop(0, "#000000");
  conic->addColorStop(1, "#ffffff");
  c->setFillStyle(SurfacePaint{"", conic, nullptr});
  c->fillRect(0, 0, 40, 40);
  // Angles grow clockwise on screen from the positive x axis.
  expectPixel(*c, 30, 20, {2, 2, 2, 255}, 3);     // 0 turns (just below the axis)
  expectPixel(*c, 20, 30, {64, 64, 64, 255}, 4);  // a quarter turn
  expectPixel(*c, 10, 20, {128, 128, 128, 255}, 4);
  expectPixel(*c, 20, 10, {191, 191, 191, 255}, 4);

  auto d = surface(10, 10);
  auto degenerate = d->createLinearGradient(5, 5, 5, 5);
  degenerate->addColorStop(0, "#ff0000");
  d->setFillStyle(SurfacePaint{"", degenerate, nullptr});
  d->fillRect(0, 0, 10, 10);
  expectPixel(*d, 5, 5, {0, 0, 0, 0}, 0);  // equal end points paint nothing
}

TEST(DrawingSurfaceCairo, PatternsRepeatOrNotUnderTheirTransform) {
  auto s = surface(20, 20);
  RgbaPixels checker{2, 2, {255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255, 255, 0, 0, 255}};
  auto image = s->createImage(checker);
  ASSERT_TRUE(image);
  auto pattern = s->createPattern(*image, true);
  pattern->setTransform(Matrix{5, 0, 0, 5, 0, 0});  // 5 px cells
  s->setImageSmoothing(false);
  s->setFillStyle(SurfacePaint{"", nullptr, pattern});
  s->fillRect(0, 0, 20, 20);
  expectPixel(*s, 2, 2, {255, 0, 0, 255}, 0);
  expectPixel(*s, 7, 2, {0, 0, 255, 255}, 0);
  expectPixel(*s, 12, 2, {255, 0, 0, 255}, 0);  // repeated
  expectPixel(*s, 17, 17, {255, 0, 0, 255}, 0);

  auto once = surface(20, 20);
  auto single = once->createPattern(*image, false);
  single->setTransform(Matrix{5, 0, 0, 5, 0, 0});
  once->setImageSmoothing(false);
  once->setFillStyle(SurfacePaint{"", nullptr, single});
  once->fillRect(0, 0, 20, 20);
  expectPixel(*once, 7, 7, {255, 0, 0, 255}, 0);
  expectPixel(*once, 12, 2, {0, 0, 0, 0}, 0);

  // Enlarged with smoothing, a pattern that does not repeat keeps crisp edges: its outer
  // pixels are not blended with the transparent surroundings.
  auto smooth = surface(20, 20);
  auto enlarged = smooth->createPattern(*image, false);
  enlarged->setTransform(Matrix{5, 0, 0, 5, 5, 5});
  smooth->setFillStyle(SurfacePaint{"", nullptr, enlarged});
  smooth->fillRect(0, 0, 20, 20);
  expectPixel(*smooth, 5, 5, {255, 0, 0, 255}, 0);
  expectPixel(*smooth, 14, 14, {255, 0, 0, 255}, 0);
  expectPixel(*smooth, 4, 4, {0, 0, 0, 0}, 0);
  expectPixel(*smooth, 15, 10, {0, 0, 0, 0}, 0);
}

TEST(DrawingSurfaceCairo, FillsArcsEllipsesAndBothRules) {
  auto s = surface(100, 100);
  s->setFillColour("#000");
  s->beginPath();
  s->arc(50, 50, 30, 0, 2 * PI);
  s->fill();
  EXPECT_NEAR(coverage(*s), PI * 30 * 30, 10);

  auto e = surface(100, 100);
  e->beginPath();
  e->ellipse(50, 50, 40, 10, PI / 2, 0, 2 * PI);  // turned upright
  e->fill();
  EXPECT_NEAR(coverage(*e), PI * 40 * 10, 10);
  expectPixel(*e, 50, 15, {0, 0, 0, 255});
  expectPixel(*e, 15, 50, {0, 0, 0, 0}, 0);

  // A half disc: from 0 to π clockwise is the lower half, counter-clockwise the upper.
  for (bool counterClockwise : {false, true}) {
    auto h = surface(100, 100);
    h->beginPath();
    h->arc(50, 50, 30, 0, PI, counterClockwise);
    h->fill();
    EXPECT_NEAR(coverage(*h), PI * 30 * 30 / 2, 10);
    expectPixel(*h, 50, counterClockwise ? 30 : 70, {0, 0, 0, 255});
  }

  auto ring = surface(100, 100);
  for (FillRule rule : {FillRule::nonZero, FillRule::evenOdd}) {
    ring->clearRect(0, 0, 100, 100);
    ring->beginPath();
    ring->rect(10, 10, 80, 80);
    ring->rect(30, 30, 40, 40);
    ring->fill(rule);
    expectPixel(*ring, 50, 50, rule == FillRule::evenOdd ? Rgba8{0, 0, 0, 0} : Rgba8{0, 0, 0, 255}, 0);
    expectPixel(*ring, 20, 20, {0, 0, 0, 255}, 0);
  }
}

TEST(DrawingSurfaceCairo, StrokesWithCapsJoinsAndCanvasDashes) {
  auto s = surface(60, 10);
  s->setStrokeColour("#000");
  s->setLineWidth(2);
  s->setLineDash({4, 2, 6});  // odd: repeated to 4 2 6 4 2 6
  s->beginPath();
  s->moveTo(0, 5);
  s->lineTo(60, 5);
  s->stroke();
  // Dashes over 0-4, 6-12, 16-18, 24-28, 30-36, 40-42; gaps between.
  for (int x : {1, 3, 7, 11, 17, 25, 31, 35, 41}) expectPixel(*s, x, 5, {0, 0, 0, 255}, 0);
  for (int x : {4, 5, 13, 15, 19, 23, 28, 29, 37, 39}) expectPixel(*s, x, 5, {0, 0, 0, 0}, 0);

  auto caps = surface(40, 20);
  caps->setLineWidth(10);
  caps->setLineCap(LineCap::square);
  caps->beginPath();
  caps->moveTo(10, 10);
  caps->lineTo(30, 10);
  caps->stroke();
  expectPixel(*caps, 7, 10, {0, 0, 0, 255}, 0);  // the square cap reaches 5 px past the end
  caps->setLineDash({0, 0});                     // a pattern of no length strokes solid
  caps->setLineCap(LineCap::butt);
  caps->setStrokeColour("#f00");
  caps->stroke();
  expectPixel(*caps, 20, 10, {255, 0, 0, 255}, 0);

  auto join = surface(40, 40);
  join->setLineWidth(8);
  join->setLineJoin(LineJoin::bevel);
  join->beginPath();
  join->moveTo(5, 30);
  join->lineTo(20, 10);
  join->lineTo(35, 30);
  join->stroke();
  expectPixel(*join, 20, 6, {0, 0, 0, 0}, 40);  // a miter would cover the tip; the bevel cuts it
}

TEST(DrawingSurfaceCairo, ClipsToPathsWithEitherRule) {
  auto s = surface(40, 40);
  s->beginPath();
  s->rect(0, 0, 40, 40);
  s->rect(10, 10, 20, 20);
  s->clip(FillRule::evenOdd);
  s->fillRect(0, 0, 40, 40);
  expectPixel(*s, 5, 5, {0, 0, 0, 255}, 0);
  expectPixel(*s, 20, 20, {0, 0, 0, 0}, 0);
}

TEST(DrawingSurfaceCairo, DrawsPartsOfImagesWithOrWithoutSmoothing) {
  auto s = surface(40, 40);
  RgbaPixels strip{3, 1, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255}};
  auto image = s->createImage(strip);
  s->setImageSmoothing(false);
  // The green and blue pixels, blown up to 20 × 10 each.
  s->drawImage(*image, 1, 0, 2, 1, 0, 0, 40, 10);
  expectPixel(*s, 2, 5, {0, 255, 0, 255}, 0);
  expectPixel(*s, 19, 5, {0, 255, 0, 255}, 0);
  expectPixel(*s, 21, 5, {0, 0, 255, 255}, 0);
  expectPixel(*s, 39, 5, {0, 0, 255, 255}, 0);
  // Smoothing blends between pixels (bilinear at the ordinary setting) but never reaches for
  // the red one outside the part, at either setting.
  for (bool highQuality : {false, true}) {
    s->setImageSmoothing(true, highQuality);
    s->drawImage(*image, 1, 0, 2, 1, 0, 20, 40, 10);
    expectPixel(*s, 1, 25, {0, 255, 0, 255}, 2);
    Rgba8 middle = pixelAt(*s, 20, 25);
    if (!highQuality) {
      EXPECT_NEAR(middle.g, 121, 8);  // 20.5 / 20 - 0.5 of the way from green to blue
      EXPECT_NEAR(middle.b, 134, 8);
    }
    EXPECT_EQ(middle.r, 0);
  }
  // A source rectangle past the image is cut, and the destination with it.
  auto cut = surface(10, 10);
  cut->drawImage(*image, 2, 0, 4, 1, 0, 0, 8, 8);
  expectPixel(*cut, 1, 4, {0, 0, 255, 255}, 0);
  expectPixel(*cut, 5, 4, {0, 0, 0, 0}, 0);
}

TEST(DrawingSurfaceCairo, DrawsSurfacesIncludingItself) {
  auto s = surface(20, 10);
  s->setFillColour("#f00");
  s->fillRect(0, 0, 10, 10);
  s->drawImage(*s, 10, 0);  // reads a snapshot: the copy lands on the right half
  expectPixel(*s, 15, 5, {255, 0, 0, 255}, 0);
  auto other = s->createSurface(20, 10);
  other->drawImage(*s, 0, 0);
  expectPixel(*other, 15, 5, {255, 0, 0, 255}, 0);
  // Shifted onto itself, overlapping, as a pan moves a buffer: every pixel moves once.
  auto strip = surface(4, 1);
  strip->putImageData(RgbaPixels{4, 1, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 0, 255}}, 0, 0);
  strip->setCompositeOperation(CompositeOperation::copy);
  strip->drawImage(*strip, 0, 0, 3, 1, 1, 0, 3, 1);
  expectPixel(*strip, 1, 0, {255, 0, 0, 255}, 0);
  expectPixel(*strip, 2, 0, {0, 255, 0, 255}, 0);
  expectPixel(*strip, 3, 0, {0, 0, 255, 255}, 0);
  // An opaque surface drawn elsewhere stays opaque.
  auto opaque = surface(2, 2, false);
  auto target = surface(2, 2);
  target->drawImage(*opaque, 0, 0);
  expectPixel(*target, 1, 1, {0, 0, 0, 255}, 0);
}

TEST(DrawingSurfaceCairo, CastsShadowsUnderTheShape) {
  auto s = surface(60, 60);
  s->setShadow("rgba(0,0,255,1)", 0, 20, 10);
  s->setFillColour("#f00");
  s->fillRect(10, 10, 20, 20);
  expectPixel(*s, 15, 15, {255, 0, 0, 255}, 0);
  expectPixel(*s, 45, 35, {0, 0, 255, 255}, 0);  // offset by (20, 10) device pixels
  expectPixel(*s, 45, 15, {0, 0, 0, 0}, 0);

  // A blurred shadow keeps its mass, spreads past the shape and ignores the transform.
  auto b = surface(200, 100);
  b->setTransform(Matrix{2, 0, 0, 2, 0, 0});
  b->setShadow("#000", 8, 100, 0);  // device pixels: the shadow lands 100 px to the right
  b->fillRect(15, 15, 20, 20);      // device 30..70
  RgbaPixels right = b->getImageData(100, 0, 100, 100);
  double mass = 0;
  for (std::size_t i = 3; i < right.data.size(); i += 4) mass += right.data[i] / 255.0;
  EXPECT_NEAR(mass, 40 * 40, 40 * 40 * 0.03);
  EXPECT_NEAR(pixelAt(*b, 130, 50).a, 128, 20);  // half way across the blurred edge
  EXPECT_GT(pixelAt(*b, 124, 50).a, 0);          // reaching past it by more than sigma (4 px)
  EXPECT_EQ(pixelAt(*b, 50, 50).a, 255);

  // The shadow comes from what is drawn: a transparent shape casts none, and a transparent
  // shadow colour shows nothing.
  auto none = surface(40, 20);
  none->setShadow("#000", 0, 20, 0);
  none->setFillColour("rgba(0,0,0,0)");
  none->fillRect(0, 0, 20, 20);
  none->setShadow("transparent", 4, 20, 0);
  none->setFillColour("#000");
  none->fillRect(0, 0, 10, 10);
  EXPECT_NEAR(coverage(*none), 100, 0.5);
}

TEST(DrawingSurfaceCairo, BlursWhatIsDrawnThroughTheFilter) {
  auto s = surface(80, 80);
  EXPECT_TRUE(s->canBlur());
  s->setBlurFilter(4);
  s->setFillColour("#000");
  s->fillRect(20, 20, 40, 40);
  EXPECT_NEAR(coverage(*s), 1600, 1600 * 0.02);
  EXPECT_NEAR(pixelAt(*s, 20, 40).a, 128, 20);
  EXPECT_EQ(pixelAt(*s, 40, 40).a, 255);
  s->setBlurFilter(0);
  s->fillRect(0, 0, 5, 5);
  EXPECT_EQ(pixelAt(*s, 4, 4).a, 255);
}

TEST(DrawingSurfaceCairo, ReadsAndWritesStraightPixels) {
  auto s = surface(4, 4);
  RgbaPixels in{2, 1, {200, 100, 50, 128, 10, 20, 30, 255}};
  s->putImageData(in, 3, 3);  // clamped: only the first pixel lands
  RgbaPixels out = s->getImageData(2, 2, 10, 10);
  ASSERT_EQ(out.width, 2);
  ASSERT_EQ(out.height, 2);
  const std::uint8_t* p = out.data.data() + 3 * 4;
  EXPECT_NEAR(p[0], 200, 2);
  EXPECT_NEAR(p[1], 100, 2);
  EXPECT_NEAR(p[2], 50, 2);
  EXPECT_EQ(p[3], 128);
  // putImageData ignores the transform, the clip, alpha and compositing.
  s->setTransform(Matrix{0.5, 0, 0, 0.5, 1, 1});
  s->setGlobalAlpha(0.1);
  s->beginPath();
  s->clip();
  s->putImageData(RgbaPixels{1, 1, {0, 255, 0, 255}}, 0, 0);
  expectPixel(*s, 0, 0, {0, 255, 0, 255}, 0);
  EXPECT_EQ(s->getImageData(-5, -5, 2, 2).width, 0);
  // A surface without alpha keeps the colours of translucent pixels, opaque.
  auto opaque = surface(1, 1, false);
  opaque->putImageData(RgbaPixels{1, 1, {200, 100, 50, 10}}, 0, 0);
  expectPixel(*opaque, 0, 0, {200, 100, 50, 255}, 0);
}

TEST(DrawingSurfaceCairo, IgnoresBadNumbersAndSingularTransforms) {
  auto s = surface(20, 20);
  s->setFillColour("#000");
  s->fillRect(NAN, 0, 10, 10);
  s->setTransform(Matrix{0, 0, 0, 0, 0, 0});
  s->fillRect(0, 0, 20, 20);
  EXPECT_EQ(coverage(*s), 0);
  s->setTransform(Matrix{INFINITY, 0, 0, 1, 0, 0});  // refused: the transform stays singular
  s->fillRect(0, 0, 20, 20);
  EXPECT_EQ(coverage(*s), 0);
  s->setTransform(Matrix{1, 0, 0, 1, 0, 0});
  s->beginPath();
  s->moveTo(0, 0);
  s->lineTo(INFINITY, 5);
  s->lineTo(10, 0);
  s->lineTo(10, 10);
  s->lineTo(0, 10);
  s->fill();
  EXPECT_NEAR(coverage(*s), 100, 1);  // drawing goes on once the transform is invertible
}

TEST(DrawingSurfaceCairo, KeepsDrawingAfterExtremeNumbers) {
  // Cairo stops drawing for good after an invalid call; none of these may cause one.
  auto s = surface(20, 20);
  s->setFillColour("#f00");
  s->fillRect(-1e300, -1e300, 2e300, 2e300);
  s->setTransform(Matrix{1e30, 0, 0, 1e30, 0, 0});
  s->fillRect(0, 0, 1, 1);
  s->setTransform(Matrix{1e-30, 0, 0, 1e-30, 0, 0});
  s->fillRect(0, 0, 1, 1);
  s->setTransform(Matrix{1, 0, 0, 1, 0, 0});
  s->beginPath();
  s->arc(10, 10, 1e200, 0, 1e10);
  s->ellipse(10, 10, 0, 0, 0, 0, 2 * PI);
  s->ellipse(10, 10, -1, 5, 0, 0, 2 * PI);
  s->stroke();
  s->setLineDash({1e-300, 1e-300});
  s->setLineWidth(1e-300);
  s->stroke();
  s->setShadow("#000", 1e9, 1e9, -1e9);
  s->fillRect(0, 0, 2, 2);
  s->setShadow("#000", 4e9, 0, 0);
  s->fillRect(0, 0, 2, 2);
  expectPixel(*s, 1, 1, {255, 0, 0, 255}, 0);  // drawn without the effect it cannot have
  s->setShadow("transparent", 0, 0, 0);
  s->setBlurFilter(1e9);
  s->fillRect(0, 0, 2, 2);
  s->setBlurFilter(0);
  s->drawImage(*s, 0, 0, 1e-300, 1e-300, 0, 0, 1e300, 1e300);
  s->setLineDash({});
  s->setCompositeOperation(CompositeOperation::copy);
  s->setFillColour("#00f");
  s->fillRect(5, 5, 5, 5);
  expectPixel(*s, 7, 7, {0, 0, 255, 255}, 0);
}

TEST(DrawingSurfaceCairo, FillRectKeepsTheCurrentPath) {
  auto s = surface(20, 20);
  s->beginPath();
  s->rect(0, 0, 5, 5);
  s->fillRect(10, 10, 5, 5);
  s->fill();
  EXPECT_NEAR(coverage(*s), 50, 0.5);
}

TEST(DrawingSurfaceCairo, MeasuresAndDrawsTextWithTheShaper) {
  std::shared_ptr<const TextShaper> shaper(
      createHarfBuzzShaper({{"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"}, {}, false}));
  auto s = createCairoSurface(200, 40, true, shaper);
  s->setFont("italic 700 20px \"DejaVu Sans\", sans-serif");
  FontRequest request{{"DejaVu Sans", "sans-serif"}, 700, true, 20};
  EXPECT_DOUBLE_EQ(s->measureTextWidth("Kovra"), shaper->shape("Kovra", request, 0).advance);
  EXPECT_TRUE(s->setLetterSpacing(2));
  EXPECT_DOUBLE_EQ(s->measureTextWidth("Kovra"), shaper->shape("Kovra", request, 2).advance);
  s->setLetterSpacing(0);
  s->setFont("20px \"DejaVu Sans\"");
  EXPECT_NEAR(s->measureTextAscent("H"), *shaper->capHeight(FontRequest{{"DejaVu Sans"}, 400, false, 20}), 0.5);
  s->setFont("not a font");  // unparsable: the font stays
  EXPECT_NEAR(s->measureTextAscent("H"), 14.6, 0.5);

  s->setFillColour("#000");
  s->fillText("HHHH", 10, 30);
  // Ink from the baseline up to the cap height, starting at the pen position.
  double width = s->measureTextWidth("HHHH");
  int stem = 0;
  for (int x = 10; x < 16; ++x) stem = std::max(stem, pixelAt(*s, x, 25).a);
  EXPECT_EQ(stem, 255);
  EXPECT_EQ(pixelAt(*s, 13, 32).a, 0);
  EXPECT_EQ(pixelAt(*s, 13, 12).a, 0);
  EXPECT_EQ(pixelAt(*s, static_cast<int>(10 + width + 3), 25).a, 0);
  EXPECT_GT(coverage(*s), 80);
}

}  // namespace
}  // namespace kovra
