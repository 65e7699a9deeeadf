// Placing laid-out lines in the node box and measuring the size text needs.

#include <algorithm>

#include "kovra/canvas/text-layout.hpp"
#include "kovra/document-model/fields.hpp"
#include "kovra/document-model/text.hpp"

namespace kovra {
namespace {

// Reads only the last line, so it relies on the lines being stacked downwards in order.
double bottomOf(const std::vector<TextLine>& lines) {
  return lines.empty() ? 0 : lines.back().y + lines.back().height;
}

}  // namespace

TextGeometry textGeometry(const TextMeasure& measure, const Node& node) {
  TextGeometry geometry;
  geometry.lines = layoutLines(measure, node);
  const Value& style = node.get(Field::style);
  geometry.lineHeight = lineHeightForStyle(style);
  geometry.baseline = geometry.lines.empty() ? baselineForStyle(style) : geometry.lines.front().baseline;
  geometry.height = bottomOf(geometry.lines);
  std::string_view alignV = node.text(Field::alignV);
  double room = node.number(Field::height) - geometry.height;
  // The room left goes negative when the text is taller than the node, so centred text overflows
  // evenly and bottom text overflows upwards: height 40 with 60 of text gives -10 for center and
  // -20 for bottom.
  geometry.originY = alignV == "center" ? room / 2 : alignV == "bottom" ? room : 0;
  return geometry;
}

double lineOriginX(const Node& node, const TextLine& line) {
  std::string_view alignH = node.text(Field::alignH);
  // The line's width already contains its indent, so a centred or right-aligned list line is
  // placed as one block with the indent.
  double room = node.number(Field::width) - line.width;
  return alignH == "center" ? room / 2 : alignH == "right" ? room : 0;
}

// Works on a copy whose autoResize is never "none", so the node's own height cannot cut lines off
// while measuring; maxLines still applies. Without an available width the text does not wrap. Both
// sides come out at least 1.
TextSize measuredTextSize(const TextMeasure& measure, const Node& node, std::optional<double> availableWidth) {
  Node copy = node;
  if (availableWidth) {
    copy.set(Field::width, *availableWidth);
    copy.set(Field::autoResize, "height");
  } else {
    copy.set(Field::autoResize, "width");
  }
  std::vector<TextLine> lines = layoutLines(measure, copy);
  double height = lines.empty() ? lineHeightForStyle(node.get(Field::style)) : bottomOf(lines);
  double width = 0;
  for (const TextLine& line : lines) width = std::max(width, line.width);
  return TextSize{std::max(1.0, width), std::max(1.0, height)};
}

TextSize textSize(const TextMeasure& measure, const Node& node) {
  std::string_view autoResize = node.text(Field::autoResize);
  if (autoResize == "width") return measuredTextSize(measure, node, std::nullopt);
  if (autoResize == "height") {
    double width = node.number(Field::width);
    // Only the height is taken from the measurement: the node keeps its own width even when its
    // widest line is narrower.
    return TextSize{width, measuredTextSize(measure, node, width).height};
  }
  return TextSize{node.number(Field::width), node.number(Field::height)};
}

}  // namespace kovra
