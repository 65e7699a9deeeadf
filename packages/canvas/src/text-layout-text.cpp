// UTF-16 indexing, text case and per-style metrics of text layout.

#include <cmath>
#include <string>

#include "kovra/canvas/text-layout.hpp"
#include "kovra/document-model/fields.hpp"
#include "kovra/document-model/segmentation.hpp"
#include "kovra/document-model/text.hpp"
#include "text-layout-internal.hpp"

namespace kovra {
namespace text_layout {
namespace {

// How far one character advances in each encoding: bytes of UTF-8 and units of UTF-16.
struct Decoded {
  std::size_t bytes;
  std::size_t units;
};

// The same tolerance as the document model's offsets: a malformed byte is one unit.
Decoded decodeAt(std::string_view text, std::size_t at) noexcept {
  auto lead = static_cast<unsigned char>(text[at]);
  // A continuation byte in lead position (0x80 to 0xbf) gets length 0 and so falls into the
  // malformed case, as does a sequence cut off by the end of the text.
  std::size_t length = lead < 0x80 ? 1 : lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 0;
  if (length == 0 || at + length > text.size()) return {1, 1};
  for (std::size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(text[at + i]) & 0xc0) != 0x80) return {1, 1};
  }
  // Only four-byte sequences lie beyond U+FFFF and need a surrogate pair, hence two units.
  return {length, length == 4 ? 2u : 1u};
}

}  // namespace

// Pushes a character's byte offset once per UTF-16 unit, then the text size as an end mark. "a"
// followed by an emoji gives 0, 1, 1, 5: length() is 3, and the repeated 1 is how isBoundary
// recognises offset 2 as the middle of a pair. The end mark keeps the table non-empty even for
// empty text, which length() depends on. Only a view of the text is kept, so its storage must
// outlive the index.
Utf16Index::Utf16Index(std::string_view text) : text_(text) {
  bytes_.reserve(text.size() + 1);
  for (std::size_t at = 0; at < text.size();) {
    Decoded decoded = decodeAt(text, at);
    for (std::size_t unit = 0; unit < decoded.units; ++unit) bytes_.push_back(at);
    at += decoded.bytes;
  }
  bytes_.push_back(text.size());
}

// Offsets past the end are clamped to it and a reversed range gives an empty view. Both units of a
// pair share one byte offset, so a start inside a pair takes in the whole character and an end
// inside it leaves the character out.
std::string_view Utf16Index::slice(std::size_t start, std::size_t end) const noexcept {
  std::size_t last = length();
  std::size_t from = bytes_[start < last ? start : last];
  std::size_t to = bytes_[end < last ? end : last];
  return to > from ? text_.substr(from, to - from) : std::string_view();
}

// Steps at least one unit, then over the second half of a pair; the scan stops because the length
// itself counts as a boundary.
std::size_t Utf16Index::next(std::size_t offset) const noexcept {
  if (offset >= length()) return length();
  ++offset;
  while (!isBoundary(offset)) ++offset;
  return offset;
}

std::size_t Utf16Index::previous(std::size_t offset) const noexcept {
  if (offset == 0) return 0;
  if (offset > length()) return length();
  --offset;
  while (!isBoundary(offset)) --offset;
  return offset;
}

std::vector<CodePoint> codePointsOf(std::string_view text) {
  std::vector<CodePoint> points;
  points.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    Decoded decoded = decodeAt(text, at);
    auto lead = static_cast<unsigned char>(text[at]);
    // A malformed byte keeps its own value here and is only told apart from a real U+0080 to
    // U+00FF character by the raw flag.
    CodePoint point{lead, at, decoded.bytes, false};
    if (decoded.bytes == 1 && lead >= 0x80) {
      point.raw = true;
    } else if (decoded.bytes > 1) {
      // The mask strips the length bits of the lead byte: 0x1f, 0x0f or 0x07 for two, three or
      // four bytes. For C3 A9 the lead leaves 3, and 3 shifted by 6 joined with 0x29 gives 0xE9.
      char32_t value = lead & (0xff >> (decoded.bytes + 1));
      for (std::size_t i = 1; i < decoded.bytes; ++i) value = (value << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3f);
      point.value = value;
    }
    points.push_back(point);
    at += decoded.bytes;
  }
  return points;
}

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xc0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xe0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  }
}

}  // namespace text_layout

namespace {

using text_layout::CodePoint;

// Simple one-to-one case pairs of Latin, Greek and Cyrillic; other scripts have no case
// or need context the layout does not carry.
char32_t upperOf(char32_t c) noexcept {
  if (c >= 'a' && c <= 'z') return c - 32;
  // 0xf7 is the division sign and has no case; subtracting 32 would turn it into the
  // multiplication sign.
  if ((c >= 0xe0 && c <= 0xfe && c != 0xf7)) return c - 32;
  // Sits outside the offset rule because 0xff - 32 is 0xdf, the sharp s; the capital of ÿ lies in
  // the next block.
  if (c == 0xff) return 0x178;
  if (c >= 0x100 && c <= 0x17f) {
    // In this block capitals and small letters alternate, but the parity flips between ranges:
    // 0x101 is the small form of 0x100, while 0x13a is the small form of 0x139.
    bool oddLower = (c >= 0x100 && c <= 0x137) || (c >= 0x14a && c <= 0x177);
    bool evenLower = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17e);
    // Dotless i has to be caught before the parity rule, which would map it to 0x130, the dotted
    // capital I.
    if (c == 0x131) return 'I';
    if (oddLower && (c & 1)) return c - 1;
    if (evenLower && !(c & 1)) return c - 1;
    return c;
  }
  // Final sigma shares its capital with the ordinary sigma; the offset of 32 would land on 0x3a2,
  // which is unassigned.
  if (c == 0x3c2) return 0x3a3;
  if (c >= 0x3b1 && c <= 0x3c9) return c - 32;
  if (c >= 0x430 && c <= 0x44f) return c - 32;
  if (c >= 0x450 && c <= 0x45f) return c - 80;
  return c;
}

char32_t lowerOf(char32_t c) noexcept {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c >= 0xc0 && c <= 0xde && c != 0xd7) return c + 32;
  // Tested ahead of the block below, whose parity ranges both leave 0x178 out and would return it
  // unchanged.
  if (c == 0x178) return 0xff;
  if (c >= 0x100 && c <= 0x17f) {
    bool evenUpper = (c >= 0x100 && c <= 0x137) || (c >= 0x14a && c <= 0x177);
    bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17e);
    if (c == 0x130) return 'i';
    if (evenUpper && !(c & 1)) return c + 1;
    if (oddUpper && (c & 1)) return c + 1;
    return c;
  }
  if (c >= 0x391 && c <= 0x3a9 && c != 0x3a2) return c + 32;
  if (c >= 0x410 && c <= 0x42f) return c + 32;
  if (c >= 0x400 && c <= 0x40f) return c + 80;
  return c;
}

// Copies the source bytes whenever the case mapping changed nothing, and for malformed bytes even
// if it did: their value looks like a Latin-1 letter, and re-encoding it would alter the text.
void appendPoint(std::string& out, std::string_view text, const CodePoint& point, char32_t mapped) {
  if (point.raw || mapped == point.value) {
    out.append(text.substr(point.byte, point.bytes));
  } else {
    text_layout::appendUtf8(out, mapped);
  }
}

}  // namespace

std::string applyTextCase(std::string_view text, std::string_view textCase) {
  bool upper = textCase == "upper";
  bool lower = textCase == "lower";
  bool title = textCase == "title";
  if (!upper && !lower && !title) return std::string(text);
  std::vector<CodePoint> points = text_layout::codePointsOf(text);
  std::vector<bool> capital;
  if (title) {
    // The first letter or digit of each word of the word segmentation: "don't" is one word.
    capital.assign(points.size(), false);
    // Word segments are compared in UTF-16 units, so each code point's starting unit is worked out
    // first; a four-byte character counts as two.
    std::vector<std::size_t> unitStarts;
    unitStarts.reserve(points.size());
    std::size_t units = 0;
    for (const CodePoint& point : points) {
      unitStarts.push_back(units);
      units += point.bytes == 4 ? 2 : 1;
    }
    // Carries over from word to word, which needs the segments in ascending order and saves
    // rescanning the text from the start.
    std::size_t index = 0;
    for (const WordSegment& word : wordSegments(text)) {
      while (index < points.size() && unitStarts[index] < word.start) ++index;
      for (std::size_t i = index; i < points.size() && unitStarts[i] < word.end; ++i) {
        if (!points[i].raw && isLetterOrNumber(points[i].value)) {
          capital[i] = true;
          break;
        }
      }
    }
  }
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    char32_t c = points[i].value;
    // The capital flags are filled for title case only, so they may be read only after upper and
    // lower have been ruled out.
    char32_t mapped = upper ? upperOf(c) : lower ? lowerOf(c) : capital[i] ? upperOf(c) : c;
    appendPoint(out, text, points[i], mapped);
  }
  return out;
}

// Splits the space left over by ascent and descent evenly above and below: with 4 to spare the
// baseline sits 2 below the ascent. A line height smaller than the glyphs makes the leading
// negative and moves the baseline up.
double baselineForStyle(const Value& style) {
  double fontSize = text_layout::fontSizeOf(style);
  double leading = lineHeightForStyle(style) - fontSize * (ASCENT_RATIO + DESCENT_RATIO);
  return leading / 2 + fontSize * ASCENT_RATIO;
}

double lineHeightFor(const Node& node) { return lineHeightForStyle(node.get(Field::style)); }

// Rounded to whole units: size 16 gives 24, size 15 gives 23 from 22.5.
double listIndentFor(const Value& style) { return std::round(1.5 * text_layout::fontSizeOf(style)); }

}  // namespace kovra
