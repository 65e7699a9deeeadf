// The style-sheet value readers behind the native surface, on their own so that they run
// under the wasm build too: canvas font strings (what fontCss writes and more) and colours.

#include <gtest/gtest.h>

#include "../src/css-values.hpp"

namespace kovra {
namespace {

TEST(CssValues, ReadsCanvasFontStrings) {
  struct Case {
    const char* css;
    std::vector<std::string> families;
    double weight;
    bool italic;
    double size;
  };
  // The fourth case expects 16 because 12pt is 12 × 4/3 px. Oblique counts as italic, a missing
  // weight reads as 400, small-caps and the line height after the slash are accepted without
  // affecting the checked fields, and a comma inside quotes does not split a family name.
  const Case cases[] = {
      {"italic 700 16px \"Inter\", sans-serif", {"Inter", "sans-serif"}, 700, true, 16},
      {"400 12.5px \"Noto Sans Arabic\"", {"Noto Sans Arabic"}, 400, false, 12.5},
      {"10px sans-serif", {"sans-serif"}, 400, false, 10},
      {"bold 12pt 'DejaVu Sans',serif", {"DejaVu Sans", "serif"}, 700, false, 16},
      {"oblique small-caps 300 20px/1.5 Georgia, serif", {"Georgia", "serif"}, 300, true, 20},
      {"normal normal 14px \"A, B\"", {"A, B"}, 400, false, 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.css);
    std::optional<FontRequest> font = css::parseFont(c.css);
    // Stops the test here, since the lines below dereference the optional.
    ASSERT_TRUE(font);
    EXPECT_EQ(font->families, c.families);
    EXPECT_EQ(font->weight, c.weight);
    EXPECT_EQ(font->italic, c.italic);
    EXPECT_DOUBLE_EQ(font->size, c.size);
  }
  // Each string breaks one need: a size and a family must both be present, the weight must stay
  // within the CSS limit of 1000, and the size can be neither relative nor negative.
  for (const char* bad : {"", "16px", "sans-serif", "bold", "1200 16px serif", "16em serif", "-3px serif"}) {
    EXPECT_FALSE(css::parseFont(bad)) << bad;
  }
}

TEST(CssValues, ReadsWhatFontCssWrites) {
  // The weight has no keyword and the size has a fraction that binary holds exactly, so any
  // rounding in the written text would show.
  FontRequest request{{"Inter Display", "sans-serif"}, 650, true, 13.25};
  std::optional<FontRequest> back = css::parseFont(fontCss(request));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->families, request.families);
  EXPECT_EQ(back->weight, request.weight);
  EXPECT_EQ(back->italic, request.italic);
  EXPECT_DOUBLE_EQ(back->size, request.size);
}

TEST(CssValues, ReadsColoursWithStraightAlpha) {
  std::optional<css::Rgba> c = css::parseColour("rgba(255, 128, 0, 0.5)");
  ASSERT_TRUE(c);
  EXPECT_DOUBLE_EQ(c->r, 1);
  EXPECT_NEAR(c->g, 128 / 255.0, 1e-12);
  EXPECT_DOUBLE_EQ(c->a, 0.5);
  // Short hex doubles each digit, so the alpha digit 8 becomes 0x88, which is 136 / 255 or about
  // 0.53.
  EXPECT_DOUBLE_EQ(css::parseColour("#0008")->a, 0x88 / 255.0);
  EXPECT_DOUBLE_EQ(css::parseColour("rgb(300, -5, 0)")->r, 1);  // channels clamp
  EXPECT_DOUBLE_EQ(css::parseColour("rgb(300, -5, 0)")->g, 0);
  EXPECT_FALSE(css::parseColour("rgb(1 2 3 / 4 / 5)"));
  EXPECT_FALSE(css::parseColour("rgb(1, 2, 3) trailing"));
  EXPECT_FALSE(css::parseColour("#12345"));
}

}  // namespace
}  // namespace kovra
