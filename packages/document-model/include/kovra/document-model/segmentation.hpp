#pragma once
// Unicode text segmentation (Unicode Standard Annex 29): grapheme clusters and words.
//
// Portable: the property tables are generated from the Unicode Character Database by
// tools/gen-unicode-segmentation.py and compiled in, so the native and the wasm builds
// segment alike. Extended grapheme clusters follow rules GB3-GB999 and word boundaries
// WB3-WB999 of the Unicode version named by unicodeSegmentationVersion().
//
// Text is UTF-8 and offsets are UTF-16 offsets as everywhere in the text helpers (see
// text.hpp): a byte that starts no valid sequence is one code point U+FFFD of one unit.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kovra {

/// "15.0.0" for the tables built in.
std::string unicodeSegmentationVersion();

/// Break positions of a code point sequence, as code point indices: 0, ..., size (just 0 when empty).
std::vector<std::size_t> graphemeBreakIndices(std::u32string_view codePoints);
std::vector<std::size_t> wordBreakIndices(std::u32string_view codePoints);

/// Grapheme boundaries of UTF-8 text as UTF-16 offsets: 0, ..., utf16 length (just 0 when empty).
std::vector<std::size_t> graphemeBoundaryOffsets(std::string_view text);

struct WordSegment {
  std::size_t start = 0;  // UTF-16 offsets, end exclusive
  std::size_t end = 0;
  bool wordLike = false;  // holds a letter or a number
};
/// The text cut at every word boundary.
std::vector<WordSegment> wordSegments(std::string_view text);

/// General category L* or N*.
bool isLetterOrNumber(char32_t codePoint) noexcept;
bool isWhiteSpace(char32_t codePoint) noexcept;

struct DecodedText {
  std::u32string codePoints;
  std::vector<std::size_t> utf16Starts;  // one per code point, plus the total length at the end
};
/// The code points of UTF-8 text with the UTF-16 offset of each.
DecodedText decodeUtf8(std::string_view text);

}  // namespace kovra
