// Laying out a text node into lines: paragraphs, breaking, lists, truncation, cap trimming.

#include "kovra/canvas/text-layout.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kovra/document-model/fields.hpp"
#include "kovra/document-model/text-lists.hpp"
#include "kovra/document-model/text.hpp"
#include "text-layout-internal.hpp"

namespace kovra {
namespace {

using text_layout::fontSizeOf;
using text_layout::Utf16Index;

// Infinity takes part in the min and comparison steps below like a normal limit, but must not be
// cast to an integer.
constexpr double UNLIMITED = std::numeric_limits<double>::infinity();

// Half-open range of UTF-16 offsets that leaves out the newline ending the paragraph.
struct Paragraph {
  std::size_t start = 0;
  std::size_t end = 0;
};

// A line as source offsets, before any segment is built. The marker is borrowed from the markers
// list in layoutLines, so that list must stay unchanged until the lines are built.
struct LineRange {
  std::size_t start = 0;
  std::size_t end = 0;
  double indent = 0;
  const std::string* marker = nullptr;
  bool endsParagraph = false;
};

// Turns offset ranges into measured lines for one node. It keeps a reference to the measure and a
// view of the node's characters, so both must outlive it. After construction the spans start and
// end on character boundaries and there is at least one, which styleAt relies on.
class LineBuilder {
 public:
  LineBuilder(const TextMeasure& measure, const Node& node)
      : measure_(measure), index_(node.text(Field::characters)), spans_(styleSpans(node)) {
    snapSpansToCharacters();
  }

  const Utf16Index& index() const { return index_; }

  // Takes the first span ending after the offset; an offset at or past the end of the text falls
  // back to the last span's style.
  const Value& styleAt(std::size_t offset) const {
    for (const StyleSpan& span : spans_) {
      if (offset < span.end) return span.style;
    }
    return spans_.back().style;
  }

  /// Width of start..end across style spans, each piece in its own style and case.
  double measureRange(std::size_t start, std::size_t end) const {
    double width = 0;
    for (const StyleSpan& span : spans_) {
      std::size_t from = std::max(start, span.start);
      std::size_t to = std::min(end, span.end);
      // Spans outside the requested range give an empty overlap and add no width.
      if (from >= to) continue;
      std::string_view textCase = span.style["textCase"].stringOr("original");
      if (textCase == "upper" || textCase == "lower" || textCase == "title") {
        width += measure_.width(applyTextCase(index_.slice(from, to), textCase), span.style);
      } else {
        width += measure_.width(index_.slice(from, to), span.style);  // no copy for the common case
      }
    }
    return width;
  }

  // Also used for the stored segment text, so what is measured and what is drawn go through the
  // same case mapping.
  static std::string casedText(std::string_view raw, const Value& style) {
    return applyTextCase(raw, style["textCase"].stringOr("original"));
  }

  // Cuts the range at style spans and sets the pieces side by side from the indent. The result has
  // at least one segment, which addMarker, withEllipsis and the line height rely on. Its y is left
  // for the caller to set.
  TextLine build(const LineRange& range) const {
    TextLine line;
    line.start = range.start;
    line.end = range.end;
    line.endsParagraph = range.endsParagraph;
    double x = range.indent;
    for (const StyleSpan& span : spans_) {
      std::size_t from = std::max(range.start, span.start);
      std::size_t to = std::min(range.end, span.end);
      if (from >= to) continue;
      x = addSegment(line, from, to, span.style, x);
    }
    if (line.segments.empty()) {
      // An empty line takes the style of the character before it.
      x = addSegment(line, range.start, range.start, styleAt(range.start > 0 ? range.start - 1 : 0), x);
    }
    // Width runs from the line's left edge, indent included. It is fixed before the marker is
    // added because the marker sits inside the indent and must not widen the line.
    line.width = x;
    if (range.marker) addMarker(line, *range.marker, range.indent);
    // Has to come after the marker, so that the marker's style counts towards height and baseline
    // too.
    finish(line);
    return line;
  }

  /// Rebuilds a truncated last line: characters dropped from its end until it and the
  /// ellipsis fit the room, trailing spaces dropped, then the ellipsis appended.
  TextLine withEllipsis(const TextLine& line, const LineRange& range, double room) const {
    // The ellipsis follows the style of the last segment with source text. Markers and the
    // placeholder of an empty line have equal start and end and are passed over, unless the line
    // holds nothing else.
    const TextSegment* last = &line.segments.back();
    for (const TextSegment& segment : line.segments) {
      if (segment.start < segment.end) last = &segment;
    }
    Value style = withMember(last->style, "decoration", "none");
    double ellipsisWidth = measure_.width(ELLIPSIS, style);
    std::size_t end = range.end;
    // With a room of 100 and an ellipsis 10 wide, characters go until indent and text take at most
    // 90. Unlimited room drops none, and an emptied line still gets its ellipsis, even if that is
    // wider than the room.
    while (end > range.start && range.indent + measureRange(range.start, end) + ellipsisWidth > room) {
      end = index_.previous(end);
    }
    while (end > range.start && index_.byteAtOffset(end - 1) == ' ') --end;
    // The copy keeps indent, marker and paragraph end, so only the text gets shorter.
    LineRange shortened = range;
    shortened.end = end;
    TextLine rebuilt = build(shortened);
    // Finds the right edge of the remaining text; starting from the indent places the ellipsis
    // correctly when no text is left.
    double x = range.indent;
    for (const TextSegment& segment : rebuilt.segments) {
      if (segment.start < segment.end) x = std::max(x, segment.x + segment.width);
    }
    // Equal start and end and an empty raw text mark the ellipsis as having no source characters
    // of its own.
    rebuilt.segments.push_back(TextSegment{std::string(ELLIPSIS), std::string(), end, end, style, x, ellipsisWidth});
    rebuilt.text += ELLIPSIS;
    rebuilt.width = x + ellipsisWidth;
    // build leaves y unset, so the position already stacked by layoutLines is carried over.
    rebuilt.y = line.y;
    return rebuilt;
  }

 private:
  /// Runs may start or end between the two units of a surrogate pair; a segment cannot hold
  /// half a character, so such a character goes whole to the span its first unit is in.
  void snapSpansToCharacters() {
    std::vector<StyleSpan> snapped;
    for (StyleSpan& span : spans_) {
      // With a run split at offset 2 inside a pair at 1 and 2, the earlier span's end and the
      // later span's start both move to 3. A span that held only the second half becomes empty and
      // is dropped.
      if (!index_.isBoundary(span.start)) ++span.start;
      if (!index_.isBoundary(span.end)) ++span.end;
      // A lone span is kept even when empty, so that empty text still has a style.
      if (span.start < span.end || spans_.size() == 1) snapped.push_back(std::move(span));
    }
    // Reached only if nothing was moved out of the old spans, so the first one's style is still
    // intact.
    if (snapped.empty()) snapped.push_back(StyleSpan{0, index_.length(), spans_.front().style});
    spans_ = std::move(snapped);
  }

  double addSegment(TextLine& line, std::size_t from, std::size_t to, const Value& style, double x) const {
    TextSegment segment;
    segment.raw = std::string(index_.slice(from, to));
    segment.text = casedText(segment.raw, style);
    segment.start = from;
    segment.end = to;
    segment.style = style;
    segment.x = x;
    segment.width = measure_.width(segment.text, style);
    line.text += segment.text;
    line.segments.push_back(std::move(segment));
    return x + line.segments.back().width;
  }

  // Hangs the marker to the left of the text, half a font size away: indent 24, marker width 10
  // and size 16 give x = 24 - 10 - 8 = 6. A marker too wide for the indent starts at 0. It takes
  // the first segment's style without decoration or link.
  void addMarker(TextLine& line, const std::string& marker, double indent) const {
    Value style = withMember(line.segments.front().style, "decoration", "none");
    style = withMember(style, "link", Value());
    double width = measure_.width(marker, style);
    double x = std::max(0.0, indent - width - 0.5 * fontSizeOf(style));
    line.segments.insert(line.segments.begin(),
                         TextSegment{marker, std::string(), line.start, line.start, std::move(style), x, width});
    // The cased line text now begins with characters that are not in the source, so positions in
    // it do not match source offsets.
    line.text.insert(0, marker);
  }

  // Height and baseline are separate maxima, so they may come from different segments of a line
  // with mixed styles.
  static void finish(TextLine& line) {
    line.height = 0;
    line.baseline = 0;
    for (const TextSegment& segment : line.segments) {
      line.height = std::max(line.height, lineHeightForStyle(segment.style));
      line.baseline = std::max(line.baseline, baselineForStyle(segment.style));
    }
  }

  const TextMeasure& measure_;
  Utf16Index index_;
  std::vector<StyleSpan> spans_;
};

// Yields one paragraph more than there are newlines: empty text gives one empty paragraph, and "a"
// with a trailing newline gives 0..1 and the empty 2..2.
std::vector<Paragraph> paragraphsOf(const Utf16Index& index) {
  std::vector<Paragraph> paragraphs;
  std::size_t start = 0;
  for (std::size_t i = 0; i < index.length(); ++i) {
    if (index.byteAtOffset(i) == '\n') {
      paragraphs.push_back({start, i});
      start = i + 1;
    }
  }
  paragraphs.push_back({start, index.length()});
  return paragraphs;
}

/// Breaks start..end into lines with `room` per line, the first line having `firstRoom`.
void breakParagraph(const LineBuilder& builder, bool wrap, std::size_t start, std::size_t end, double room,
                    double firstRoom, LineRange base, std::vector<LineRange>& out) {
  const Utf16Index& index = builder.index();
  auto emit = [&](std::size_t from, std::size_t to) {
    LineRange range = base;
    range.start = from;
    range.end = to;
    // Set by layoutLines once the whole paragraph is broken, because only its last line may carry
    // it.
    range.endsParagraph = false;
    out.push_back(range);
  };
  // The output already holds earlier paragraphs; this index tells which line is the first of the
  // current one.
  std::size_t firstLine = out.size();
  // Without positive room the paragraph stays on one line instead of being split character by
  // character.
  if (!wrap || room <= 0 || builder.measureRange(start, end) <= firstRoom) {
    emit(start, end);
  } else {
    std::size_t lineStart = start;
    std::size_t lastSpace = std::numeric_limits<std::size_t>::max();
    // Starts behind the first character and the loop steps once more before measuring, so each
    // line keeps at least one character even if that alone is too wide. This is what guarantees
    // progress.
    std::size_t i = index.next(lineStart);
    while (i < end) {
      i = index.next(i);
      // A space that opens the line is no place to break, since it would leave an empty line.
      if (index.byteAtOffset(index.previous(i)) == ' ' && index.previous(i) > lineStart) lastSpace = index.previous(i);
      double lineRoom = out.size() == firstLine ? firstRoom : room;
      if (builder.measureRange(lineStart, i) <= lineRoom) continue;
      std::size_t breakAt;
      std::size_t nextStart;
      // With room for four equal characters, "ab cd" overflows at the d and breaks at the space,
      // giving "ab" and "cd". "abcdef" has no space, so it breaks before the character that
      // overflowed, giving "abcd" and "ef".
      if (lastSpace != std::numeric_limits<std::size_t>::max()) {
        breakAt = lastSpace;
        nextStart = lastSpace;
      } else {
        breakAt = index.previous(i);
        nextStart = breakAt;
      }
      emit(lineStart, breakAt);
      // Swallows just the one space at the break; further spaces stay at the start of the next
      // line.
      if (nextStart < end && index.byteAtOffset(nextStart) == ' ') ++nextStart;
      lineStart = nextStart;
      // The remembered space belongs to the finished line; keeping it would move the next break
      // backwards.
      lastSpace = std::numeric_limits<std::size_t>::max();
      i = index.next(lineStart);
    }
    emit(lineStart, end);
  }
  // Only the paragraph's first line carries the marker.
  for (std::size_t k = firstLine + 1; k < out.size(); ++k) out[k].marker = nullptr;
}

double capHeightOfLine(const TextMeasure& measure, const TextLine& line) {
  double cap = 0;
  for (const TextSegment& segment : line.segments) cap = std::max(cap, measure.capHeight(segment.style));
  return cap;
}

}  // namespace

// Covers the node fields that layoutLines reads directly. A field newly read there has to be added
// here and in sameLayoutInputs, or a change to it would go unnoticed.
LayoutInputs layoutInputs(const Node& node) {
  return LayoutInputs{node.get(Field::characters), node.get(Field::runs),     node.get(Field::style),
                      node.get(Field::autoResize), node.get(Field::width),    node.get(Field::truncate),
                      node.get(Field::maxLines),   node.get(Field::height)};
}

bool sameLayoutInputs(const LayoutInputs& a, const LayoutInputs& b) noexcept {
  return a.characters.sharesStorageWith(b.characters) && a.runs.sharesStorageWith(b.runs) &&
         a.style.sharesStorageWith(b.style) && a.autoResize.sharesStorageWith(b.autoResize) &&
         a.width.sharesStorageWith(b.width) && a.truncate.sharesStorageWith(b.truncate) &&
         a.maxLines.sharesStorageWith(b.maxLines) && a.height.sharesStorageWith(b.height);
}

// Works in stages: split into paragraphs, break them into ranges, build and stack the lines, apply
// the line limits, then trim to cap height. There is at least one range and the limit is at least
// 1, so the result is never empty.
std::vector<TextLine> layoutLines(const TextMeasure& measure, const Node& node) {
  LineBuilder builder(measure, node);
  const Utf16Index& index = builder.index();
  const Value& baseStyle = node.get(Field::style);
  std::string_view autoResize = node.text(Field::autoResize);
  bool wrap = autoResize != "width";
  double width = node.number(Field::width);

  bool hasLists = false;
  for (const Value& run : node.get(Field::runs).asList()) {
    if (!run["style"]["list"].isNullish()) hasLists = true;
  }
  std::vector<std::optional<std::string>> markers;
  std::vector<int> levels;
  if (hasLists) {
    markers = listMarkers(node);
    levels = listLevels(node);
  }

  std::vector<Paragraph> paragraphs = paragraphsOf(index);
  std::vector<LineRange> ranges;
  double paragraphIndent = text_layout::styleNumber(baseStyle, "paragraphIndent", 0);
  for (std::size_t p = 0; p < paragraphs.size(); ++p) {
    const Paragraph& paragraph = paragraphs[p];
    LineRange base;
    if (p < markers.size() && p < levels.size() && markers[p]) {
      // An empty list item has no character of its own, so past the start of the text it takes the
      // style of the newline before it.
      std::size_t at = paragraph.start < paragraph.end || paragraph.start == 0 ? paragraph.start : paragraph.start - 1;
      // Each level adds one full indent: at size 16, level 0 starts at 24 and level 1 at 48.
      double indent = listIndentFor(builder.styleAt(at)) * (levels[p] + 1);
      base.indent = indent;
      base.marker = &*markers[p];
      breakParagraph(builder, wrap, paragraph.start, paragraph.end, width - indent, width - indent, base, ranges);
    } else if (paragraphIndent > 0) {
      // Only the first line is indented, so it is patched afterwards while the others keep indent
      // 0; breaking has already given that line less room.
      std::size_t first = ranges.size();
      breakParagraph(builder, wrap, paragraph.start, paragraph.end, width, width - paragraphIndent, base, ranges);
      ranges[first].indent = paragraphIndent;
    } else {
      breakParagraph(builder, wrap, paragraph.start, paragraph.end, width, width, base, ranges);
    }
    // The last paragraph has no newline after it and is left unmarked.
    if (p + 1 < paragraphs.size()) ranges.back().endsParagraph = true;
  }

  double paragraphSpacing = std::max(0.0, text_layout::styleNumber(baseStyle, "paragraphSpacing", 0));
  std::vector<TextLine> lines;
  lines.reserve(ranges.size());
  for (const LineRange& range : ranges) {
    TextLine line = builder.build(range);
    if (!lines.empty()) {
      const TextLine& previous = lines.back();
      // Paragraph spacing goes only between a paragraph's last line and the next line, not between
      // wrapped lines.
      line.y = previous.y + previous.height + (previous.endsParagraph ? paragraphSpacing : 0);
    }
    lines.push_back(std::move(line));
  }

  bool trimCap = baseStyle["leadingTrim"].stringOr("") == "cap-height" && !lines.empty();
  // Distance from the top of the first line to the top of its capitals. It is needed before the
  // height check, which must judge lines where they end up after trimming.
  double trimTop = trimCap ? lines.front().baseline - capHeightOfLine(measure, lines.front()) : 0;

  // Line limits. A maxLines below 1 still keeps one line rather than none.
  const Value& maxLines = node.get(Field::maxLines);
  // Fractions round down, so 2.7 keeps two lines and 0.5 keeps one; zero, negative or non-numeric
  // values mean no limit.
  double limit = maxLines.isNumber() && maxLines.asNumber() > 0 ? std::max(1.0, std::floor(maxLines.asNumber())) : UNLIMITED;
  bool truncate = node.flag(Field::truncate);
  if (truncate && autoResize == "none") {
    double height = node.number(Field::height);
    std::size_t fitting = 0;
    for (const TextLine& line : lines) {
      // With trimming the last line ends at its baseline, so a line fits if its baseline does,
      // even when its descent would reach past the node.
      double bottom = trimCap ? line.y - trimTop + line.baseline : line.y + line.height;
      if (bottom > height + 0.5) break;
      ++fitting;
    }
    limit = std::min(limit, std::max(1.0, static_cast<double>(fitting)));
  }
  // Also protects the cast below: infinity is never smaller than a line count, so only finite
  // limits get there.
  if (static_cast<double>(lines.size()) > limit) {
    auto kept = static_cast<std::size_t>(limit);
    lines.resize(kept);
    if (truncate) {
      double room = autoResize == "width" ? UNLIMITED : width;
      // Ranges and lines were built in step, so the same index finds the source range of the last
      // line kept.
      lines.back() = builder.withEllipsis(lines.back(), ranges[kept - 1], room);
    }
  }

  // Runs after the limits because it changes the last line that remains. With a first baseline of
  // 15 and cap height 11, trimTop is 4: the first line's baseline becomes 11 and a second line at
  // 20 moves to 16. For a single line, first and last are the same and its height ends as the
  // trimmed baseline.
  if (trimCap) {
    for (TextLine& line : lines) line.y -= trimTop;
    TextLine& first = lines.front();
    first.y = 0;
    first.baseline -= trimTop;
    first.height -= trimTop;
    lines.back().height = lines.back().baseline;
  }
  return lines;
}

}  // namespace kovra
