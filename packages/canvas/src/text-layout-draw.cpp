// What a text node draws: greek bars, or shaped runs of its segments with decoration bars.

#include <cmath>

#include "kovra/canvas/text-layout.hpp"
#include "kovra/document-model/fields.hpp"
#include "kovra/document-model/gradient.hpp"
#include "kovra/document-model/paint.hpp"
#include "kovra/document-model/text.hpp"
#include "text-layout-internal.hpp"

namespace kovra {
namespace {

// Turns a text node into a TextDrawing. When the font size times the zoom falls below the greeking
// limit, no layout is done and grey or fill-coloured bars stand in for the lines. Otherwise the
// node is laid out, and each segment with text, on a line near the node box, gives a shaped run
// and, if decorated, a bar. A segment's own fill wins over the node's fill, which wins over a
// fixed fallback colour.
constexpr TextColour GREEK_COLOUR{0x8a / 255.0, 0x8f / 255.0, 0x98 / 255.0, 1};
constexpr double GREEK_WIDTH_RATIO = 0.92;
constexpr double GREEK_HEIGHT_RATIO = 0.62;

bool visiblePaint(const Value& paint) { return paint.isRecord() && paint["visible"].boolOr(true); }

// Alpha comes from the paint's opacity, 1 if absent; an alpha inside the colour record is not
// used.
TextColour solidColour(const Value& paint) {
  Colour c = readColour(paint["color"]);
  return TextColour{c.r, c.g, c.b, paint["opacity"].numberOr(1)};
}

/// The node's first visible fill that is solid, or a gradient's first stop.
std::optional<TextColour> nodeFillColour(const Node& node) {
  for (const Value& paint : node.get(Field::fills).asList()) {
    if (!visiblePaint(paint)) continue;
    std::string_view type = paint["type"].asString();
    if (type == "solid") return solidColour(paint);
    if (isGradientPaint(paint)) {
      Value stops = sortStops(paint["stops"]);
      // A gradient without stops has no colour to give, so the search goes on to the next fill.
      if (stops.size() == 0) continue;
      TextColour colour = solidColour(stops[std::size_t{0}]);
      // Stop and paint opacity multiply: 0.5 on both gives an alpha of 0.25.
      colour.alpha *= paint["opacity"].numberOr(1);
      return colour;
    }
  }
  return std::nullopt;
}

std::optional<TextColour> styleFillColour(const Value& style) {
  const Value& fill = style["fill"];
  if (!visiblePaint(fill) || !fill["color"].isRecord()) return std::nullopt;
  TextColour colour = solidColour(fill);
  // A fully transparent segment fill counts as no fill, so the segment takes the node colour
  // instead of vanishing.
  if (!(colour.alpha > 0)) return std::nullopt;
  return colour;
}

void greek(const Node& node, TextDrawing& drawing) {
  drawing.greeked = true;
  const Value& style = node.get(Field::style);
  double lineHeight = lineHeightForStyle(style);
  // Written as a negation so that NaN is caught too; the division below needs a positive line
  // height.
  if (!(lineHeight > 0)) return;
  double height = node.number(Field::height);
  // Only whole lines count, but at least one: height 50 with line height 20 gives bars at 0 and
  // 20.
  double count = std::max(1.0, std::floor(height / lineHeight));
  TextColour colour = nodeFillColour(node).value_or(GREEK_COLOUR);
  double barHeight = std::max(1.0, text_layout::fontSizeOf(style) * GREEK_HEIGHT_RATIO);
  for (double i = 0; i < count; ++i) {
    drawing.bars.push_back(
        TextDrawBar{0, i * lineHeight, node.number(Field::width) * GREEK_WIDTH_RATIO, barHeight, colour});
  }
}

}  // namespace

TextDrawing textDrawing(const TextMeasure& measure, const Node& node, const TextDrawOptions& options) {
  TextDrawing drawing;
  const Value& style = node.get(Field::style);
  if (text_layout::fontSizeOf(style) * options.zoom < options.greekBelowPx) {
    greek(node, drawing);
    return drawing;
  }
  // Work on a copy, since untruncated drawing overrides two layout fields and the caller's node
  // must keep them.
  Node shown = node;
  if (options.untruncated) {
    shown.set(Field::truncate, false);
    shown.set(Field::maxLines, nullptr);
  }
  TextGeometry geometry = textGeometry(measure, shown);
  TextColour nodeColour = nodeFillColour(node).value_or(TextColour{0, 0, 0, 1});
  double boxHeight = node.number(Field::height);
  for (const TextLine& line : geometry.lines) {
    double baseline = geometry.originY + line.y + line.baseline;
    // Skips lines well outside the box: with line height 20 and box height 100, baselines from -20
    // to 140 are kept.
    if (baseline < -line.height || baseline > boxHeight + 2 * line.height) continue;
    double originX = lineOriginX(shown, line);
    for (const TextSegment& segment : line.segments) {
      if (segment.text.empty()) continue;
      TextColour colour = styleFillColour(segment.style).value_or(nodeColour);
      double x = originX + segment.x;
      drawing.runs.push_back(TextDrawRun{segment.text, fontForStyle(segment.style),
                                         text_layout::letterSpacingOf(segment.style), x, baseline, colour});
      std::string_view decoration = segment.style["decoration"].stringOr("none");
      if (decoration == "none") continue;
      double fontSize = text_layout::fontSizeOf(segment.style);
      double thickness = std::max(1.0, fontSize / 16);
      // Every decoration other than underline is placed above the baseline, 6 units up at font
      // size 20.
      double top = decoration == "underline" ? baseline + 2 : baseline - 0.3 * fontSize;
      drawing.bars.push_back(TextDrawBar{x, top, segment.width, thickness, colour});
    }
  }
  return drawing;
}

}  // namespace kovra
