/*
 * Splits text into user-perceived characters and into words by the Unicode segmentation rules.
 * Every lookup goes through one sorted range table whose packed integers hold the break classes
 * and flags of a code point. The break functions walk the gaps between code points and return
 * indices, starting with 0 and, for non-empty text, ending with the length. The UTF-8 entry points
 * decode first, run those functions on the code points, then map each index to a UTF-16 offset
 * through an array built during decoding. Nothing is kept between calls.
 */
#include "kovra/document-model/segmentation.hpp"

#include <algorithm>
#include <cstdint>

namespace kovra {

namespace {

// Holds no end: a range runs up to the first code point of the next entry, so a gap in the
// properties needs an entry of its own.
struct PropertyRange {
  std::uint32_t first;
  std::uint32_t props;
};

#include "segmentation-tables.inc"

// The values are cast straight from table bits, so the order here and in the tables must change
// together. This enum has four bits to fit in, the word classes below have five.
enum Gcb : std::uint8_t { G_OTHER, G_CR, G_LF, G_CONTROL, G_EXTEND, G_ZWJ, G_RI, G_PREPEND, G_SPACING, G_L, G_V, G_T, G_LV, G_LVT };
enum Wb : std::uint8_t {
  W_OTHER, W_CR, W_LF, W_NEWLINE, W_EXTEND, W_ZWJ, W_RI, W_FORMAT, W_KATAKANA, W_HEBREW, W_ALETTER,
  W_SQUOTE, W_DQUOTE, W_MIDNUMLET, W_MIDLETTER, W_MIDNUM, W_NUMERIC, W_EXTENDNUMLET, W_WSEGSPACE,
};

// Finds the first range that starts after cp and steps back one, which needs the table sorted by
// first. With ranges starting at 0, 10 and 20, code point 15 stops at 20 and takes the properties
// of 10. A code point below the first range gets 0, which reads as G_OTHER and W_OTHER with no
// flags.
std::uint32_t propsOf(char32_t cp) noexcept {
  const auto* end = std::end(PROPERTY_RANGES);
  const auto* it = std::upper_bound(std::begin(PROPERTY_RANGES), end, static_cast<std::uint32_t>(cp),
                                    [](std::uint32_t value, const PropertyRange& r) { return value < r.first; });
  return it == std::begin(PROPERTY_RANGES) ? 0 : (it - 1)->props;
}

// Layout of the packed integer: bits 0 to 3 grapheme class, bit 4 pictographic, bits 5 to 9 word
// class, bit 10 letter or number, bit 11 white space.
Gcb gcbOf(std::uint32_t p) { return static_cast<Gcb>(p & 15); }
bool pictographic(std::uint32_t p) { return p & 16; }
Wb wbOf(std::uint32_t p) { return static_cast<Wb>((p >> 5) & 31); }

bool isControlLike(Gcb g) { return g == G_CONTROL || g == G_CR || g == G_LF; }

// The first matching rule wins, so the order matters: CR LF must be tested before the control rule
// that would split it, and the control rule before the Extend rule, so that a mark after a line
// feed starts a new cluster. The two flags carry the context that a pair of classes can't show.
bool graphemeBreakBetween(Gcb a, Gcb b, bool emojiZwj, bool oddRegional) {
  if (a == G_CR && b == G_LF) return false;              // GB3
  if (isControlLike(a) || isControlLike(b)) return true;  // GB4, GB5
  if (a == G_L && (b == G_L || b == G_V || b == G_LV || b == G_LVT)) return false;  // GB6
  if ((a == G_LV || a == G_V) && (b == G_V || b == G_T)) return false;              // GB7
  if ((a == G_LVT || a == G_T) && b == G_T) return false;                           // GB8
  if (b == G_EXTEND || b == G_ZWJ || b == G_SPACING || a == G_PREPEND) return false;  // GB9, GB9a, GB9b
  if (emojiZwj) return false;                                                        // GB11
  if (a == G_RI && b == G_RI && oddRegional) return false;                           // GB12, GB13
  return true;                                                                       // GB999
}

bool ignorable(Wb w) { return w == W_EXTEND || w == W_FORMAT || w == W_ZWJ; }
bool ahLetter(Wb w) { return w == W_ALETTER || w == W_HEBREW; }
bool midNumLetQ(Wb w) { return w == W_MIDNUMLET || w == W_SQUOTE; }
bool newlineLike(Wb w) { return w == W_NEWLINE || w == W_CR || w == W_LF; }

}  // namespace

std::string unicodeSegmentationVersion() {
  std::string version;
  // The parts are joined with dots, so 1, 2, 3 would give "1.2.3".
  for (std::uint32_t part : UNICODE_SEGMENTATION_VERSION) {
    if (!version.empty()) version += '.';
    version += std::to_string(part);
  }
  return version;
}

bool isLetterOrNumber(char32_t cp) noexcept { return propsOf(cp) & (1u << 10); }
bool isWhiteSpace(char32_t cp) noexcept { return propsOf(cp) & (1u << 11); }

std::vector<std::size_t> graphemeBreakIndices(std::u32string_view cps) {
  std::vector<std::size_t> breaks{0};
  if (cps.empty()) return breaks;
  std::uint32_t prev = propsOf(cps[0]);
  // GB11: inside "ExtPict Extend*" (state 1) and right after its ZWJ (state 2).
  int emoji = pictographic(prev) ? 1 : 0;
  // Counts the regional indicators in the unbroken run that ends at prev.
  std::size_t regionalRun = gcbOf(prev) == G_RI ? 1 : 0;
  for (std::size_t i = 1; i < cps.size(); ++i) {
    std::uint32_t cur = propsOf(cps[i]);
    Gcb a = gcbOf(prev), b = gcbOf(cur);
    bool emojiZwj = emoji == 2 && pictographic(cur);
    // Both flags must still describe the text before i here, so the state is updated only after
    // this test. For pictograph, ZWJ, pictograph the state goes 1, 2, and the last gap stays
    // closed, giving {0, 3}.
    if (graphemeBreakBetween(a, b, emojiZwj, regionalRun % 2 == 1)) breaks.push_back(i);
    if (pictographic(cur)) emoji = 1;
    else if (emoji == 1 && b == G_EXTEND) emoji = 1;
    else if (emoji == 1 && b == G_ZWJ) emoji = 2;
    else emoji = 0;
    // Four regional indicators in a row meet runs of 1, 2 and 3 at their gaps; only the even one
    // breaks, so they pair up as {0, 2, 4}.
    regionalRun = b == G_RI ? regionalRun + 1 : 0;
    prev = cur;
  }
  breaks.push_back(cps.size());
  return breaks;
}

std::vector<std::size_t> wordBreakIndices(std::u32string_view cps) {
  std::vector<std::size_t> breaks{0};
  const std::size_t n = cps.size();
  if (n == 0) return breaks;
  // Classes are looked up ahead of the loop because the rules look both back and forward from a
  // gap.
  std::vector<std::uint32_t> props(n);
  std::vector<Wb> wb(n);
  for (std::size_t i = 0; i < n; ++i) {
    props[i] = propsOf(cps[i]);
    wb[i] = wbOf(props[i]);
  }
  // WB4: a run of Extend, Format and ZWJ takes the class of the character before it,
  // unless that is a line break (or there is none): then each counts on its own.
  auto effectiveBefore = [&](std::size_t j) -> std::ptrdiff_t {  // index whose class stands at j, or -1
    std::size_t k = j;
    while (ignorable(wb[k]) && k > 0) --k;
    // For a letter followed by two Extend characters, index 2 resolves to 0. After a line feed, or
    // at the start of the text, index j stands for itself.
    if (ignorable(wb[k]) || newlineLike(wb[k])) return k == j ? std::ptrdiff_t(k) : std::ptrdiff_t(j);
    return std::ptrdiff_t(k);
  };
  auto classAt = [&](std::ptrdiff_t k) { return k < 0 ? W_OTHER : wb[static_cast<std::size_t>(k)]; };
  auto previousOf = [&](std::ptrdiff_t k) -> std::ptrdiff_t {  // the effective character before index k
    if (k <= 0) return -1;
    return effectiveBefore(static_cast<std::size_t>(k - 1));
  };
  auto nextAfter = [&](std::size_t k) -> Wb {  // the class of the first non-ignorable after k
    // A line break is not skipped but returned as its own class, which matches none of the
    // look-ahead rules, so a word is not joined across it.
    for (std::size_t m = k + 1; m < n; ++m)
      if (!ignorable(wb[m])) return wb[m];
    return W_OTHER;
  };
  for (std::size_t i = 1; i < n; ++i) {
    // The rules up to WB4 need the direct neighbour: the skipping done further down would hide the
    // ZWJ of WB3c, and would join two spaces that have an Extend between them.
    Wb rawA = wb[i - 1], b = wb[i];
    bool brk = true;
    if (rawA == W_CR && b == W_LF) brk = false;                                   // WB3
    else if (newlineLike(rawA) || newlineLike(b)) brk = true;                     // WB3a, WB3b
    else if (rawA == W_ZWJ && pictographic(props[i])) brk = false;                // WB3c
    else if (rawA == W_WSEGSPACE && b == W_WSEGSPACE) brk = false;                // WB3d
    else if (ignorable(b)) brk = false;                                           // WB4
    else {
      // From here on, a and aa are the two effective characters before the gap and bb the one
      // after b. In "can't", WB6 closes the gap before the apostrophe by looking ahead to t, and
      // WB7 the gap after it by looking back to n; both are needed to keep the word whole.
      std::ptrdiff_t ai = effectiveBefore(i - 1);
      Wb a = classAt(ai);
      Wb aa = classAt(previousOf(ai));
      Wb bb = nextAfter(i);
      if (ahLetter(a) && ahLetter(b)) brk = false;                                          // WB5
      else if (ahLetter(a) && (b == W_MIDLETTER || midNumLetQ(b)) && ahLetter(bb)) brk = false;  // WB6
      else if (ahLetter(aa) && (a == W_MIDLETTER || midNumLetQ(a)) && ahLetter(b)) brk = false;  // WB7
      else if (a == W_HEBREW && b == W_SQUOTE) brk = false;                                 // WB7a
      else if (a == W_HEBREW && b == W_DQUOTE && bb == W_HEBREW) brk = false;               // WB7b
      else if (aa == W_HEBREW && a == W_DQUOTE && b == W_HEBREW) brk = false;               // WB7c
      else if (a == W_NUMERIC && b == W_NUMERIC) brk = false;                               // WB8
      else if (ahLetter(a) && b == W_NUMERIC) brk = false;                                  // WB9
      else if (a == W_NUMERIC && ahLetter(b)) brk = false;                                  // WB10
      else if (aa == W_NUMERIC && (a == W_MIDNUM || midNumLetQ(a)) && b == W_NUMERIC) brk = false;  // WB11
      else if (a == W_NUMERIC && (b == W_MIDNUM || midNumLetQ(b)) && bb == W_NUMERIC) brk = false;  // WB12
      else if (a == W_KATAKANA && b == W_KATAKANA) brk = false;                              // WB13
      else if ((ahLetter(a) || a == W_NUMERIC || a == W_KATAKANA || a == W_EXTENDNUMLET) && b == W_EXTENDNUMLET)
        brk = false;  // WB13a
      else if (a == W_EXTENDNUMLET && (ahLetter(b) || b == W_NUMERIC || b == W_KATAKANA)) brk = false;  // WB13b
      else if (a == W_RI && b == W_RI) {  // WB15, WB16: pairs of regional indicators
        // Counts back from a through effective characters, so an Extend between indicators does
        // not end the run. An odd count means a still lacks its partner and b joins it.
        std::size_t run = 0;
        for (std::ptrdiff_t k = ai; k >= 0 && classAt(k) == W_RI; k = previousOf(k)) ++run;
        brk = run % 2 == 0;
      }
    }
    if (brk) breaks.push_back(i);
  }
  breaks.push_back(n);
  return breaks;
}

DecodedText decodeUtf8(std::string_view text) {
  // Lengths and units exactly as the UTF-16 offset helpers of text.hpp count them: a lead
  // byte followed by its continuation bytes is one character (four bytes: two units),
  // anything else is one byte of one unit.
  DecodedText out;
  out.codePoints.reserve(text.size());
  // One entry more than there are code points: the final one holds the total length, so that the
  // closing break index can be mapped too.
  out.utf16Starts.reserve(text.size() + 1);
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t i = 0, unit = 0;
  while (i < text.size()) {
    unsigned char c = p[i];
    std::size_t length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    // The length is checked before the continuation bytes are read, and the loop stops at the
    // first mismatch, so a cut-off sequence at the end is not read past the text.
    bool whole = length > 0 && i + length <= text.size();
    for (std::size_t k = 1; whole && k < length; ++k) whole = (p[i + k] & 0xC0) == 0x80;
    char32_t cp = 0xFFFD;
    // A stray or incomplete byte becomes U+FFFD and only that byte is consumed, so decoding moves
    // on at the next one.
    if (!whole) {
      length = 1;
    } else if (length == 1) {
      cp = c;
    } else {
      // The mask strips the length marker from the lead byte. For E2 82 AC it leaves 2, and the
      // loop makes 130 and then 8364, which is U+20AC.
      char32_t value = c & (0x7F >> length);
      for (std::size_t k = 1; k < length; ++k) value = (value << 6) | (p[i + k] & 0x3F);
      // A value beyond the Unicode range stays U+FFFD but still takes four bytes and two units,
      // since the count below goes by length and not by cp.
      if (value <= 0x10FFFF) cp = value;
    }
    out.codePoints.push_back(cp);
    out.utf16Starts.push_back(unit);
    unit += length == 4 ? 2 : 1;
    i += length;
  }
  out.utf16Starts.push_back(unit);
  return out;
}

// Empty text yields the single offset 0. For "a" followed by a four-byte emoji the result is 0, 1,
// 3.
std::vector<std::size_t> graphemeBoundaryOffsets(std::string_view text) {
  DecodedText decoded = decodeUtf8(text);
  std::vector<std::size_t> offsets;
  for (std::size_t index : graphemeBreakIndices(decoded.codePoints)) offsets.push_back(decoded.utf16Starts[index]);
  return offsets;
}

std::vector<WordSegment> wordSegments(std::string_view text) {
  DecodedText decoded = decodeUtf8(text);
  std::vector<std::size_t> breaks = wordBreakIndices(decoded.codePoints);
  std::vector<WordSegment> segments;
  // Neighbouring breaks form one segment, so the segments cover the text without gaps. Empty text
  // has only the break 0 and yields none.
  for (std::size_t k = 0; k + 1 < breaks.size(); ++k) {
    WordSegment segment{decoded.utf16Starts[breaks[k]], decoded.utf16Starts[breaks[k + 1]], false};
    for (std::size_t i = breaks[k]; i < breaks[k + 1] && !segment.wordLike; ++i) {
      std::uint32_t p = propsOf(decoded.codePoints[i]);
      Wb w = wbOf(p);
      // One such character is enough, and the loop stops there; segments of only spaces or
      // punctuation stay false.
      segment.wordLike = (p & (1u << 10)) || ahLetter(w) || w == W_NUMERIC || w == W_KATAKANA;
    }
    segments.push_back(segment);
  }
  return segments;
}

}  // namespace kovra
