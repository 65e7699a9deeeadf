// Editing geometry of laid-out text: caret positions, hit offsets, vertical caret moves and
// selection rectangles, all in the node box.

#include <algorithm>

#include "kovra/canvas/text-layout.hpp"
#include "kovra/document-model/fields.hpp"
#include "kovra/document-model/text.hpp"
#include "text-layout-internal.hpp"

namespace kovra {
namespace {

using text_layout::Utf16Index;

// Maps between text offsets, counted in UTF-16 units, and positions in the node box. Each public
// function that takes a node accepts an optional geometry and lays the node out itself when none
// is given. An offset is first resolved to a line, then to an x inside it by measuring prefixes of
// its segments; hit testing runs the other way. Segments with text but an empty offset range are
// left out of both, as no caret can stand inside them.
bool drawnOnly(const TextSegment& segment) { return segment.start == segment.end && !segment.text.empty(); }

/// The segments that hold characters, without the trailing drawn-only ones (the ellipsis)
/// and the leading marker; an empty line keeps its one empty segment.
std::vector<const TextSegment*> characterSegments(const TextLine& line) {
  std::vector<const TextSegment*> segments;
  for (const TextSegment& segment : line.segments) {
    if (!drawnOnly(segment)) segments.push_back(&segment);
  }
  return segments;
}

// Offsets count units of the raw text, so the prefix is cut there first and only then put in the
// drawn case for measuring.
double prefixWidth(const TextMeasure& measure, const TextSegment& segment, std::size_t units) {
  Utf16Index index(segment.raw);
  std::string cased = applyTextCase(index.slice(0, units), segment.style["textCase"].stringOr("original"));
  return measure.width(cased, segment.style);
}

// The result may refer to owned, so the caller must keep owned alive as long as it uses the
// geometry.
const TextGeometry& geometryOf(const TextMeasure& measure, const Node& node, const TextGeometry* given,
                               TextGeometry& owned) {
  if (given) return *given;
  owned = textGeometry(measure, node);
  return owned;
}

std::size_t textLength(const Node& node) { return utf16Length(node.text(Field::characters)); }

}  // namespace

std::size_t lineIndexAt(const std::vector<TextLine>& lines, std::size_t offset) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].end >= offset) return i;
  }
  return lines.empty() ? 0 : lines.size() - 1;
}

double offsetXInLine(const TextMeasure& measure, const TextLine& line, std::size_t offset) {
  offset = std::clamp(offset, line.start, line.end);
  std::vector<const TextSegment*> segments = characterSegments(line);
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const TextSegment& segment = *segments[i];
    bool last = i + 1 == segments.size();
    // An offset on the border of two segments is left to the later one: with segments 0-3 and 3-6,
    // offset 3 returns the x of the second.
    if (offset >= segment.end && !last) continue;
    if (offset >= segment.end) return segment.x + segment.width;
    // Less than the start happens when the offset falls in a gap before this segment.
    if (offset <= segment.start) return segment.x;
    return segment.x + prefixWidth(measure, segment, offset - segment.start);
  }
  return 0;
}

Caret caretAt(const TextMeasure& measure, const Node& node, std::size_t offset, const TextGeometry* given) {
  TextGeometry owned;
  const TextGeometry& geometry = geometryOf(measure, node, given, owned);
  // Without lines the caret still gets a place and a height from the geometry itself.
  if (geometry.lines.empty()) return Caret{0, geometry.originY, geometry.lineHeight};
  const TextLine& line = geometry.lines[lineIndexAt(geometry.lines, offset)];
  return Caret{lineOriginX(node, line) + offsetXInLine(measure, line, offset), geometry.originY + line.y, line.height};
}

std::size_t offsetAtPoint(const TextMeasure& measure, const Node& node, double x, double y,
                          const TextGeometry* given) {
  TextGeometry owned;
  const TextGeometry& geometry = geometryOf(measure, node, given, owned);
  if (geometry.lines.empty()) return 0;
  double localY = y - geometry.originY;
  // Points below the text fall to the last line; points above it match the first line at once.
  const TextLine* line = &geometry.lines.back();
  for (const TextLine& candidate : geometry.lines) {
    if (candidate.y + candidate.height > localY) {
      line = &candidate;
      break;
    }
  }
  double localX = x - lineOriginX(node, *line);
  if (localX < 0) return line->start;
  std::vector<const TextSegment*> segments = characterSegments(*line);
  for (std::size_t s = 0; s < segments.size(); ++s) {
    const TextSegment& segment = *segments[s];
    bool last = s + 1 == segments.size();
    // The last segment is never skipped, so it also takes points to the right of the text.
    if (segment.x + segment.width < localX && !last) continue;
    // Snap to the nearer character boundary: the midpoint between consecutive prefixes.
    Utf16Index index(segment.raw);
    double before = 0;
    for (std::size_t at = 0; at < index.length();) {
      std::size_t next = index.next(at);
      double after = prefixWidth(measure, segment, next);
      // With prefix widths 0, 10 and 18, x 4 lies before the midpoint 5 and gives the first
      // boundary, while x 6 lies before 14 and gives the second.
      if (localX < segment.x + (before + after) / 2) return segment.start + at;
      before = after;
      at = next;
    }
    return last ? line->end : segment.end;
  }
  return line->end;
}

// The goal x is returned with the offset so that the caller can pass it back on the next move; the
// caret then keeps its column after crossing a shorter line. Moving up from the first line goes to
// offset 0, down from the last to the end of the text.
VerticalMove offsetVertically(const TextMeasure& measure, const Node& node, std::size_t offset,
                              CaretDirection direction, std::optional<double> goalX, const TextGeometry* given) {
  TextGeometry owned;
  const TextGeometry& geometry = geometryOf(measure, node, given, owned);
  double goal = goalX ? *goalX : caretAt(measure, node, offset, &geometry).x;
  if (geometry.lines.empty()) return {direction == CaretDirection::up ? 0 : textLength(node), goal};
  std::size_t index = lineIndexAt(geometry.lines, offset);
  if (direction == CaretDirection::up && index == 0) return {0, goal};
  if (direction == CaretDirection::down && index + 1 >= geometry.lines.size()) return {textLength(node), goal};
  const TextLine& target = geometry.lines[direction == CaretDirection::up ? index - 1 : index + 1];
  // Aim at the middle of the target line, because a y on its edge could pick a neighbour.
  double y = geometry.originY + target.y + target.height / 2;
  return {offsetAtPoint(measure, node, goal, y, &geometry), goal};
}

LineBounds visualLineBounds(const TextMeasure& measure, const Node& node, std::size_t offset,
                            const TextGeometry* given) {
  TextGeometry owned;
  const TextGeometry& geometry = geometryOf(measure, node, given, owned);
  if (geometry.lines.empty()) return {0, textLength(node)};
  const TextLine& line = geometry.lines[lineIndexAt(geometry.lines, offset)];
  return {line.start, line.end};
}

std::vector<TextRect> selectionRects(const TextMeasure& measure, const Node& node, std::size_t start,
                                     std::size_t end, const TextGeometry* given) {
  std::vector<TextRect> rects;
  if (end <= start) return rects;
  TextGeometry owned;
  const TextGeometry& geometry = geometryOf(measure, node, given, owned);
  for (const TextLine& line : geometry.lines) {
    bool overlaps = line.start < end && line.end > start;
    bool inside = line.start >= start && line.end <= end;
    if (!overlaps && !inside) continue;
    double origin = lineOriginX(node, line);
    double left = offsetXInLine(measure, line, std::max(line.start, start));
    double right = offsetXInLine(measure, line, std::min(line.end, end));
    double width = right - left;
    // The selection runs on past this line, so its rectangle gets at least 0.3 of the font size: 6
    // units at size 20.
    if (end > line.end && !line.segments.empty()) {
      // A selected line end stays visible even on an empty line.
      width = std::max(width, 0.3 * text_layout::fontSizeOf(line.segments.back().style));
    }
    rects.push_back(TextRect{origin + left, geometry.originY + line.y, width, line.height});
  }
  return rects;
}

}  // namespace kovra
