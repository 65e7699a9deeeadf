/*
 * Checks grapheme and word segmentation against the Unicode break test data and some mixed-script
 * samples. The external texts are parsed into code points with expected break indices, then
 * compared with what the segmentation functions return. The last test covers the UTF-16 offsets
 * and word segments built for UTF-8 text.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "kovra/document-model/segmentation.hpp"
#include "kovra/document-model/text.hpp"

using namespace kovra;

extern const std::string_view Grapheme_BREAK_TEST;
extern const std::string_view Word_BREAK_TEST;

namespace {

struct BreakCase {
  std::u32string codePoints;
  // Indices into codePoints, including 0 and the end where the line marks them.
  std::vector<std::size_t> breaks;
  std::string line;
};

// Lines like "÷ 0061 × 0308 ÷ 0062 ÷  # comment": ÷ marks a break, × none.
std::vector<BreakCase> readBreakTest(std::string_view text) {
  std::vector<BreakCase> cases;
  std::istringstream in{std::string(text)};
  std::string line;
  while (std::getline(in, line)) {
    std::string body = line.substr(0, line.find('#'));
    std::istringstream tokens(body);
    std::string token;
    BreakCase c;
    c.line = body;
    while (tokens >> token) {
      // A break is stored as the number of code points read so far, so the sample line above gives
      // 0, 2, 3.
      if (token == "\xC3\xB7") c.breaks.push_back(c.codePoints.size());
      else if (token != "\xC3\x97") c.codePoints.push_back(static_cast<char32_t>(std::stoul(token, nullptr, 16)));
    }
    if (!c.codePoints.empty()) cases.push_back(std::move(c));
  }
  return cases;
}

void checkAgainst(std::string_view text, std::vector<std::size_t> (*segment)(std::u32string_view)) {
  if (text.empty()) GTEST_SKIP() << "the Unicode test file was not installed (package unicode-data)";
  std::vector<BreakCase> cases = readBreakTest(text);
  // Guards against a parser that silently reads almost nothing and so finds no failures.
  ASSERT_GT(cases.size(), 500u);
  int failures = 0;
  for (const auto& c : cases) {
    // Every mismatch is counted, but the first ten alone are printed.
    if (segment(c.codePoints) != c.breaks && ++failures <= 10) ADD_FAILURE() << c.line;
  }
  EXPECT_EQ(failures, 0);
}

}  // namespace

TEST(Segmentation, OfficialGraphemeBreakTest) { checkAgainst(Grapheme_BREAK_TEST, graphemeBreakIndices); }

TEST(Segmentation, OfficialWordBreakTest) { checkAgainst(Word_BREAK_TEST, wordBreakIndices); }

TEST(Segmentation, Utf16OffsetsOfMixedText) {
  // "e" + combining acute, a family emoji (ZWJ sequence), a flag, Devanagari, Hebrew.
  std::string text = "e\xCC\x81" "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"
                     "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7" "\xE0\xA4\x95\xE0\xA4\xBF" "\xD7\xA9";
  // Units per cluster: 2 for e and its accent, 8 for the family, 4 for the flag, 2 for Devanagari,
  // 1 for Hebrew.
  EXPECT_EQ(graphemeBoundaryOffsets(text), (std::vector<std::size_t>{0, 2, 10, 14, 16, 17}));
  EXPECT_EQ(graphemeBoundaryOffsets(""), std::vector<std::size_t>{0});
  // Malformed bytes count as the offset helpers count them, so offsets always agree.
  for (std::string_view bad : {"\xFF\x83\x83\x83", "a\xC0", "\x83\x83", "\xED\xA0\x80z"})
    EXPECT_EQ(graphemeBoundaryOffsets(bad).back(), utf16Length(bad));
  // Punctuation and spaces are segments too. The o with dots takes two bytes but one unit, so the
  // fourth segment spans 7 to 12.
  auto words = wordSegments("Hello, w\xC3\xB6rld 42");
  ASSERT_EQ(words.size(), 6u);
  EXPECT_TRUE(words[0].wordLike);
  EXPECT_FALSE(words[1].wordLike);
  EXPECT_EQ(words[3].start, 7u);
  EXPECT_EQ(words[3].end, 12u);
  EXPECT_TRUE(words[5].wordLike);
  EXPECT_EQ(unicodeSegmentationVersion(), "15.0.0");
}
