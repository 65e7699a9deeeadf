/*
 * Checks the arithmetic behind image paints on small inputs worked out by hand. Colour adjustments
 * are applied to a single pixel and also turned into a text key, crops are read from JSON with bad
 * values replaced, and the placement matrix is compared for each scale mode and for turned images.
 * The tests share no state, just helpers that build a pixel and compare matrices.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "kovra/canvas/image-adjust.hpp"
#include "kovra/document-model/json.hpp"

namespace kovra {
namespace {

// Makes a 1 × 1 RGBA picture. The casts keep the low eight bits, so arguments should stay within 0
// to 255.
RgbaPixels pixel(int r, int g, int b, int a = 255) {
  return RgbaPixels{1, 1, {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b),
                           static_cast<std::uint8_t>(a)}};
}

TEST(ImageAdjust, AppliesEachAdjustmentInOrder) {
  struct Case {
    const char* adjustments;
    std::array<int, 3> in, out;
  };
  // Exposure works in powers of two, so 1 doubles a channel and 200 stops at 255. Contrast scales
  // the distance from 128: at 1, 100 becomes 72; at -1 a tenth is left, so 28 becomes 118. Full
  // desaturation turns pure red into its luminance, about 0.2126 × 255 = 54.
  const Case cases[] = {
      {R"({})", {10, 128, 250}, {10, 128, 250}},
      {R"({"exposure":1})", {10, 100, 200}, {20, 200, 255}},
      {R"({"exposure":-1})", {10, 100, 200}, {5, 50, 100}},
      {R"({"contrast":1})", {100, 128, 200}, {72, 128, 255}},
      {R"({"contrast":-1})", {28, 128, 228}, {118, 128, 138}},
      {R"({"saturation":-1})", {255, 0, 0}, {54, 54, 54}},
      {R"({"temperature":0.5})", {100, 100, 100}, {132, 100, 68}},
      {R"({"tint":1})", {100, 100, 100}, {68, 164, 68}},
      // Highlights lift bright pixels by 96·L², shadows dark ones by 96·(1 − L)².
      {R"({"highlights":1})", {255, 255, 255}, {255, 255, 255}},
      {R"({"highlights":0.5})", {128, 128, 128}, {140, 140, 140}},
      {R"({"shadows":1})", {0, 0, 0}, {96, 96, 96}},
      {R"({"shadows":-1})", {0, 0, 0}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    RgbaPixels p = pixel(c.in[0], c.in[1], c.in[2], 77);
    adjustPixels(p, parseJson(c.adjustments));
    // Colours may be off by one for rounding, but alpha must come through exactly; 77 is used so
    // that a reset to opaque would show.
    EXPECT_NEAR(p.data[0], c.out[0], 1) << c.adjustments;
    EXPECT_NEAR(p.data[1], c.out[1], 1) << c.adjustments;
    EXPECT_NEAR(p.data[2], c.out[2], 1) << c.adjustments;
    EXPECT_EQ(p.data[3], 77) << c.adjustments;
  }
}

TEST(ImageAdjust, KeysRoundToThreeDecimals) {
  EXPECT_EQ(adjustmentKey(parseJson(R"({})")), "0.000,0.000,0.000,0.000,0.000,0.000,0.000");
  // The tiny negative tint must give 0.000 without a minus sign, otherwise settings that round
  // alike would get different keys.
  EXPECT_EQ(adjustmentKey(parseJson(R"({"exposure":0.12345,"shadows":-0.5,"tint":-0.0001})")),
            "0.123,0.000,0.000,0.000,0.000,0.000,-0.500");
  EXPECT_EQ(adjustmentKey(parseJson(R"({"contrast":0.1004})")), adjustmentKey(parseJson(R"({"contrast":0.1})")));
}

// A value that is not a number falls back to the whole-image default, and a zero width is raised
// to 0.001 so the crop never becomes empty.
TEST(ImageAdjust, CropsReplaceBadValues) {
  CropRect c = effectiveCrop(parseJson(R"({"x":0.25,"y":"no","width":0,"height":0.5})"));
  EXPECT_DOUBLE_EQ(c.x, 0.25);
  EXPECT_DOUBLE_EQ(c.y, 0);
  EXPECT_DOUBLE_EQ(c.width, 0.001);
  EXPECT_DOUBLE_EQ(c.height, 0.5);
  CropRect whole = effectiveCrop(Value());
  EXPECT_DOUBLE_EQ(whole.width, 1);
  EXPECT_DOUBLE_EQ(whole.height, 1);
}

void expectMatrix(const Matrix& m, const Matrix& e, const char* what) {
  EXPECT_NEAR(m.a, e.a, 1e-9) << what;
  EXPECT_NEAR(m.b, e.b, 1e-9) << what;
  EXPECT_NEAR(m.c, e.c, 1e-9) << what;
  EXPECT_NEAR(m.d, e.d, 1e-9) << what;
  EXPECT_NEAR(m.e, e.e, 1e-9) << what;
  EXPECT_NEAR(m.f, e.f, 1e-9) << what;
}

TEST(ImageAdjust, PlacesImagesByScaleMode) {
  // A 200 × 100 image in a 100 × 100 box.
  struct Case {
    const char* paint;
    Matrix expected;
  };
  // Fill takes the larger of 100/200 and 100/100, so the image stays 200 wide and is centred with
  // an offset of -50. Fit takes the smaller, 0.5, giving a height of 50 and an offset of 25. An
  // unknown mode behaves as fill.
  const Case cases[] = {
      {R"({"scaleMode":"tile"})", {1, 0, 0, 1, 0, 0}},
      {R"({"scaleMode":"stretch"})", {0.5, 0, 0, 1, 0, 0}},
      {R"({"scaleMode":"fit"})", {0.5, 0, 0, 0.5, 0, 25}},
      {R"({"scaleMode":"fill"})", {1, 0, 0, 1, -50, 0}},
      {R"({"scaleMode":"anything"})", {1, 0, 0, 1, -50, 0}},
      {R"({"scaleMode":"crop","crop":{"x":0.5,"y":0,"width":0.5,"height":1}})", {1, 0, 0, 1, -100, 0}},
      // One quarter turn: fill for the 100 × 200 upright image, times (0, 1, −1, 0, h, 0).
      {R"({"scaleMode":"fill","rotation":90})", {0, 1, -1, 0, 100, -50}},
      {R"({"scaleMode":"stretch","rotation":180})", {-0.5, 0, 0, -1, 100, 100}},
      {R"({"scaleMode":"stretch","rotation":-90})", {0, -0.5, 1, 0, 0, 100}},
  };
  for (const Case& c : cases) expectMatrix(imagePatternMatrix(parseJson(c.paint), 200, 100, 100, 100), c.expected, c.paint);
}

TEST(ImageAdjust, RotatedPlacementCoversTheBox) {
  for (const char* paint : {R"({"scaleMode":"fill","rotation":90})", R"({"scaleMode":"fit","rotation":270})",
                            R"({"scaleMode":"stretch","rotation":90})"}) {
    // After an odd quarter turn the image counts as 120 × 300. Fill scales by 80/120 to 80 × 200,
    // while fit scales by 50/300 to 20 × 50.
    Matrix m = imagePatternMatrix(parseJson(paint), 300, 120, 80, 50);
    Rectangle r = transformedBounds(m, 300, 120);
    // The mode is read from the JSON text: fit must stay inside the box, the other modes must
    // cover it, and each must be centred on (40, 25).
    if (std::string_view(paint).find("fit") != std::string_view::npos) {
      EXPECT_TRUE(r.width <= 80 + 1e-9 && r.height <= 50 + 1e-9) << paint;
    } else {
      EXPECT_TRUE(r.width >= 80 - 1e-9 && r.height >= 50 - 1e-9) << paint;
    }
    EXPECT_NEAR(r.x + r.width / 2, 40, 1e-9) << paint;
    EXPECT_NEAR(r.y + r.height / 2, 25, 1e-9) << paint;
  }
}

}  // namespace
}  // namespace kovra
