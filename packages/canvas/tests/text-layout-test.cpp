/*
 * Pins down what layoutLines and its companions return for given text nodes, by comparing them
 * with numbers worked out by hand. The tests build a node from JSON with textNode, which fills in
 * 20 px text on 30 px lines, and lay it out with halfEm, so a plain character is 10 units wide.
 * The first tests cover breaking, line ranges, baselines, runs, lists, truncation, trimming, sizes
 * and alignment; later ones feed in malformed nodes and check the layout cache. Two tests near the
 * end check font requests and a drawing surface used as the measure. The last one covers the
 * change events of FontAvailability, without any layout.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "kovra/canvas/font-availability.hpp"
#include "kovra/canvas/text-layout.hpp"
#include "kovra/document-model/fields.hpp"
#include "kovra/document-model/text.hpp"
#include "text-layout-support.hpp"

namespace kovra {
namespace {

using testing_text::halfEm;
using testing_text::joinedLines;
using testing_text::textNode;

// One row of the table: the node fields are merged over the default style, so a row states just
// what differs from 20 px text on 30 px lines.
struct LayoutCase {
  const char* name;
  const char* node;   // JSON fields of the text node
  const char* lines;  // shown line texts joined by "|"
};

TEST(TextLayout, BreaksTruncatesAndLimitsLines) {
  // Widths count in tens: "hello world" is 110 wide and breaks at 80 because "hello" needs 50.
  // With truncate, characters give way until the ellipsis fits: in "aa bb cc dd" at 20 the second
  // line "bb…" would be 30, so it becomes "b…". In a box 60 high, two 30 px lines fit, which
  // yields the same result as maxLines 2. The surrogate pair row drops the whole emoji, since
  // "a😀…" is 30 wide against a limit of 25.
  const LayoutCase cases[] = {
      {"break at the last space", R"({"characters": "hello world", "width": 80})", "hello|world"},
      {"break inside a word", R"({"characters": "abcdefgh", "width": 30})", "abc|def|gh"},
      {"one character per line at least", R"({"characters": "abcd", "width": 5})", "a|b|c|d"},
      {"no room means one line", R"({"characters": "ab cd", "width": 0})", "ab cd"},
      {"fits exactly", R"({"characters": "ab cd", "width": 50})", "ab cd"},
      {"auto width never wraps", R"({"characters": "hello world", "width": 10, "autoResize": "width"})",
       "hello world"},
      {"line feeds make paragraphs", R"({"characters": "a\n\nb", "width": 100})", "a||b"},
      {"trailing line feed", R"({"characters": "a\n", "width": 100})", "a|"},
      {"several spaces: the line ends before the last one", R"({"characters": "aa  bb", "width": 30})", "aa |bb"},
      {"maxLines cuts without an ellipsis", R"({"characters": "aa bb cc dd", "width": 20, "maxLines": 2})",
       "aa|bb"},
      {"maxLines with truncate ends in an ellipsis",
       R"({"characters": "aa bb cc dd", "width": 20, "maxLines": 2, "truncate": true})", "aa|b…"},
      {"fractional maxLines is floored", R"({"characters": "aa bb cc", "width": 20, "maxLines": 2.7})", "aa|bb"},
      {"maxLines below one keeps one line", R"({"characters": "aa bb cc", "width": 20, "maxLines": 0.5})", "aa"},
      {"truncate to the box height",
       R"({"characters": "aa bb cc dd", "width": 20, "height": 60, "autoResize": "none", "truncate": true})",
       "aa|b…"},
      {"truncate without autoResize none ignores the height",
       R"({"characters": "aa bb cc", "width": 20, "height": 30, "truncate": true})", "aa|bb|cc"},
      {"a box too short still shows one line",
       R"({"characters": "aa bb", "width": 20, "height": 5, "autoResize": "none", "truncate": true})", "a…"},
      {"trailing spaces go before the ellipsis",
       R"({"characters": "ab c\nx", "width": 40, "maxLines": 1, "truncate": true})", "ab…"},
      {"truncate never splits a surrogate pair",
       R"({"characters": "a\ud83d\ude00\ud83d\ude00", "width": 25, "maxLines": 1, "truncate": true})", "a…"},
      {"upper case", R"({"characters": "ab cd", "width": 100, "style": {"textCase": "upper"}})", "AB CD"},
      {"title case", R"({"characters": "hello wide-world don't", "width": 500, "style": {"textCase": "title"}})",
       "Hello Wide-World Don't"},
      {"lower case beyond ASCII", R"({"characters": "ÀÉ ΣΑ ДЖ", "width": 500, "style": {"textCase": "lower"}})",
       "àé σα дж"},
  };
  for (const LayoutCase& c : cases) {
    Node node = textNode(c.node);
    std::vector<TextLine> lines = layoutLines(halfEm(), node);
    // The separator also shows empty lines, so "a\n" gives "a|" and a missing last line would fail
    // the comparison.
    EXPECT_EQ(joinedLines(lines), c.lines) << c.name;
    for (const TextLine& line : lines) {
      EXPECT_LE(line.start, line.end) << c.name;
      // The width bound is checked for truncated, wrapping nodes alone. Without truncate a line
      // may overflow, as when a 10 unit character has to stand in a box 5 wide, and auto width
      // does not wrap at all.
      if (node.flag(Field::truncate) && node.text(Field::autoResize) != "width") {
        EXPECT_LE(line.width, node.number(Field::width) + 1e-9) << c.name;
      }
    }
  }
}

TEST(TextLayout, LinesCarryRangesSegmentsAndStacking) {
  // Offsets in this text: "hello" is 0 to 5, the space is 5, "world" is 6 to 11, the line feed is
  // 11 and "ab" starts at 12. Line ends are exclusive, so the skipped space and line feed show up
  // as gaps between one line's end and the next line's start.
  Node node = textNode(R"({"characters": "hello world\nab", "width": 80,
                           "style": {"paragraphSpacing": 7}})");
  std::vector<TextLine> lines = layoutLines(halfEm(), node);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].start, 0u);
  EXPECT_EQ(lines[0].end, 5u);
  EXPECT_EQ(lines[1].start, 6u);  // the space at the break is skipped
  EXPECT_EQ(lines[1].end, 11u);   // the line feed is not part of the line
  EXPECT_TRUE(lines[1].endsParagraph);
  EXPECT_EQ(lines[2].start, 12u);
  EXPECT_DOUBLE_EQ(lines[1].y, 30);
  // Two lines of 30 plus the spacing of 7. The wrap between the first two lines adds no spacing,
  // because it does not end a paragraph.
  EXPECT_DOUBLE_EQ(lines[2].y, 67);  // paragraph spacing after the paragraph's last line
  EXPECT_DOUBLE_EQ(lines[0].width, 50);
  EXPECT_DOUBLE_EQ(lines[0].height, 30);
  // The font box is 1.16 × 20 = 23.2 high, which leaves 6.8 of the 30 px line. Half of that, 3.4,
  // goes above the box, and the ascent of 0.92 × 20 = 18.4 follows.
  EXPECT_NEAR(lines[0].baseline, 3.4 + 18.4, 1e-9);
}

TEST(TextLayout, BaselineCentresTheFontBox) {
  Value style = parseJson(R"({"fontSize": 16, "lineHeight": 24, "lineHeightUnit": "px"})");
  // The same sum at another size: the box is 18.56 high, so (24 − 18.56) / 2 = 2.72 lies above it,
  // and the ascent is 0.92 × 16 = 14.72.
  EXPECT_NEAR(baselineForStyle(style), 2.72 + 14.72, 1e-9);
  // Line heights in px, percent of the font size and multiples of it.
  for (const char* json : {R"({"fontSize": 20, "lineHeight": 30, "lineHeightUnit": "px"})",
                           R"({"fontSize": 20, "lineHeight": 150, "lineHeightUnit": "percent"})",
                           R"({"fontSize": 20, "lineHeight": 1.5, "lineHeightUnit": "auto"})"}) {
    // The three styles describe one line height, since 150 percent of 20 and 1.5 × 20 both make
    // 30, so height and baseline must not depend on the unit.
    Node node = textNode(std::string(R"({"characters": "a", "style": )") + json + "}");
    std::vector<TextLine> lines = layoutLines(halfEm(), node);
    EXPECT_DOUBLE_EQ(lines[0].height, 30) << json;
    EXPECT_NEAR(lines[0].baseline, 21.8, 1e-9) << json;
  }
  // Below 1.16 em the leading is negative and the baseline moves above the font's ascent.
  EXPECT_LT(baselineForStyle(parseJson(R"({"fontSize": 20, "lineHeight": 1, "lineHeightUnit": "auto"})")), 18.4);
  // This replaces the unit and keeps the default line height of 30, so the unknown unit is what
  // raises the error; it is not silently read as pixels.
  Node bad = textNode(R"({"characters": "a", "style": {"lineHeightUnit": "em"}})");
  EXPECT_THROW(layoutLines(halfEm(), bad), KovraError);
}

TEST(TextLayout, MixedRunsMakeSegmentsAndTallLines) {
  // The runs cover offsets 2 to 4 and 4 to 6. The first "aa" has no run and keeps the node's own
  // style, which makes three segments.
  Node node = textNode(R"({"characters": "aabbcc", "width": 500, "runs": [
      {"start": 2, "end": 4, "style": {"fontSize": 40, "lineHeight": 150, "lineHeightUnit": "percent"}},
      {"start": 4, "end": 6, "style": {"letterSpacing": 2, "decoration": "underline"}}]})");
  std::vector<TextLine> lines = layoutLines(halfEm(), node);
  ASSERT_EQ(lines.size(), 1u);
  const std::vector<TextSegment>& segments = lines[0].segments;
  ASSERT_EQ(segments.size(), 3u);
  EXPECT_DOUBLE_EQ(segments[0].width, 20);
  EXPECT_DOUBLE_EQ(segments[1].x, 20);
  EXPECT_DOUBLE_EQ(segments[1].width, 40);
  EXPECT_DOUBLE_EQ(segments[2].x, 60);
  EXPECT_DOUBLE_EQ(segments[2].width, 24);  // 2 × (10 + 2 letter spacing)
  EXPECT_EQ(segments[2].style["decoration"].asString(), "underline");
  EXPECT_DOUBLE_EQ(lines[0].width, 84);
  // The line takes the height of its tallest segment, 150 percent of 40, and sits on that
  // segment's baseline. The smaller text on both sides shares this baseline instead of using its
  // own.
  EXPECT_DOUBLE_EQ(lines[0].height, 60);
  EXPECT_DOUBLE_EQ(lines[0].baseline, baselineForStyle(segments[1].style));
  // Breaking measures across spans: "aabbc" is 72 wide.
  node.set(Field::width, 70);
  // "aabb" takes 20 + 40 = 60 and fits in 70. The next character adds 12, so the break falls
  // inside the last run, before its first character.
  EXPECT_EQ(joinedLines(layoutLines(halfEm(), node)), "aabb|cc");
}

TEST(TextLayout, ListsIndentAndPlaceMarkers) {
  // Offsets 0 to 13 cover the three items and the line feeds between them, so the numbering runs
  // on through the paragraphs.
  Node node = textNode(R"({"characters": "one\ntwo\nthree", "width": 200,
                           "runs": [{"start": 0, "end": 13, "style": {"list": "number"}}]})");
  std::vector<TextLine> lines = layoutLines(halfEm(), node);
  ASSERT_EQ(lines.size(), 3u);
  const char* markers[] = {"1.", "2.", "3."};
  for (std::size_t i = 0; i < 3; ++i) {
    const TextSegment& marker = lines[i].segments.front();
    EXPECT_EQ(marker.text, markers[i]);
    // A marker is drawn but stands for no characters of the text. Its empty range at the line
    // start keeps offsets into the text unaffected by it.
    EXPECT_EQ(marker.start, marker.end);
    EXPECT_EQ(marker.start, lines[i].start);
    EXPECT_DOUBLE_EQ(lines[i].segments[1].x, 30);            // round(1.5 · 20) at level 0
    // "1." is 20 wide, so the marker starts at 30 − 20 − 10 = 0, and the gap before the text stays
    // the same for markers of other widths.
    EXPECT_DOUBLE_EQ(marker.x, 30 - marker.width - 10);       // half a font size before the text
    EXPECT_EQ(lines[i].text.substr(0, 2), markers[i]);
  }
  // A wrapped list item: every line indented, only the first has the marker; deeper levels
  // indent further.
  Node nested = textNode(R"({"characters": "aa bb cc\ndd", "width": 90, "runs": [
      {"start": 0, "end": 8, "style": {"list": "bullet"}},
      {"start": 9, "end": 11, "style": {"list": "bullet", "listLevel": 1}}]})");
  // The indent of 30 leaves 60 of the 90 units for text. "aa bb" needs 50 and fits, while "aa bb
  // cc" would need 80, so "cc" wraps and gets no marker. The second item is one level deeper, so
  // its text starts at 2 × 30 = 60 and its bullet has another shape.
  lines = layoutLines(halfEm(), nested);
  ASSERT_EQ(joinedLines(lines), "•aa bb|cc|◦dd");
  EXPECT_DOUBLE_EQ(lines[1].segments.front().x, 30);
  EXPECT_DOUBLE_EQ(lines[2].segments[1].x, 60);
  // 1.5 × 15 is 22.5, which rounds up to a whole pixel.
  EXPECT_EQ(listIndentFor(parseJson(R"({"fontSize": 15})")), 23);
}

TEST(TextLayout, ParagraphIndentNarrowsTheFirstLine) {
  // The indent leaves 40 units on the first line, just enough for "aaaa". The next line has the
  // full 60, so "bb cc" at 50 fits.
  Node node = textNode(R"({"characters": "aaaa bb cc", "width": 60, "style": {"paragraphIndent": 20}})");
  std::vector<TextLine> lines = layoutLines(halfEm(), node);
  EXPECT_EQ(joinedLines(lines), "aaaa|bb cc");
  EXPECT_DOUBLE_EQ(lines[0].segments[0].x, 20);
  // The width of a line includes its indent: 20 + 40.
  EXPECT_DOUBLE_EQ(lines[0].width, 60);
  EXPECT_DOUBLE_EQ(lines[1].segments[0].x, 0);
}

TEST(TextLayout, EllipsisSegmentHoldsNoCharacters) {
  // The run underlines "bb" at offsets 3 to 5. Truncation keeps the first "b", so the ellipsis
  // directly follows underlined text, and yet it must not take over the underline.
  Node node = textNode(R"({"characters": "aa bb cc dd", "width": 20, "maxLines": 2, "truncate": true,
                           "runs": [{"start": 3, "end": 5, "style": {"decoration": "underline"}}]})");
  std::vector<TextLine> lines = layoutLines(halfEm(), node);
  ASSERT_EQ(lines.size(), 2u);
  const TextSegment& ellipsis = lines[1].segments.back();
  EXPECT_EQ(ellipsis.text, ELLIPSIS);
  EXPECT_EQ(ellipsis.start, ellipsis.end);
  EXPECT_EQ(ellipsis.start, 4u);
  EXPECT_DOUBLE_EQ(ellipsis.x, 10);
  EXPECT_EQ(ellipsis.style["decoration"].asString(), "none");
  EXPECT_DOUBLE_EQ(lines[1].width, 20);
  // The line's range stops after the last character shown, although its width of 20 counts the
  // ellipsis as well.
  EXPECT_EQ(lines[1].end, 4u);
}

TEST(TextLayout, CapHeightTrimmingStartsAtTheCapTop) {
  Node plain = textNode(R"({"characters": "aa\nbb", "width": 100})");
  Node trimmed = textNode(R"({"characters": "aa\nbb", "width": 100, "style": {"leadingTrim": "cap-height"}})");
  std::vector<TextLine> lines = layoutLines(halfEm(), trimmed);
  // This is the distance from the top of the first line to the top of its capitals, with 21.8 the
  // untrimmed baseline. Trimming removes this strip and moves all that follows up by the same
  // amount.
  double top = 21.8 - 20 * CAP_HEIGHT_RATIO;  // 7
  EXPECT_DOUBLE_EQ(lines[0].y, 0);
  EXPECT_NEAR(lines[0].baseline, 20 * CAP_HEIGHT_RATIO, 1e-9);
  EXPECT_NEAR(lines[1].y, 30 - top, 1e-9);
  // The last line is cut at its baseline, so it loses 30 − 21.8 = 8.2 below. Together with the
  // strip of 7 at the top, the two lines shrink from 60 to 44.8.
  EXPECT_NEAR(lines[1].height, 21.8, 1e-9);
  double plainHeight = measuredTextSize(halfEm(), plain, std::nullopt).height;
  double trimmedHeight = measuredTextSize(halfEm(), trimmed, std::nullopt).height;
  EXPECT_NEAR(plainHeight - trimmedHeight, top + (30 - 21.8), 1e-9);
}

TEST(TextLayout, SizesFollowTheAutoResizeMode) {
  Node node = textNode(R"({"characters": "hello world", "width": 80, "height": 10})");
  // Without a width limit the text is measured unwrapped, and the node's own width of 80 plays no
  // part.
  TextSize unwrapped = measuredTextSize(halfEm(), node, std::nullopt);
  EXPECT_DOUBLE_EQ(unwrapped.width, 110);
  EXPECT_DOUBLE_EQ(unwrapped.height, 30);
  TextSize wrapped = measuredTextSize(halfEm(), node, 80);
  // The measured width is that of the widest line, "hello", and not the limit of 80.
  EXPECT_DOUBLE_EQ(wrapped.width, 50);
  EXPECT_DOUBLE_EQ(wrapped.height, 60);

  struct SizeCase {
    const char* mode;
    double width, height;
  };
  // "none" keeps the box as stored, "width" takes both sizes from the unwrapped text, and "height"
  // keeps the stored width of 80 and takes the height of the wrapped lines.
  for (SizeCase c : {SizeCase{"none", 80, 10}, SizeCase{"width", 110, 30}, SizeCase{"height", 80, 60}}) {
    node.set(Field::autoResize, c.mode);
    TextSize size = textSize(halfEm(), node);
    EXPECT_DOUBLE_EQ(size.width, c.width) << c.mode;
    EXPECT_DOUBLE_EQ(size.height, c.height) << c.mode;
  }
  // Empty text still lays out as one line, so it keeps the line height of its style. The measured
  // width is raised from 0 to 1.
  Node empty = textNode(R"({"characters": ""})");
  std::vector<TextLine> lines = layoutLines(halfEm(), empty);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_DOUBLE_EQ(lines[0].height, 30);
  TextSize emptySize = measuredTextSize(halfEm(), empty, std::nullopt);
  EXPECT_DOUBLE_EQ(emptySize.width, 1);
  EXPECT_DOUBLE_EQ(emptySize.height, 30);
}

TEST(TextLayout, AlignmentPlacesLinesAndJustifyDrawsLikeLeft) {
  Node node = textNode(R"({"characters": "abc", "width": 100, "height": 90, "autoResize": "none"})");
  struct AlignCase {
    const char* alignH;
    const char* alignV;
    double x, originY;
  };
  // The text is 30 by 30 in a box of 100 by 90, so centring leaves 70 / 2 = 35 at the left and 60
  // / 2 = 30 above.
  const AlignCase cases[] = {{"left", "top", 0, 0},     {"center", "center", 35, 30},
                             {"right", "bottom", 70, 60}, {"justify", "top", 0, 0}};
  for (const AlignCase& c : cases) {
    node.set(Field::alignH, c.alignH);
    node.set(Field::alignV, c.alignV);
    TextGeometry geometry = textGeometry(halfEm(), node);
    EXPECT_DOUBLE_EQ(lineOriginX(node, geometry.lines[0]), c.x) << c.alignH;
    EXPECT_DOUBLE_EQ(geometry.originY, c.originY) << c.alignV;
    EXPECT_DOUBLE_EQ(geometry.height, 30);
    EXPECT_DOUBLE_EQ(geometry.lineHeight, 30);
  }
}

TEST(TextLayout, AwkwardInputLaysOutWithoutLosingCharacters) {
  // Besides lone surrogates, the rows hold negative sizes, a letter spacing that makes a character
  // 10 − 30 = −20 wide, and runs that are out of range, reversed or have a string as their start.
  // In the last row the run starts at offset 2, in the middle of the emoji that occupies 1 and 2.
  const char* cases[] = {
      R"({"characters": "a\udc00b\ud800", "width": 15})",  // lone surrogates
      R"({"characters": "ab cd", "width": -10, "truncate": true, "autoResize": "none", "height": -5})",
      R"({"characters": "ab cd ef", "width": 25, "style": {"letterSpacing": -30}})",
      R"({"characters": "abc", "width": 20, "runs": [{"start": -4, "end": 99, "style": {"fontSize": 0}},
          {"start": 2, "end": 1, "style": {"fontSize": 50}}, {"start": "x", "end": 2, "style": {}}]})",
      R"({"characters": "\n\n", "width": 20, "runs": [{"start": 0, "end": 2, "style": {"list": "bullet"}}]})",
      R"({"characters": "   ", "width": 5, "maxLines": 2, "truncate": true})",
      R"({"characters": "😀😀😀", "width": 1, "maxLines": 1, "truncate": true})",
      R"({"characters": "a😀b", "width": 100, "runs": [{"start": 2, "end": 4, "style": {"fontSize": 40}}]})",
  };
  for (const char* json : cases) {
    Node node = textNode(json);
    std::vector<TextLine> lines = layoutLines(halfEm(), node);
    ASSERT_FALSE(lines.empty()) << json;
    std::size_t at = 0;
    for (const TextLine& line : lines) {
      // Lines may leave gaps, for spaces and line feeds at a break, but must not overlap or run
      // backwards.
      EXPECT_GE(line.start, at) << json;
      EXPECT_LE(line.start, line.end) << json;
      at = line.end;
      for (const TextSegment& segment : line.segments) {
        EXPECT_EQ(utf16Length(segment.raw), segment.end - segment.start) << json;  // whole characters only
      }
    }
    // Negative letter spacing gives "ab cd ef" a sum of 8 × −20 = −160, so the measured size needs
    // its lower bound of 1.
    TextSize size = measuredTextSize(halfEm(), node, std::nullopt);
    EXPECT_GE(size.width, 1) << json;
    EXPECT_GE(size.height, 1) << json;
    // The results are not compared; these calls must return without throwing, even where the
    // selection end of 99 lies beyond the text.
    caretAt(halfEm(), node, 2);
    selectionRects(halfEm(), node, 0, 99);
    offsetAtPoint(halfEm(), node, 3, 3);
  }
}

TEST(TextLayout, LayoutInputsCompareByIdentity) {
  Node node = textNode(R"({"characters": "a long enough text to live on the heap", "width": 80})");
  LayoutInputs before = layoutInputs(node);
  EXPECT_TRUE(sameLayoutInputs(before, layoutInputs(node)));
  // The name has no influence on line breaking, so changing it must not count as a change of
  // layout inputs.
  node.set(Field::name, "renamed");
  EXPECT_TRUE(sameLayoutInputs(before, layoutInputs(node)));
  node.set(Field::characters, "a long enough text to live on the heap");
  EXPECT_FALSE(sameLayoutInputs(before, layoutInputs(node)));  // equal, but another value
}

TEST(TextLayout, CacheMeasuresUnchangedTextOnce) {
  int calls = 0;
  // Counts the measuring calls and returns the same widths as halfEm, so the counter shows whether
  // the cache did the work again.
  FunctionMeasure counting([&](std::string_view text, const Value& style) {
    ++calls;
    return testing_text::halfEmWidth(text, style);
  });
  TextLayoutCache cache;
  Node node = textNode(R"({"characters": "hello world", "width": 80})");
  const TextGeometry& first = cache.geometryFor(counting, node);
  EXPECT_EQ(first.lines.size(), 2u);
  // The first layout fills the cache, and this count is the mark for the steps below. Moving the
  // node must leave it unchanged, while a new width must raise it.
  int measured = calls;
  node.set(Field::x, 40);
  cache.geometryFor(counting, node);
  EXPECT_EQ(calls, measured);
  node.set(Field::width, 200);
  EXPECT_EQ(cache.geometryFor(counting, node).lines.size(), 1u);
  EXPECT_GT(calls, measured);
  cache.clear();
  EXPECT_EQ(cache.size(), 0u);
}

TEST(TextLayout, FontRequestsFollowTheFamilyName) {
  FontRequest plain = fontForStyle(parseJson(R"({"fontFamily": "Open Sans", "fontWeight": 700, "italic": true, "fontSize": 12})"));
  EXPECT_EQ(plain.families, (std::vector<std::string>{"Open Sans", "sans-serif"}));
  EXPECT_EQ(fontCss(plain), "italic 700 12px \"Open Sans\", sans-serif");
  // Quotes inside the name are removed. The comma does not split it, so the list holds one family,
  // here without the generic fallback, and the CSS quotes the name as a whole. Weight 400 and size
  // 16 stand in for the fields the style lacks.
  FontRequest quoted = fontForStyle(parseJson(R"({"fontFamily": "\"Noto\" Sans, Emoji"})"));
  EXPECT_EQ(quoted.families, (std::vector<std::string>{"Noto Sans, Emoji"}));
  EXPECT_EQ(fontCss(quoted), "400 16px \"Noto Sans, Emoji\"");
}

// A surface that measures 10 per UTF-16 unit and remembers what was set.
class RecordingSurface final : public TextSurface {
 public:
  explicit RecordingSurface(bool spacing, double ascent) : spacing_(spacing), ascent_(ascent) {}
  void setFont(const std::string& css) override { font = css; }
  // The return value tells the caller whether the surface applies spacing itself. When it does
  // not, the stored spacing stays 0, so the widths below leave it out.
  bool setLetterSpacing(double pixels) override {
    letterSpacing = spacing_ ? pixels : 0;
    return spacing_;
  }
  double measureTextWidth(std::string_view text) override {
    return static_cast<double>(utf16Length(text)) * (10 + letterSpacing);
  }
  double measureTextAscent(std::string_view) override { return ascent_; }
  std::string font;
  double letterSpacing = 0;

 private:
  bool spacing_;
  double ascent_;
};

TEST(TextLayout, SurfaceMeasuresApplyTheStyle) {
  Value style = parseJson(R"({"fontFamily": "Inter", "fontSize": 20, "letterSpacing": 2, "fontWeight": 600})");
  for (bool spacing : {true, false}) {
    RecordingSurface surface(spacing, 14);
    ContextMeasure measure = contextMeasure(surface);
    // With support the surface returns 3 × (10 + 2) = 36 by itself. Without it the surface returns
    // 30, and the measure has to add the 3 × 2.
    EXPECT_DOUBLE_EQ(measure.width("a😀", style), 36) << spacing;  // three UTF-16 units
    EXPECT_EQ(surface.font, "600 20px \"Inter\", sans-serif");
    EXPECT_DOUBLE_EQ(measure.capHeight(style), 14);
  }
  // An ascent that is zero, negative or not a number is unusable, so the cap height falls back to
  // a fixed share of the font size.
  for (double ascent : {0.0, -3.0, std::nan("")}) {
    RecordingSurface surface(true, ascent);
    EXPECT_DOUBLE_EQ(contextMeasure(surface).capHeight(style), 20 * CAP_HEIGHT_RATIO) << ascent;
  }
}

TEST(FontAvailability, WithoutAShaperEveryFamilyIsAvailable) {
  FontAvailability fonts;
  EXPECT_TRUE(fonts.fontAvailable("Anything"));
  // The outer optional keeps a notification without a family list apart from one that names
  // families.
  std::vector<std::optional<std::vector<std::string>>> heard;
  auto unsubscribe = fonts.onFontAvailabilityChange([&](const auto& families) { heard.push_back(families); });
  fonts.fontsLoaded(std::vector<std::string>{"\"Inter\"", "Roboto"});
  fonts.fontsLoaded(std::nullopt);
  unsubscribe();
  // Calling it a second time must do no harm. The load after it goes unheard, which leaves two
  // entries.
  unsubscribe();
  fonts.fontsLoaded(std::nullopt);
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(*heard[0], (std::vector<std::string>{"Inter", "Roboto"}));
  EXPECT_FALSE(heard[1].has_value());
}

}  // namespace
}  // namespace kovra
