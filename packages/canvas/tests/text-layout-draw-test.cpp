/*
 * Checks the list of runs and bars that textDrawing produces for a text node, without rasterising
 * anything. Nodes come from JSON and are measured with halfEm, where a character is half its font
 * size wide, so positions can be worked out by hand. The tests cover placement, colours and
 * decorations, the switch to plain bars at small sizes, the skipping of far lines, and the
 * difference between displayed and edited text.
 */
#include <gtest/gtest.h>

#include "kovra/canvas/text-layout.hpp"
#include "kovra/document-model/fields.hpp"
#include "text-layout-support.hpp"

namespace kovra {
namespace {

using testing_text::halfEm;
using testing_text::textNode;

TEST(TextDrawing, RunsSitOnBaselinesWithTheirColoursAndDecorations) {
  Node node = textNode(R"({"characters": "aabbcc", "width": 100, "alignH": "right",
      "fills": [{"type": "solid", "visible": false, "opacity": 1, "color": {"r": 1, "g": 0, "b": 0}},
                {"type": "solid", "visible": true, "opacity": 0.5, "color": {"r": 0, "g": 1, "b": 0}}],
      "runs": [{"start": 2, "end": 4, "style": {"decoration": "underline",
                "fill": {"type": "solid", "visible": true, "opacity": 1, "color": {"r": 0, "g": 0, "b": 1}}}},
               {"start": 4, "end": 6, "style": {"decoration": "strikethrough", "fontSize": 32}}]})");
  TextDrawing drawing = textDrawing(halfEm(), node);
  ASSERT_FALSE(drawing.greeked);
  ASSERT_EQ(drawing.runs.size(), 3u);
  // Bar positions are checked relative to this baseline, so the test does not depend on where the
  // line places it.
  double baseline = drawing.runs[0].y;
  // The runs are 20, 20 and 32 wide, the last one at font size 32. Right alignment in a box of 100
  // therefore starts the line at 28.
  EXPECT_DOUBLE_EQ(drawing.runs[0].x, 100 - 20 - 20 - 32);
  EXPECT_DOUBLE_EQ(drawing.runs[0].colour.g, 1);  // the first visible node fill
  EXPECT_DOUBLE_EQ(drawing.runs[0].colour.alpha, 0.5);
  EXPECT_DOUBLE_EQ(drawing.runs[1].colour.b, 1);  // the run's own fill
  EXPECT_EQ(drawing.runs[2].font.size, 32);
  ASSERT_EQ(drawing.bars.size(), 2u);
  EXPECT_DOUBLE_EQ(drawing.bars[0].y, baseline + 2);
  EXPECT_DOUBLE_EQ(drawing.bars[0].width, 20);
  // Decorations scale with the font size of their own run: a sixteenth of it is 1.25 at size 20
  // and 2 at size 32.
  EXPECT_DOUBLE_EQ(drawing.bars[0].height, 1.25);
  EXPECT_DOUBLE_EQ(drawing.bars[1].y, baseline - 0.3 * 32);
  EXPECT_DOUBLE_EQ(drawing.bars[1].height, 2);
}

TEST(TextDrawing, SmallTextIsGreekedAndFarLinesAreSkipped) {
  Node node = textNode(R"({"characters": "a\nb\nc\nd\ne\nf\ng", "width": 50, "height": 60, "autoResize": "none"})");
  TextDrawing small = textDrawing(halfEm(), node, TextDrawOptions{0.15, 4, false});  // 3 px on screen
  EXPECT_TRUE(small.greeked);
  // Seven lines of text give just two bars, 30 apart, which is what a box 60 high has room for.
  ASSERT_EQ(small.bars.size(), 2u);
  EXPECT_DOUBLE_EQ(small.bars[1].y, 30);
  EXPECT_DOUBLE_EQ(small.bars[1].width, 46);
  EXPECT_DOUBLE_EQ(small.bars[1].height, 12.4);
  EXPECT_NEAR(small.bars[1].colour.r, 0x8a / 255.0, 1e-12);
  // The threshold itself still counts as readable: 20 * 0.2 is exactly 4 pixels.
  EXPECT_FALSE(textDrawing(halfEm(), node, TextDrawOptions{0.2, 4, false}).greeked);  // 4 px: text
  // Baselines beyond two line heights below the box are not drawn.
  EXPECT_EQ(textDrawing(halfEm(), node).runs.size(), 4u);
}

TEST(TextDrawing, EditedTextIsDrawnUntruncated) {
  Node node = textNode(R"({"characters": "aa bb cc", "width": 20, "maxLines": 1, "truncate": true})");
  EXPECT_EQ(textDrawing(halfEm(), node).runs.size(), 2u);  // "a" and the ellipsis
  // With the last option set, the line limit and the ellipsis are ignored: the text wraps into
  // "aa", "bb" and "cc", one run each.
  EXPECT_EQ(textDrawing(halfEm(), node, TextDrawOptions{1, 4, true}).runs.size(), 3u);
}

}  // namespace
}  // namespace kovra
