/*
 * Answers caret, selection, line and word questions about a text stored as UTF-8 bytes but
 * addressed by UTF-16 offsets. Grapheme and word steps work on cluster boundaries decoded from the
 * text, while line steps search the bytes for a line feed and convert the result. moveSelection
 * builds on both after clamping its input. No state is kept between calls, so an offset has
 * meaning only for the text it was taken from.
 */
#include <algorithm>

#include "kovra/document-model/errors.hpp"
#include "kovra/document-model/segmentation.hpp"
#include "kovra/document-model/text-editing.hpp"
#include "kovra/document-model/text.hpp"

namespace kovra {

namespace {

/// Graphemes with their UTF-16 bounds and whether each is a word character.
struct Clusters {
  // Holds one entry more than word and lineFeed, since cluster k spans bounds[k] to bounds[k + 1].
  std::vector<std::size_t> bounds;  // 0 ... length
  std::vector<bool> word;           // one per cluster
  std::vector<bool> lineFeed;
};

Clusters clustersOf(std::string_view text) {
  Clusters c;
  DecodedText decoded = decodeUtf8(text);
  std::vector<std::size_t> indices = graphemeBreakIndices(decoded.codePoints);
  // Break indices count code points, so utf16Starts turns them into offsets; it needs an entry for
  // the end of the text too.
  for (std::size_t index : indices) c.bounds.push_back(decoded.utf16Starts[index]);
  for (std::size_t k = 0; k + 1 < indices.size(); ++k) {
    // The first code point decides for the whole cluster, so a letter followed by combining marks
    // is still a word character.
    char32_t first = decoded.codePoints[indices[k]];
    c.word.push_back(first == U'_' || isLetterOrNumber(first));
    c.lineFeed.push_back(first == U'\n');
  }
  return c;
}

/// The cluster starting at offset (the one after the boundary at or before it).
std::size_t clusterAt(const Clusters& c, std::size_t offset) {
  // An offset inside a cluster yields that cluster, but the text length yields the cluster count,
  // which is no valid index into word; callers handle the end separately.
  auto it = std::upper_bound(c.bounds.begin(), c.bounds.end(), offset);
  return static_cast<std::size_t>(it - c.bounds.begin()) - 1;
}

std::size_t clampOffset(std::string_view text, std::size_t offset) { return std::min(offset, utf16Length(text)); }

}  // namespace

std::string selectedText(std::string_view text, const TextSelection& selection) {
  return std::string(utf16Slice(text, selectionStart(selection), selectionEnd(selection)));
}

TextSelection clampSelection(std::string_view text, const TextSelection& selection) {
  return {clampOffset(text, selection.anchor), clampOffset(text, selection.focus)};
}

std::vector<std::size_t> graphemeBoundaries(std::string_view text) { return graphemeBoundaryOffsets(text); }

std::size_t nextGrapheme(std::string_view text, std::size_t offset) {
  std::vector<std::size_t> bounds = graphemeBoundaryOffsets(text);
  // Strictly greater, so an offset inside a cluster moves to that cluster's end, and one at or
  // past the end of the text gets the last boundary.
  auto it = std::upper_bound(bounds.begin(), bounds.end(), offset);
  return it == bounds.end() ? bounds.back() : *it;
}

std::size_t previousGrapheme(std::string_view text, std::size_t offset) {
  std::vector<std::size_t> bounds = graphemeBoundaryOffsets(text);
  // Takes the boundary before the first one not below offset, so from inside a cluster the result
  // is that cluster's own start.
  auto it = std::lower_bound(bounds.begin(), bounds.end(), offset);
  return it == bounds.begin() ? 0 : *(it - 1);
}

// Skips non-word clusters first, then the word after them. In "ab, cd" offset 0 gives 2, while
// offset 2 passes the comma and space and gives 6.
std::size_t nextWordBoundary(std::string_view text, std::size_t offset) {
  Clusters c = clustersOf(text);
  std::size_t n = c.word.size();
  std::size_t k = offset >= c.bounds.back() ? n : clusterAt(c, offset);
  while (k < n && !c.word[k]) ++k;
  while (k < n && c.word[k]) ++k;
  return c.bounds[k];
}

std::size_t previousWordBoundary(std::string_view text, std::size_t offset) {
  Clusters c = clustersOf(text);
  offset = std::min(offset, c.bounds.back());
  auto it = std::lower_bound(c.bounds.begin(), c.bounds.end(), offset);
  // A cluster the offset falls inside counts as before it. From 4 in "ab, cd", k drops to 2 over
  // the space and comma, then to 0 over the word.
  std::size_t k = static_cast<std::size_t>(it - c.bounds.begin());  // clusters before k
  while (k > 0 && !c.word[k - 1]) --k;
  while (k > 0 && c.word[k - 1]) --k;
  return c.bounds[k];
}

std::size_t lineStart(std::string_view text, std::size_t offset) {
  std::size_t byte = utf8OffsetOf(text, offset);
  // Starting at byte - 1 leaves out a feed at the offset itself, which ends this line rather than
  // starting it: in "ab\ncd" offset 2 gives 0 and offset 3 gives 3. Byte 0 is split off because
  // the subtraction would wrap round and search the whole text.
  std::size_t feed = byte == 0 ? std::string_view::npos : text.rfind('\n', byte - 1);
  return feed == std::string_view::npos ? 0 : utf16Length(text.substr(0, feed + 1));
}

std::size_t lineEnd(std::string_view text, std::size_t offset) {
  std::size_t byte = utf8OffsetOf(text, offset);
  // A feed right at the offset counts, so the end of a line is its own line end and the feed is
  // left out of the range.
  std::size_t feed = text.find('\n', byte);
  return feed == std::string_view::npos ? utf16Length(text) : utf16Length(text.substr(0, feed));
}

TextRange lineAt(std::string_view text, std::size_t offset) { return {lineStart(text, offset), lineEnd(text, offset)}; }

TextRange wordAt(std::string_view text, std::size_t offset) {
  Clusters c = clustersOf(text);
  std::size_t n = c.word.size();
  if (n == 0) return {0, 0};
  offset = std::min(offset, c.bounds.back());
  // In after and before, n means there is no cluster on that side, which is why expand tests both
  // against n before using them.
  std::size_t after = offset >= c.bounds.back() ? n : clusterAt(c, offset);
  bool atBoundary = after < n ? c.bounds[after] == offset : true;
  // Inside a cluster both sides are that same cluster; only at a boundary is there a separate one
  // before it.
  std::size_t before = atBoundary ? (after == 0 ? n : after - 1) : after;
  auto expand = [&](auto belongs) -> std::optional<TextRange> {
    std::size_t first;
    // The cluster after the offset wins over the one before. At 2 in "ab cd" the space is no word
    // character, so the b before it is taken and the range becomes 0 to 2.
    if (after < n && belongs(after)) first = after;
    else if (before < n && belongs(before)) first = before;
    else return std::nullopt;
    std::size_t lo = first, hi = first + 1;
    while (lo > 0 && belongs(lo - 1)) --lo;
    while (hi < n && belongs(hi)) ++hi;
    return TextRange{c.bounds[lo], c.bounds[hi]};
  };
  if (auto word = expand([&](std::size_t k) { return bool(c.word[k]); })) return *word;
  // With no word on either side, a run of spaces or punctuation is taken, stopping at line feeds.
  // Between two line feeds this fails too and the result is an empty range.
  if (auto other = expand([&](std::size_t k) { return !c.word[k] && !c.lineFeed[k]; })) return *other;
  return {offset, offset};
}

TextSelection moveSelection(std::string_view text, const TextSelection& input, std::string_view direction,
                            MoveOptions options) {
  TextSelection selection = clampSelection(text, input);
  // Without extend, left and right on a selected range only collapse it to that edge; the caret
  // doesn't step further, whatever the granularity.
  if (!options.extend && !collapsed(selection)) {
    if (direction == "left") return caret(selectionStart(selection));
    if (direction == "right") return caret(selectionEnd(selection));
  }
  std::size_t focus = selection.focus;
  std::size_t length = utf16Length(text);
  bool byWord = options.granularity == TextGranularity::word;
  if (direction == "left") focus = byWord ? previousWordBoundary(text, focus) : previousGrapheme(text, focus);
  else if (direction == "right") focus = byWord ? nextWordBoundary(text, focus) : nextGrapheme(text, focus);
  else if (direction == "lineStart") focus = lineStart(text, focus);
  else if (direction == "lineEnd") focus = lineEnd(text, focus);
  else if (direction == "start") focus = 0;
  else if (direction == "end") focus = length;
  else if (direction == "up" || direction == "down") {
    TextRange line = lineAt(text, focus);
    // The column is counted in UTF-16 units and worked out afresh from the focus at each call.
    std::size_t column = focus - line.start;
    if (direction == "up") {
      // line.start - 1 is the feed that ends the line above, so lineAt finds that line. In
      // "abcd\nef" offset 7 has column 2 and goes to 2. The first line has nothing above and goes
      // to 0.
      focus = line.start == 0 ? 0 : [&] {
        TextRange above = lineAt(text, line.start - 1);
        return std::min(above.start + column, above.end);
      }();
    } else {
      // line.end + 1 steps over the feed to the next line. In "abcd\nef" offset 4 has column 4,
      // and 5 + 4 is cut to the line's end, 7.
      focus = line.end >= length ? length : [&] {
        TextRange below = lineAt(text, line.end + 1);
        return std::min(below.start + column, below.end);
      }();
    }
  }
  // A direction that matches no branch leaves the focus at its clamped value, but without extend
  // the selection still collapses there.
  return options.extend ? TextSelection{selection.anchor, focus} : caret(focus);
}

// Returns at least one line: empty text gives one empty line, and "ab\n" gives 0 to 2 and an empty
// line at 3.
std::vector<TextLine> lines(std::string_view text) {
  std::vector<TextLine> out;
  std::size_t byte = 0, unit = 0;
  while (true) {
    std::size_t feed = text.find('\n', byte);
    std::string_view line = text.substr(byte, feed == std::string_view::npos ? std::string_view::npos : feed - byte);
    std::size_t length = utf16Length(line);
    out.push_back({std::string(line), unit, unit + length});
    if (feed == std::string_view::npos) break;
    byte = feed + 1;
    // byte and unit advance in step; the line feed is one byte and also one UTF-16 unit, hence + 1
    // in both.
    unit += length + 1;
  }
  return out;
}

TextPosition positionAt(std::string_view text, std::size_t offset) {
  offset = clampOffset(text, offset);
  std::size_t line = 0;
  for (const TextLine& l : lines(text)) {
    if (offset <= l.end) return {line, offset - l.start};
    ++line;
  }
  return {line, 0};
}

TextStatistics textStatistics(std::string_view text, std::string_view locale) {
  // The locale is only checked here; none of the counts below depend on it.
  if (locale != "en" && locale != "ru") throw KovraError("statistics-locale");
  TextStatistics stats;
  DecodedText decoded = decodeUtf8(text);
  stats.codePoints = decoded.codePoints.size();
  std::vector<std::size_t> breaks = graphemeBreakIndices(decoded.codePoints);
  std::vector<std::size_t> lineLengths;
  std::size_t current = 0;
  for (std::size_t k = 0; k + 1 < breaks.size(); ++k) {
    ++stats.graphemes;
    std::u32string_view cluster(decoded.codePoints.data() + breaks[k], breaks[k + 1] - breaks[k]);
    bool blank = std::all_of(cluster.begin(), cluster.end(), [](char32_t cp) { return isWhiteSpace(cp); });
    if (!blank) ++stats.nonWhiteSpaceGraphemes;
    // A carriage return with its line feed is one cluster and so one break: "a\r\nb" has 3
    // graphemes, 2 lines and 2 line characters. More separators count here than in lines, which
    // splits at line feeds alone.
    bool lineBreak = cluster == U"\r\n" || cluster == U"\r" || cluster == U"\n" || cluster == U"\u2028" ||
                     cluster == U"\u2029";
    if (lineBreak) {
      lineLengths.push_back(current);
      current = 0;
    } else {
      ++current;
    }
  }
  // The last line has no break to close it. Empty text therefore has 0 lines here, and text ending
  // in a break gets a final line of length 0.
  if (stats.graphemes > 0) lineLengths.push_back(current);
  for (const WordSegment& segment : wordSegments(text)) stats.words += segment.wordLike;
  stats.lines = lineLengths.size();
  for (std::size_t length : lineLengths) stats.lineCharacters += length;
  if (!lineLengths.empty()) {
    stats.shortestLine = *std::min_element(lineLengths.begin(), lineLengths.end());
    stats.longestLine = *std::max_element(lineLengths.begin(), lineLengths.end());
  }
  return stats;
}

}  // namespace kovra
