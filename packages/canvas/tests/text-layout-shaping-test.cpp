// Native shaping with fonts loaded by path, so layouts do not depend on the machine's
// fontconfig setup: DejaVu Sans (Latin, Arabic), Droid Sans Fallback (CJK), Symbola (emoji).

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "kovra/canvas/font-availability.hpp"
#include "kovra/canvas/text-layout.hpp"
#include "kovra/document-model/fields.hpp"
#include "kovra/document-model/text.hpp"
#include "text-layout-support.hpp"

namespace kovra {
namespace {

using testing_text::textNode;

constexpr const char* DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* DEJAVU_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr const char* DROID = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";
constexpr const char* SYMBOLA = "/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf";

std::unique_ptr<TextShaper> testShaper() {
  HarfBuzzShaperOptions options;
  options.fontFiles = {DEJAVU, DEJAVU_BOLD};
  options.fallbackFiles = {DROID, SYMBOLA};
  options.useSystemFonts = false;
  return createHarfBuzzShaper(options);
}

FontRequest dejaVu(double size = 20, double weight = 400) { return FontRequest{{"DejaVu Sans", "sans-serif"}, weight, false, size}; }

TEST(TextShaping, ShapesMixedScriptsWithoutMissingGlyphs) {
  auto shaper = testShaper();
  struct ScriptCase {
    const char* name;
    const char* text;
    int face;  // the face of the first glyph: 0 DejaVu Sans, 2 Droid, 3 Symbola
  };
  const ScriptCase cases[] = {
      {"Latin", "Kovra draws", 0},
      {"Arabic", "مرحبا بالعالم", 0},
      {"CJK", "你好世界", 2},
      {"emoji", "👍🦊😀", 3},  // DejaVu Sans has the smileys but not these two
      {"mixed", "Hi مرحبا 你好 😀!", 0},
      {"emoji sequences", "👩\u200d💻❤\ufe0f👍🏽", 3},  // joiner, variation selector, skin tone
  };
  for (const ScriptCase& c : cases) {
    ShapedText shaped = shaper->shape(c.text, dejaVu(), 0);
    ASSERT_FALSE(shaped.glyphs.empty()) << c.name;
    EXPECT_GT(shaped.advance, 0) << c.name;
    EXPECT_EQ(shaped.glyphs.front().face, c.face) << c.name;
    for (const ShapedGlyph& glyph : shaped.glyphs) EXPECT_NE(glyph.glyphId, 0u) << c.name << " cluster " << glyph.cluster;
  }
  // Arabic inside Latin text is shaped as Arabic: the same joined glyphs as on its own.
  auto glyphIds = [&](const char* text, int face) {
    std::vector<std::uint32_t> ids;
    for (const ShapedGlyph& glyph : shaper->shape(text, dejaVu(), 0).glyphs) {
      if (glyph.face == face && glyph.glyphId != shaper->shape(" ", dejaVu(), 0).glyphs[0].glyphId) ids.push_back(glyph.glyphId);
    }
    return ids;
  };
  std::vector<std::uint32_t> alone = glyphIds("مرحبا", 0);
  std::vector<std::uint32_t> inside = glyphIds("Hi مرحبا", 0);
  ASSERT_GE(inside.size(), alone.size());
  EXPECT_EQ(std::vector<std::uint32_t>(inside.end() - static_cast<std::ptrdiff_t>(alone.size()), inside.end()), alone);
  EXPECT_NE(alone, glyphIds("\u0645 \u0631 \u062d \u0628 \u0627", 0));  // joined, not isolated forms
  // Neutrals between an Arabic word and what follows it stay in the left-to-right line: the
  // " · " after the word is drawn to its right, and the text ends with the full stop.
  for (const char* text : {"Latin · عربي · 中文", "Latin · عربي."}) {
    ShapedText line = shaper->shape(text, dejaVu(), 0);
    double arabicRight = 0, separatorLeft = std::numeric_limits<double>::infinity();
    constexpr std::uint32_t arabicEnd = 12;  // the word is UTF-16 offsets 8 to 11
    for (const ShapedGlyph& glyph : line.glyphs) {
      if (glyph.cluster >= 8 && glyph.cluster < arabicEnd) arabicRight = std::max(arabicRight, glyph.x + glyph.advance);
      if (glyph.cluster >= arabicEnd) separatorLeft = std::min(separatorLeft, glyph.x);
    }
    EXPECT_LE(arabicRight, separatorLeft + 1e-9) << text;
  }
  // Clusters are UTF-16 offsets: the emoji after "a" starts at 1, the "b" after it at 3.
  ShapedText pair = shaper->shape("a😀b", dejaVu(), 0);
  ASSERT_EQ(pair.glyphs.size(), 3u);
  EXPECT_EQ(pair.glyphs[1].cluster, 1u);
  EXPECT_EQ(pair.glyphs[2].cluster, 3u);
}

TEST(TextShaping, MeasuresWholeStringsWithSpacingWeightAndCapHeight) {
  auto shaper = testShaper();
  double a = shaper->shape("A", dejaVu(), 0).advance;
  double v = shaper->shape("V", dejaVu(), 0).advance;
  EXPECT_LT(shaper->shape("AV", dejaVu(), 0).advance, a + v);  // kerned as one string
  double plain = shaper->shape("abc", dejaVu(), 0).advance;
  EXPECT_NEAR(shaper->shape("abc", dejaVu(), 0).advance * 2, shaper->shape("abc", dejaVu(40), 0).advance, 1e-9);
  EXPECT_NEAR(shaper->shape("abc", dejaVu(), 2).advance, plain + 6, 1e-9);
  EXPECT_GT(shaper->shape("abc", dejaVu(20, 700), 0).advance, plain);  // the bold face
  std::optional<double> cap = shaper->capHeight(dejaVu(100));
  ASSERT_TRUE(cap.has_value());
  EXPECT_NEAR(*cap, 72.9, 0.5);

  ShaperMeasure measure(*shaper);
  Value style = parseJson(R"({"fontFamily": "DejaVu Sans", "fontSize": 100})");
  EXPECT_NEAR(measure.capHeight(style), *cap, 1e-9);
  EXPECT_DOUBLE_EQ(measure.width("abc", withMember(style, "fontSize", 20)), plain);
}

TEST(TextShaping, LaysOutMixedScriptsInANarrowBox) {
  auto shaper = testShaper();
  ShaperMeasure measure(*shaper);
  Node node = textNode(R"({"characters": "Kovra مرحبا بالعالم 你好世界 😀👍 done", "width": 60,
                           "style": {"fontFamily": "DejaVu Sans"}})");
  std::vector<TextLine> lines = layoutLines(measure, node);
  ASSERT_GT(lines.size(), 3u);
  std::size_t covered = 0;
  for (const TextLine& line : lines) {
    EXPECT_LT(line.start, line.end);
    EXPECT_GE(line.start, covered);
    covered = line.end;
    // A line is wider than the box only when it is one character that alone overflows.
    if (line.width > 60) {
      EXPECT_EQ(line.segments.front().raw.size(), 4u) << line.text;
    }
  }
  EXPECT_EQ(covered, utf16Length(node.text(Field::characters)));

  node.set(Field::maxLines, 2);
  node.set(Field::truncate, true);
  lines = layoutLines(measure, node);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].segments.back().text, ELLIPSIS);
  EXPECT_LE(lines[1].width, 60);
}

struct Bounds {
  double minX = std::numeric_limits<double>::infinity(), minY = minX;
  double maxX = -minX, maxY = -minX;
};

Bounds boundsOf(const Path& path) {
  Bounds b;
  for (const PathPoint& p : path.points) {
    b.minX = std::min(b.minX, p.x);
    b.minY = std::min(b.minY, p.y);
    b.maxX = std::max(b.maxX, p.x);
    b.maxY = std::max(b.maxY, p.y);
  }
  return b;
}

TEST(TextShaping, GlyphOutlinesSitWhereLayoutPutThem) {
  auto shaper = testShaper();
  ShaperMeasure measure(*shaper);
  Node node = textNode(R"({"characters": "H", "width": 200, "style": {"fontFamily": "DejaVu Sans", "fontSize": 100,
                           "lineHeight": 120, "lineHeightUnit": "px"}, "alignH": "right"})");
  TextGeometry geometry = textGeometry(measure, node);
  Path outline = textOutline(*shaper, node, geometry);
  ASSERT_FALSE(outline.empty());
  Bounds b = boundsOf(outline);
  double baseline = geometry.lines[0].baseline;
  EXPECT_NEAR(b.maxY, baseline, 0.01);                           // "H" stands on the baseline
  EXPECT_NEAR(baseline - b.minY, measure.capHeight(node.get(Field::style)), 0.5);  // and reaches its cap height
  EXPECT_GT(b.minX, 200 - geometry.lines[0].width);              // right aligned
  EXPECT_LT(b.maxX, 200);

  // Every script of the mixed line has outlines; the emoji comes from Symbola's outlines.
  node.set(Field::characters, "aم你😀");
  Path mixed = textOutline(*shaper, node, textGeometry(measure, node));
  EXPECT_GE(std::count(mixed.verbs.begin(), mixed.verbs.end(), PathVerb::move), 4);
}

TEST(TextShaping, FrozenGlyphsDrawLikeTheLiveOutline) {
  auto shaper = testShaper();
  ShaperMeasure measure(*shaper);
  Node node = textNode(R"({"characters": "Ag 你 😀", "width": 300, "alignH": "center",
                           "style": {"fontFamily": "DejaVu Sans", "fontSize": 30}})");
  TextGeometry geometry = textGeometry(measure, node);
  FrozenGlyphs frozen = freezeGlyphs(*shaper, node, geometry);
  EXPECT_EQ(frozen.glyphs.size(), 4u);  // spaces have no outline
  GlyphResolver resolve = [&](std::string_view id) -> std::optional<std::string> {
    const Value& data = frozen.outlines[id];
    if (!data.isString()) return std::nullopt;
    return std::string(data.asString());
  };
  Bounds live = boundsOf(textOutline(*shaper, node, geometry));
  Bounds stored = boundsOf(frozenGlyphsPath(frozen.glyphs, resolve));
  EXPECT_NEAR(stored.minX, live.minX, 1e-3);
  EXPECT_NEAR(stored.minY, live.minY, 1e-3);
  EXPECT_NEAR(stored.maxX, live.maxX, 1e-3);
  EXPECT_NEAR(stored.maxY, live.maxY, 1e-3);
  // Unknown glyphs and malformed entries are skipped; nothing resolved gives an empty path.
  Value odd = parseJson(R"([["nope", 0, 0, 10], [1, 2], ["0:1", "x", 0, 10], 7])");
  EXPECT_TRUE(frozenGlyphsPath(odd, resolve).empty());
}

TEST(TextShaping, FontAvailabilityProbesTheFaces) {
  auto shaper = testShaper();
  FontAvailability fonts(shaper.get());
  EXPECT_TRUE(fonts.fontAvailable("DejaVu Sans"));
  EXPECT_TRUE(fonts.fontAvailable("  dejavu sans "));
  EXPECT_TRUE(fonts.fontAvailable("serif"));
  EXPECT_TRUE(fonts.fontAvailable(""));
  EXPECT_FALSE(fonts.fontAvailable("No Such Family"));
  EXPECT_THROW(createHarfBuzzShaper(HarfBuzzShaperOptions{{"/nonexistent/font.ttf"}, {}, false}), KovraError);
}

}  // namespace
}  // namespace kovra
