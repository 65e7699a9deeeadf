/*
 * Checks the document model's paint helpers: building paints, strokes and effects, reading and
 * writing hex colours, cropping, colour mixing and HSV conversion. Builders are called with few or
 * no members, and the resulting records are compared with fully written ones, which pins the
 * defaults too. Readers get out-of-range, missing or NaN input, because they are expected to
 * return a usable number instead of failing. Tables of cases carry the edge values, and the tests
 * share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "kovra/document-model/errors.hpp"
#include "kovra/document-model/hsv.hpp"
#include "kovra/document-model/json.hpp"
#include "kovra/document-model/paint.hpp"

using namespace kovra;

namespace {

// Takes a plain function pointer, so a lambda passed here cannot capture. If nothing is thrown the
// result is "", which fails a comparison with an expected message; an exception of another type
// passes through to the test framework.
std::string errorOf(void (*action)()) {
  try {
    action();
  } catch (const KovraError& error) {
    return error.what();
  }
  return "";
}

// Looks at the three channels alone, so opacity needs its own check. The tolerance absorbs
// rounding from conversions; a caller whose expected value is a rounded decimal passes a wider
// one.
void expectColour(const Value& color, double r, double g, double b, double tolerance = 1e-9) {
  EXPECT_NEAR(color["r"].asNumber(), r, tolerance);
  EXPECT_NEAR(color["g"].asNumber(), g, tolerance);
  EXPECT_NEAR(color["b"].asNumber(), b, tolerance);
}

}  // namespace

TEST(Paint, SolidAndImagePaintDefaults) {
  Value paint = solid(rgb(1, 0, 0), 0.5);
  EXPECT_EQ(paint, Value(Record{{"type", "solid"},
                                {"color", rgb(1, 0, 0)},
                                {"opacity", 0.5},
                                {"visible", true},
                                {"tokenId", nullptr}}));

  Value image = createImagePaint(
      Record{{"assetId", "a1"}, {"scaleMode", "tile"}, {"adjustments", Record{{"exposure", 0.5}}}});
  EXPECT_EQ(image["type"].asString(), "image");
  EXPECT_EQ(image["assetId"].asString(), "a1");
  EXPECT_EQ(image["scaleMode"].asString(), "tile");
  EXPECT_TRUE(image["crop"].isNull());
  EXPECT_EQ(image["opacity"].asNumber(), 1);
  // A partial adjustments record is laid over the neutral one: exposure becomes 0.5 and the other
  // members stay neutral.
  EXPECT_EQ(image["adjustments"], mergeRecords(NEUTRAL_ADJUSTMENTS(), Record{{"exposure", 0.5}}));
  EXPECT_EQ(createImagePaint()["scaleMode"].asString(), "fill");
  EXPECT_TRUE(isGradientPaint(Record{{"type", "diamond-gradient"}}));
  EXPECT_FALSE(isGradientPaint(image));
}

TEST(Paint, HexDigitsAndTheirShortForm) {
  // In the short form each digit is doubled, so a, b, c become aa, bb, cc, and the leading # may
  // be left out.
  EXPECT_EQ(paintFromHex("#abc"), paintFromHex("aabbcc"));
  EXPECT_EQ(paintFromHex("  #FFF "), paintFromHex("#ffffff"));
  // The fourth pair becomes the paint's opacity: 0x80 is 128, so 128/255, about 0.502.
  Value translucent = paintFromHex("#ff000080");
  expectColour(translucent["color"], 1, 0, 0);
  EXPECT_DOUBLE_EQ(translucent["opacity"].asNumber(), 128 / 255.0);
  // The lenient reader does not validate: unreadable pairs give 0.
  expectColour(paintFromHex("#zz8000")["color"], 0, 128 / 255.0, 0);

  struct Case {
    const char* text;
    bool valid;
    double r, alpha;
  };
  // The strict reader takes 3, 6 or 8 digits, with at most one # and blanks around them. Four
  // digits are refused, although they could be read as a short form with alpha. In refused rows
  // the numbers are fillers that are not compared.
  const Case cases[] = {
      {"#fff", true, 1, 1},         {"FF0000", true, 1, 1},        {" #11223344 ", true, 0x11 / 255.0, 0x44 / 255.0},
      {"#abcd", false, 0, 0},       {"#12345", false, 0, 0},       {"ggg", false, 0, 0},
      {"", false, 0, 0},            {"#", false, 0, 0},            {"##fff", false, 0, 0},
      {"#1234567", false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::optional<HexColour> parsed = parseHex(c.text);
    // Must be an ASSERT: going on after a mismatch could dereference an empty optional below.
    ASSERT_EQ(parsed.has_value(), c.valid);
    if (!c.valid) continue;
    EXPECT_DOUBLE_EQ(parsed->color["r"].asNumber(), c.r);
    EXPECT_DOUBLE_EQ(parsed->alpha, c.alpha);
  }
}

TEST(Paint, HexAndStyleSheetText) {
  // Channels are clamped before scaling: 1.2 gives ff and -0.1 gives 00, while 0.5 * 255 = 127.5
  // rounds up to 128, which is 80.
  EXPECT_EQ(rgbToHex(rgb(1.2, -0.1, 0.5)), "#ff0080");
  EXPECT_EQ(rgbToHex(Record{}), "#000000");
  // An opacity below 1 needs the rgba form with three decimals. From 1 upwards the plain hex form
  // is used, and a negative opacity is written as 0.
  EXPECT_EQ(cssColor(rgb(1, 0, 0), 0.5), "rgba(255,0,0,0.500)");
  EXPECT_EQ(cssColor(rgb(0, 0.5, 1), -1), "rgba(0,128,255,0.000)");
  EXPECT_EQ(cssColor(rgb(1, 0, 0), 1), "#ff0000");
  EXPECT_EQ(cssColor(rgb(1, 0, 0), 3), "#ff0000");
}

TEST(Paint, StrokeWeightsPerSide) {
  Value stroke = createStroke(Record{{"weight", 3}});
  EXPECT_EQ(stroke["weight"].asNumber(), 3);
  EXPECT_EQ(stroke["align"].asString(), "inside");
  EXPECT_EQ(stroke["miterAngle"].asNumber(), DEFAULT_MITER_ANGLE);
  EXPECT_EQ(stroke["paint"], solid(rgb(0, 0, 0)));
  EXPECT_EQ(sideWeight(stroke, "left"), 3);
  EXPECT_EQ(sideWeight(createStroke(Record{{"weight", -2}}), "top"), 0);

  // The common weight is 1, which none of the side weights below uses, so a result of 1 would
  // reveal a fallback to the common weight.
  auto sides = [](Value top, Value right, Value bottom, Value left) {
    return createStroke(Record{
        {"weight", 1}, {"sides", Record{{"top", top}, {"right", right}, {"bottom", bottom}, {"left", left}}}});
  };
  // Four equal sides count as one uniform stroke even though they were given separately.
  EXPECT_FALSE(hasIndividualStrokes(sides(2, 2, 2, 2)));
  EXPECT_TRUE(hasIndividualStrokes(sides(2, 2, 2, 3)));
  EXPECT_FALSE(hasIndividualStrokes(createStroke()));
  Value individual = sides(4, -1, 2, 3);
  EXPECT_EQ(sideWeight(individual, "top"), 4);
  // A negative side weight reads as 0 and does not fall back to the common weight.
  EXPECT_EQ(sideWeight(individual, "right"), 0);
  EXPECT_EQ(sideWeight(individual, "left"), 3);
}

TEST(Paint, MiterLimitForAngle) {
  // The limit is 1 / sin(angle / 2), so 90 degrees gives the square root of 2. Angles under 1 are
  // treated as 1, and 500 gives the limit of a straight 180 degrees, which is 1.
  EXPECT_NEAR(miterLimitForAngle(DEFAULT_MITER_ANGLE), 4.0, 0.001);
  EXPECT_DOUBLE_EQ(miterLimitForAngle(0.2), miterLimitForAngle(1));
  EXPECT_DOUBLE_EQ(miterLimitForAngle(500), 1);
  EXPECT_DOUBLE_EQ(miterLimitForAngle(90), std::sqrt(2.0));
}

TEST(Paint, NewEffects) {
  Value shadow = createEffect("inner-shadow");
  EXPECT_EQ(shadow, Value(Record{{"type", "inner-shadow"},
                                 {"visible", true},
                                 {"color", rgb(0, 0, 0)},
                                 {"opacity", 0.25},
                                 {"offset", Record{{"x", 0}, {"y", 2}}},
                                 {"blur", 4},
                                 {"spread", 0}}));
  EXPECT_EQ(createEffect("background-blur"), Value(Record{{"type", "background-blur"}, {"visible", true}, {"radius", 4}}));
  EXPECT_EQ(errorOf([] { createEffect("glow"); }), "Unknown effect type: glow");
}

TEST(Paint, ImageSettingsReaders) {
  EXPECT_TRUE(isNeutralAdjustment(Value()));
  EXPECT_TRUE(isNeutralAdjustment(NEUTRAL_ADJUSTMENTS()));
  EXPECT_TRUE(isNeutralAdjustment(Record{{"tint", 0}}));
  EXPECT_FALSE(isNeutralAdjustment(withMember(NEUTRAL_ADJUSTMENTS(), "shadows", -0.2)));
  EXPECT_EQ(NEUTRAL_ADJUSTMENTS().size(), 7u);

  // Degrees are rounded to the nearest quarter and wrapped into 0 to 3: 135 / 90 = 1.5 goes up to
  // 2, -90 is -1 and becomes 3, 450 is 5 and becomes 1.
  const std::pair<Value, int> turns[] = {{Value(), 0}, {90, 1}, {135, 2}, {44, 0}, {-90, 3}, {450, 1}, {NAN, 0}};
  for (const auto& [degrees, expected] : turns) EXPECT_EQ(quarterTurns(degrees), expected) << toJson(degrees);

  CropRect whole = readCrop(Value(nullptr));
  EXPECT_EQ(whole.width, 1);
  EXPECT_EQ(whole.height, 1);
  // Missing or NaN members take the value of the whole image, while a height of 0 is raised to
  // 0.001 so the crop keeps some area.
  CropRect odd = readCrop(Record{{"x", 0.25}, {"width", NAN}, {"height", 0}});
  EXPECT_EQ(odd.x, 0.25);
  EXPECT_EQ(odd.y, 0);
  EXPECT_EQ(odd.width, 1);
  EXPECT_EQ(odd.height, 0.001);
}

TEST(Paint, CropForRatio) {
  struct Case {
    double ratio, width, height;
    double x, y, w, h;
  };
  // The crop is the largest centred part with the wanted ratio, in fractions of the image. Ratio 2
  // on 100x100 keeps half the height, so y = (1 - 0.5) / 2 = 0.25. A ratio or size that is not
  // positive gives the whole image.
  const Case cases[] = {
      {2, 100, 100, 0, 0.25, 1, 0.5},  {0.5, 100, 100, 0.25, 0, 0.5, 1}, {2, 200, 100, 0, 0, 1, 1},
      {0, 100, 100, 0, 0, 1, 1},       {1, -5, 100, 0, 0, 1, 1},         {1, 100, 0, 0, 0, 1, 1},
  };
  for (const Case& c : cases) {
    Value crop = cropForRatio(c.ratio, c.width, c.height);
    EXPECT_EQ(crop, Value(Record{{"x", c.x}, {"y", c.y}, {"width", c.w}, {"height", c.h}}))
        << c.ratio << " " << c.width << "x" << c.height;
  }
}

TEST(Paint, LinearLightMixingAndContrast) {
  // Mixing happens in linear light: linear 0.5 converts back to about 0.735 in sRGB, where
  // averaging the stored channels would give 0.5.
  expectColour(mixColours(rgb(0, 0, 0), rgb(1, 1, 1), 0.5), 0.735356983, 0.735356983, 0.735356983, 1e-6);
  expectColour(mixColours(rgb(1, 0, 0), rgb(0, 0, 1), 7), 0, 0, 1);
  expectColour(mixColours(rgb(1, 0, 0), rgb(0, 0, 1), -1), 1, 0, 0);
  // The two curves meet only to about 3e-8 at the threshold, where the formulas switch.
  for (double c : {0.0, 0.02, 0.04045, 0.3, 1.0}) EXPECT_NEAR(linearChannelToSrgb(srgbChannelToLinear(c)), c, 1e-7);
  // The ratio is (lighter + 0.05) / (darker + 0.05), here 1.05 / 0.05 = 21, whichever colour comes
  // first.
  EXPECT_NEAR(contrastRatio(rgb(0, 0, 0), rgb(1, 1, 1)), 21, 1e-9);
  EXPECT_NEAR(contrastRatio(rgb(1, 1, 1), rgb(0, 0, 0)), 21, 1e-9);
  EXPECT_DOUBLE_EQ(contrastRatio(rgb(0.3, 0.6, 0.1), rgb(0.3, 0.6, 0.1)), 1);
  EXPECT_NEAR(relativeLuminance(rgb(0, 1, 0)), 0.7152, 1e-12);
}

TEST(Hsv, ConversionsBothWays) {
  struct Case {
    double r, g, b;
    double h, s, v;
  };
  // Each row is checked in both directions. Greys have no hue, so 0 is expected for hue and
  // saturation. In the last row the largest channel is 0.4 and the smallest 0.2, so saturation is
  // 0.2 / 0.4 = 0.5.
  const Case cases[] = {
      {1, 0, 0, 0, 1, 1},         {0, 1, 0, 120, 1, 1},      {0, 0, 1, 240, 1, 1},  {1, 0, 1, 300, 1, 1},
      {1, 0, 0.5, 330, 1, 1},     {0.5, 0.5, 0.5, 0, 0, 0.5}, {0, 0, 0, 0, 0, 0},    {1, 1, 0, 60, 1, 1},
      {0.2, 0.4, 0.4, 180, 0.5, 0.4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.r << "," << c.g << "," << c.b);
    Hsv hsv = rgbToHsv(rgb(c.r, c.g, c.b));
    EXPECT_NEAR(hsv.h, c.h, 1e-9);
    EXPECT_NEAR(hsv.s, c.s, 1e-9);
    EXPECT_NEAR(hsv.v, c.v, 1e-9);
    expectColour(hsvToRgb({c.h, c.s, c.v}), c.r, c.g, c.b);
  }
  // Channels are cleaned first, so 2, NaN, -1 is read as pure red.
  Hsv clamped = rgbToHsv(rgb(2, NAN, -1));
  EXPECT_EQ(clamped.h, 0);
  EXPECT_EQ(clamped.v, 1);
  // Hue -240 wraps to 120 and saturation 3 is cut to 1, which gives green.
  expectColour(hsvToRgb({-240, 3, 1}), 0, 1, 0);
}

TEST(Hsv, HueAndUnitClamps) {
  // Adding 360 to -1e-20 rounds to exactly 360 in a double, which lies outside the range, so the
  // expected result is 0.
  const std::pair<double, double> hues[] = {{-30, 330}, {720, 0}, {359.5, 359.5}, {-1e-20, 0}, {NAN, 0}, {INFINITY, 0}};
  for (const auto& [hue, expected] : hues) EXPECT_DOUBLE_EQ(normalizeHue(hue), expected) << hue;
  // Infinity gives 0, not 1: a value that is not finite is treated like NaN instead of being cut
  // to the upper end.
  const std::pair<double, double> units[] = {{-0.5, 0}, {0.25, 0.25}, {1.5, 1}, {NAN, 0}, {INFINITY, 0}};
  for (const auto& [value, expected] : units) EXPECT_EQ(clamp01(value), expected) << value;
}
