/*
 * Checks the text helpers of the document model: offset conversion, line heights, style runs, list
 * markers and links. The run, list and link span tests build a node with textNode and run, then
 * compare what the helpers read back from it. Offsets in those nodes count UTF-16 units although
 * the text is UTF-8, so several inputs hold an emoji, which takes two units and four bytes. Tests
 * with many inputs walk a table of cases and stream the input or style into the failure message
 * where it helps. Each test builds its own nodes, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "kovra/document-model/errors.hpp"
#include "kovra/document-model/json.hpp"
#include "kovra/document-model/paint.hpp"
#include "kovra/document-model/text-links.hpp"
#include "kovra/document-model/text-lists.hpp"
#include "kovra/document-model/text.hpp"

using namespace kovra;

namespace {

// The end is exclusive, and nothing is clamped here, so a test can pass an end past the text, such
// as 99, to check that the helpers cut it.
Value run(double start, double end, Value style) {
  return Record{{"start", start}, {"end", end}, {"style", std::move(style)}};
}

// Runs keep the order given, which matters because a later run wins where two overlap.
Node textNode(std::string_view characters, List runs = {}) {
  return createNode("t", NodeType::text, Record{{"characters", characters}, {"runs", std::move(runs)}});
}

// Gives "" when nothing is thrown, so comparing with an expected message also fails if the error
// is missing. Exceptions other than KovraError pass through.
std::string errorMessage(const Value& style, std::string (*format)(const Value&)) {
  try {
    format(style);
  } catch (const KovraError& error) {
    return error.what();
  }
  return "";
}

}  // namespace

TEST(TextOffsets, Utf16UnitsOverUtf8) {
  const std::string text = "a\u00e9\U0001F600b";  // 1 + 2 + 4 + 1 bytes; 1 + 1 + 2 + 1 units
  EXPECT_EQ(utf16Length(text), 5u);
  // Unit 3 falls between the two halves of the emoji and maps back to its first byte, 3, just as
  // unit 2 does. Unit 4 is past it, at byte 3 + 4 = 7, and 99 is clamped to the length, 8.
  const std::pair<std::size_t, std::size_t> offsets[] = {{0, 0}, {1, 1}, {2, 3}, {3, 3}, {4, 7}, {5, 8}, {99, 8}};
  for (const auto& [units, bytes] : offsets) EXPECT_EQ(utf8OffsetOf(text, units), bytes) << units;
  EXPECT_EQ(utf16Slice(text, 2, 4), "\U0001F600");
  // A reversed range gives empty text; the ends are not swapped.
  EXPECT_EQ(utf16Slice(text, 4, 2), "");
  // A lone surrogate as kept from a browser is one unit; a stray byte is one unit too.
  EXPECT_EQ(utf16Length("\xed\xa0\x80x\xff"), 3u);
  // "a" is one unit and the emoji two, so the width is three times the width per unit, and the
  // last argument is added once for each unit.
  EXPECT_DOUBLE_EQ(approximateMeasure("a\U0001F600", 10, 1), 3 * (10 * AVG_CHAR_RATIO + 1));
}

TEST(TextStyle, LineHeightInUnits) {
  struct Case {
    Value style;
    double expected;
  };
  // A px height ignores the font size, percent gives 20 * 150 / 100 = 30, and auto is a factor, 20
  // * 1.5 = 30. An empty style must give the same 24 as the default style.
  const Case cases[] = {
      {Record{{"lineHeight", 30}, {"lineHeightUnit", "px"}, {"fontSize", 12}}, 30},
      {Record{{"lineHeight", 150}, {"lineHeightUnit", "percent"}, {"fontSize", 20}}, 30},
      {Record{{"lineHeight", 1.5}, {"lineHeightUnit", "auto"}, {"fontSize", 20}}, 30},
      {defaultTextStyle(), 24},
      {Record{}, 24},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(lineHeightForStyle(c.style), c.expected) << toJson(c.style);
  // An unknown unit must throw from both the computing and the formatting function, not fall back
  // to a default.
  Value em = Record{{"lineHeight", 2}, {"lineHeightUnit", "em"}};
  EXPECT_THROW(lineHeightForStyle(em), KovraError);
  EXPECT_EQ(errorMessage(em, formatLineHeight), "Unknown lineHeightUnit: em");
}

TEST(TextStyle, LineHeightText) {
  // The auto factor is rounded to three decimals, so 1.23456 becomes 1.235.
  const std::pair<Value, std::string> formats[] = {
      {Record{{"lineHeight", 24}, {"lineHeightUnit", "px"}}, "24px"},
      {Record{{"lineHeight", 150}, {"lineHeightUnit", "percent"}}, "150%"},
      {Record{{"lineHeight", 1.23456}, {"lineHeightUnit", "auto"}}, "1.235\u00d7"},
  };
  for (const auto& [style, text] : formats) EXPECT_EQ(formatLineHeight(style), text);

  struct Case {
    const char* text;
    std::optional<LineHeight> expected;
  };
  // A bare number, or one with x or the multiplication sign, is an auto factor, and spaces around
  // the number and unit are ignored. The sign is dropped even between digits, so 1×5 reads as 15,
  // while 1x5 is rejected. 1e999 is beyond the range of a double and gives no result.
  const Case cases[] = {
      {"24px", LineHeight{24, "px"}},      {" 20 px ", LineHeight{20, "px"}},   {"150%", LineHeight{150, "percent"}},
      {"1.5\u00d7", LineHeight{1.5, "auto"}}, {"x1.5", LineHeight{1.5, "auto"}}, {"1.5x", LineHeight{1.5, "auto"}},
      {"1.5", LineHeight{1.5, "auto"}},    {".5", LineHeight{0.5, "auto"}},     {"0", LineHeight{0, "auto"}},
      {"1\u00d75", LineHeight{15, "auto"}}, {"1x5", std::nullopt},              {"", std::nullopt},
      {"   ", std::nullopt},               {"-1", std::nullopt},                {"abc", std::nullopt},
      {"1,5", std::nullopt},               {"px", std::nullopt},                {"1e999%", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::optional<LineHeight> parsed = parseLineHeight(c.text);
    // Must stop the test on a mismatch, because the lines below dereference both optionals.
    ASSERT_EQ(parsed.has_value(), c.expected.has_value());
    if (!parsed) continue;
    EXPECT_DOUBLE_EQ(parsed->value, c.expected->value);
    EXPECT_EQ(parsed->unit, c.expected->unit);
  }
}

TEST(TextRuns, SpansMergeEqualNeighboursAndCountUtf16Units) {
  const std::string text = "a\U0001F600bcd";  // six units
  // The emoji fills units 1 to 3, so the first two runs touch and, having equal styles, merge into
  // 1 to 4. Unit 4 has no run and forms a default span, and the end 99 is cut to 6.
  Node node = textNode(text, {run(1, 3, Record{{"fontWeight", 700}}), run(3, 4, Record{{"fontWeight", 700}}),
                              run(5, 99, Record{{"italic", true}})});
  std::vector<StyleSpan> spans = styleSpans(node);
  const std::pair<std::size_t, std::size_t> bounds[] = {{0, 1}, {1, 4}, {4, 5}, {5, 6}};
  ASSERT_EQ(spans.size(), std::size(bounds));
  for (std::size_t i = 0; i < spans.size(); ++i) {
    EXPECT_EQ(spans[i].start, bounds[i].first);
    EXPECT_EQ(spans[i].end, bounds[i].second);
  }
  EXPECT_EQ(spans[0].style, defaultTextStyle());
  EXPECT_EQ(spans[1].style["fontWeight"].asNumber(), 700);
  EXPECT_EQ(utf16Slice(text, spans[1].start, spans[1].end), "\U0001F600b");
  EXPECT_TRUE(spans[3].style["italic"].asBool());

  ASSERT_EQ(styleSpans(textNode("abc")).size(), 1u);
  EXPECT_EQ(styleSpans(textNode("abc"))[0].end, 3u);
  // Empty text still yields one span, 0 to 0, even with a run that reaches past it.
  std::vector<StyleSpan> empty = styleSpans(textNode("", {run(0, 2, Record{{"italic", true}})}));
  ASSERT_EQ(empty.size(), 1u);
  EXPECT_EQ(empty[0].end, 0u);
}

TEST(TextRuns, LaterRunsWinAndFillsCompareByColour) {
  // Units 2 to 4 lie in both runs. The later one sets every field the earlier one does, so they
  // resolve like units 4 to 6, leaving the spans 0 to 2 and 2 to 6.
  Node overlap = textNode("abcdef", {run(0, 4, Record{{"fontSize", 20}}),
                                     run(2, 6, Record{{"fontSize", 30}, {"italic", true}})});
  std::vector<StyleSpan> spans = styleSpans(overlap);
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_EQ(spans[0].end, 2u);
  EXPECT_EQ(spans[1].style["fontSize"].asNumber(), 30);
  EXPECT_EQ(resolveStyleAt(overlap, 3)["fontSize"].asNumber(), 30);
  // No run sets the font family, so resolveStyleAt takes it from the defaults; runStyleAt below
  // returns only what the runs set.
  EXPECT_EQ(resolveStyleAt(overlap, 3)["fontFamily"].asString(), "Inter");
  EXPECT_EQ(resolveStyleAt(overlap, 1)["fontSize"].asNumber(), 20);
  EXPECT_EQ(runStyleAt(overlap, 3), Value(Record{{"fontSize", 30}, {"italic", true}}));
  EXPECT_EQ(runAt(overlap, 3), overlap.get(Field::runs)[1]);
  EXPECT_EQ(runAt(overlap, 1), overlap.get(Field::runs)[0]);
  // Offset 6 is the exclusive end of the last run, so no run covers it.
  EXPECT_TRUE(runAt(overlap, 6).isNull());

  Value red = solid(rgb(1, 0, 0));
  // The first two fills differ only in tokenId and must merge into 0 to 2. The third has the same
  // red at half opacity and stays separate.
  Node fills = textNode("abcd", {run(0, 1, Record{{"fill", red}}),
                                 run(1, 2, Record{{"fill", withMember(red, "tokenId", "brand")}}),
                                 run(2, 3, Record{{"fill", solid(rgb(1, 0, 0), 0.5)}})});
  std::vector<StyleSpan> fillSpans = styleSpans(fills);
  ASSERT_EQ(fillSpans.size(), 3u);
  EXPECT_EQ(fillSpans[0].end, 2u);
  EXPECT_EQ(fillSpans[1].end, 3u);
  EXPECT_TRUE(fillSpans[2].style["fill"].isUndefined());
}

TEST(TextLists, MarkersCountPerLevel) {
  struct Item {
    const char* kind;  // "" for a plain paragraph
    int level;
  };
  struct Case {
    std::vector<Item> paragraphs;
    std::vector<std::optional<std::string>> markers;
  };
  // Number forms repeat every three levels: digits, letters, roman numerals, then digits again at
  // level 3; bullets cycle through three glyphs likewise. A deeper item does not restart the level
  // above it, but a bullet at the same level or a plain paragraph does, so the next number is 1 or
  // a again.
  const Case cases[] = {
      {{{"number", 0}, {"number", 1}, {"number", 0}}, {"1.", "a.", "2."}},
      {{{"number", 0}, {"number", 0}, {"bullet", 0}, {"number", 0}}, {"1.", "2.", "\u2022", "1."}},
      {{{"number", 0}, {"", 0}, {"number", 0}}, {"1.", std::nullopt, "1."}},
      {{{"number", 2}, {"number", 2}, {"number", 2}, {"number", 2}}, {"i.", "ii.", "iii.", "iv."}},
      {{{"number", 1}, {"number", 2}, {"number", 1}}, {"a.", "i.", "b."}},
      {{{"number", 0}, {"number", 1}, {"bullet", 1}, {"number", 1}}, {"1.", "a.", "\u25e6", "a."}},
      {{{"number", 3}, {"number", 4}, {"number", 3}}, {"1.", "a.", "2."}},
      {{{"bullet", 0}, {"bullet", 1}, {"bullet", 2}, {"bullet", 3}, {"bullet", 4}},
       {"\u2022", "\u25e6", "\u25aa", "\u2022", "\u25e6"}},
  };
  for (const Case& c : cases) {
    std::string characters;
    List runs;
    std::vector<int> levels;
    for (const Item& item : c.paragraphs) {
      // The byte count serves as a unit offset only because the text is plain ASCII.
      double start = static_cast<double>(characters.size());
      characters += "item\n";
      levels.push_back(*item.kind ? item.level : 0);
      Record style{{"listLevel", item.level}};
      if (*item.kind) style.set("list", item.kind);
      // Covers the four letters of "item" but not the line feed after them.
      runs.push_back(run(start, start + 4, Value(std::move(style))));
    }
    // A trailing line feed would add an empty last paragraph that the expected lists lack.
    characters.pop_back();
    Node node = textNode(characters, runs);
    EXPECT_EQ(listMarkers(node), c.markers) << characters;
    EXPECT_EQ(listLevels(node), levels);
  }
}

TEST(TextLists, LettersRollOverAndEmptyParagraphsReadTheLineFeedBefore) {
  std::string characters;
  for (int i = 0; i < 28; ++i) characters += i ? "\nx" : "x";
  Node letters = textNode(characters, {run(0, 99, Record{{"list", "number"}, {"listLevel", 1}})});
  std::vector<std::optional<std::string>> markers = listMarkers(letters);
  ASSERT_EQ(markers.size(), 28u);
  // Index 25 is the 26th item, z; the 27th then starts two-letter markers at aa.
  EXPECT_EQ(markers[25], "z.");
  EXPECT_EQ(markers[26], "aa.");
  EXPECT_EQ(markers[27], "ab.");

  // "a", "", "b": the line feed at 1 carries the empty paragraph's mark.
  Node empty = textNode("a\n\nb", {run(1, 2, Record{{"list", "bullet"}, {"listLevel", 2}})});
  EXPECT_EQ(listMarkers(empty), (std::vector<std::optional<std::string>>{std::nullopt, "\u25aa", std::nullopt}));
  EXPECT_EQ(listLevels(empty), (std::vector<int>{0, 2, 0}));
  // An empty first paragraph has no line feed before it.
  Node leading = textNode("\nb", {run(0, 1, Record{{"list", "bullet"}})});
  // The run covers only the line feed that ends the first paragraph, so neither that paragraph nor
  // "b", which starts at 1, gets a bullet.
  EXPECT_EQ(listMarkers(leading), (std::vector<std::optional<std::string>>{std::nullopt, std::nullopt}));
  EXPECT_EQ(listMarkers(textNode("")).size(), 1u);
}

TEST(TextLinks, NormalizeTypedAddresses) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"example.com", "https://example.com"},
      {"  www.example.com/path?q=1#top ", "https://www.example.com/path?q=1#top"},
      {"HTTPS://EXAMPLE.COM", "HTTPS://EXAMPLE.COM"},
      {"http://user:pw@example.com:8080/x", "http://user:pw@example.com:8080/x"},
      {"https://[::1]:3000/", "https://[::1]:3000/"},
      {"https://1.2.3.4", "https://1.2.3.4"},
      {"https://example.com/a b", "https://example.com/a b"},  // a browser percent-encodes path spaces
      {"mailto:someone@example.com", "mailto:someone@example.com"},
      {"tel:+1-555-0100", "tel:+1-555-0100"},
      {"hello world", std::nullopt},
      {"https://exa mple.com", std::nullopt},
      {"https://%20example.com", std::nullopt},
      {"https://exa<mple.com", std::nullopt},
      {"http://", std::nullopt},
      {"https://:80", std::nullopt},
      {"https://example.com:99999", std::nullopt},
      {"https://example.com:80a", std::nullopt},
      {"https://256.1.1.1", std::nullopt},
      {"https://[::1", std::nullopt},
      {"ftp://example.com", std::nullopt},
      {"javascript:alert(1)", std::nullopt},
      {"localhost:3000", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(normalizeLink(text), expected) << text;

  EXPECT_TRUE(isOpenableLink("https://example.com"));
  EXPECT_FALSE(isOpenableLink("example.com"));
  // Unlike normalizeLink, this check neither trims nor adds a scheme, so typed text has to be
  // normalized first.
  EXPECT_FALSE(isOpenableLink(" https://example.com"));
  EXPECT_FALSE(isOpenableLink("ftp://example.com"));
}

TEST(TextLinks, LinkAtAndItsSpan) {
  Value link = linkRunStyle("https://a.com");
  EXPECT_EQ(link, Value(Record{{"link", "https://a.com"}, {"decoration", "underline"}, {"fill", paintFromHex(LINK_HEX)}}));
  // The word "docs", units 4 to 8, is linked by two runs with different styles. The span joins
  // them because the address is the same, so offsets 4, 5 and 7 all report 4 to 8.
  Node node = textNode("see docs here", {run(4, 6, link), run(6, 8, Record{{"link", "https://a.com"}, {"italic", true}}),
                                         run(8, 13, Record{{"fontWeight", 700}}),
                                         run(0, 2, Record{{"link", "https://b.com"}})});
  EXPECT_EQ(linkAt(node, 0), "https://b.com");
  EXPECT_EQ(linkAt(node, 3), std::nullopt);
  for (std::size_t offset : {4u, 5u, 7u}) {
    std::optional<LinkSpan> span = linkSpanAt(node, offset);
    ASSERT_TRUE(span) << offset;
    EXPECT_EQ(span->start, 4u);
    EXPECT_EQ(span->end, 8u);
    EXPECT_EQ(span->url, "https://a.com");
  }
  EXPECT_EQ(linkSpanAt(node, 1)->end, 2u);
  EXPECT_FALSE(linkSpanAt(node, 9));

  // A later run with another link cuts the first one's span.
  List runs = node.get(Field::runs).asList();
  // Unit 5 now has another address, which leaves 4 to 5 and 6 to 8 as separate spans although both
  // still point to the first one.
  runs.push_back(run(5, 6, Record{{"link", "https://c.com"}}));
  // The list is a copy, so the node sees the added run only once it is set back.
  node.set(Field::runs, Value(runs));
  EXPECT_EQ(linkAt(node, 5), "https://c.com");
  EXPECT_EQ(linkSpanAt(node, 4)->end, 5u);
  EXPECT_EQ(linkSpanAt(node, 7)->start, 6u);
}
