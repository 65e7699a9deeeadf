// The pure pieces of auto layout: insets, size bounds, line breaking, fill shares and the
// built-in text estimate.

#include <algorithm>
#include <cmath>
#include <limits>

#include "kovra/document-model/layout.hpp"
#include "kovra/document-model/paint.hpp"
#include "kovra/document-model/text.hpp"

namespace kovra {

// Padding plus, when strokesTakeSpace is set, the part of each visible stroke that lies inside the
// box. A weight of 4 adds 4 when inside, 2 when centred and nothing for other alignments; several
// strokes add up.
LayoutInsets layoutInsets(const Node& node) {
  const Value& layout = node.get(Field::layout);
  LayoutInsets insets{layout["paddingTop"].numberOr(0), layout["paddingRight"].numberOr(0),
                      layout["paddingBottom"].numberOr(0), layout["paddingLeft"].numberOr(0)};
  if (!layout["strokesTakeSpace"].asBool()) return insets;
  for (const Value& stroke : node.get(Field::strokes).asList()) {
    if (!stroke["paint"]["visible"].boolOr(true)) continue;
    std::string_view align = stroke["align"].stringOr("inside");
    double factor = align == "inside" ? 1.0 : align == "center" ? 0.5 : 0.0;
    if (factor == 0) continue;
    insets.top += sideWeight(stroke, "top") * factor;
    insets.right += sideWeight(stroke, "right") * factor;
    insets.bottom += sideWeight(stroke, "bottom") * factor;
    insets.left += sideWeight(stroke, "left") * factor;
  }
  return insets;
}

// The minimum is applied last and so wins over a smaller maximum: 120 with maximum 80 and minimum
// 100 gives 100. Bounds that are missing or not finite are ignored.
double clampToBounds(const Value& layoutChild, LayoutAxis axis, double size) {
  const Value& max = layoutChild[axis == LayoutAxis::x ? "maxWidth" : "maxHeight"];
  const Value& min = layoutChild[axis == LayoutAxis::x ? "minWidth" : "minHeight"];
  if (max.isNumber() && std::isfinite(max.asNumber())) size = std::min(size, max.asNumber());
  if (min.isNumber() && std::isfinite(min.asNumber())) size = std::max(size, min.asNumber());
  return size;
}

// Breaks items into lines greedily and keeps their order; each line stores indexes into sizes.
// With available 100 and gap 10, three items of 40 give a line of length 90 and a second of 40. An
// item wider than the space still gets a line of its own.
std::vector<WrapLine> wrapColumns(const std::vector<WrapItem>& sizes, double available, double gap) {
  std::vector<WrapLine> lines;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const WrapItem& item = sizes[i];
    if (!lines.empty()) {
      WrapLine& line = lines.back();
      // The small allowance keeps rounding errors from pushing an item that fits exactly onto a
      // new line.
      if (line.length + gap + item.main <= available + 0.001) {
        line.items.push_back(i);
        line.length += gap + item.main;
        line.cross = std::max(line.cross, item.cross);
        continue;
      }
    }
    lines.push_back(WrapLine{{i}, item.main, item.cross});
  }
  return lines;
}

// Divides space by grow weight within each item's min and max, sharing out again whenever a bound
// takes effect. With space 300 and three equal items, one limited to 50, the first round gives 50,
// 100 and 100; the limited item is frozen and the others get 250 / 2 = 125.
std::vector<double> fillShares(const std::vector<FillItem>& items, double space) {
  std::size_t n = items.size();
  std::vector<double> sizes(n, 0.0);
  std::vector<bool> frozen(n, false);
  double pool = space;
  // A round that does not end the loop freezes at least one item, so n + 1 rounds are enough.
  for (std::size_t round = 0; round <= n; ++round) {
    double weight = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (!frozen[i]) weight += std::max(items[i].grow, 1.0);
    }
    if (weight == 0) break;
    std::vector<double> violation(n, 0.0);
    double total = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (frozen[i]) continue;
      // Minimum sizes can use up more than the space, so a negative pool counts as 0. Grow weights
      // below 1 count as 1.
      double raw = std::max(0.0, pool) * std::max(items[i].grow, 1.0) / weight;
      double bounded = std::max(std::min(raw, items[i].max), items[i].min);
      sizes[i] = bounded;
      violation[i] = bounded - raw;
      total += violation[i];
    }
    if (std::abs(total) < 1e-9) break;
    for (std::size_t i = 0; i < n; ++i) {
      if (frozen[i]) continue;
      // Only items bounded in the direction of the net error are frozen. The others stay open,
      // because the changed pool may bring them back within their bounds.
      if ((total > 0 && violation[i] > 0) || (total < 0 && violation[i] < 0)) {
        frozen[i] = true;
        pool -= sizes[i];
      }
    }
  }
  return sizes;
}

bool isAutoLayoutContainer(const Node& node) {
  return hasAutoLayout(node) && node.get(Field::layout)["mode"].stringOr("none") != "none";
}

// A text's autoResize overrides its stored mode: "width" hugs on both axes, "height" only
// vertically. A stored "fill" takes precedence over that.
std::string_view effectiveSizingMode(const Node& node, LayoutAxis axis) {
  std::string_view stored =
      node.get(Field::layoutChild)[axis == LayoutAxis::x ? "widthMode" : "heightMode"].stringOr("fixed");
  if (node.type != NodeType::text || stored == "fill") return stored;
  std::string_view resize = node.text(Field::autoResize);
  if (resize == "width" || (resize == "height" && axis == LayoutAxis::y)) return "hug";
  return stored;
}

namespace {

struct Paragraph {
  double width = 0;       // unbounded width of its characters
  double length = 0;      // UTF-16 units
  double lineHeight = 0;  // largest line height of its spans
  double baseline = 0;    // largest lineHeight / 2 + fontSize · 0.34
  double cap = 0;         // largest fontSize · 0.74
};

void addStyle(Paragraph& paragraph, const Value& style) {
  double lineHeight = lineHeightForStyle(style);
  double fontSize = style["fontSize"].numberOr(16);
  paragraph.lineHeight = std::max(paragraph.lineHeight, lineHeight);
  paragraph.baseline = std::max(paragraph.baseline, lineHeight / 2 + fontSize * 0.34);
  paragraph.cap = std::max(paragraph.cap, fontSize * 0.74);
}

// Splits the text at line feeds and totals each paragraph's width and line metrics from the style
// spans crossing it. The text is UTF-8 but span offsets are UTF-16, so offsets are converted while
// scanning.
std::vector<Paragraph> paragraphsOf(const Node& text) {
  std::string_view characters = text.text(Field::characters);
  std::vector<StyleSpan> spans = styleSpans(text);
  // Paragraph boundaries in UTF-16 offsets (a line feed is one unit).
  std::vector<std::pair<std::size_t, std::size_t>> ranges;
  std::size_t start = 0, offset = 0;
  for (std::size_t i = 0; i < characters.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(characters[i]);
    if ((c & 0xC0) == 0x80) continue;  // continuation byte
    // The line feed belongs to neither paragraph. Empty text still gives one range, and a trailing
    // line feed gives an empty last one.
    if (c == '\n') {
      ranges.emplace_back(start, offset);
      start = offset + 1;
    }
    // A lead byte of 0xF0 or more starts a character that takes two UTF-16 units. A letter, such a
    // character, a line feed and a letter give the ranges 0 to 3 and 4 to 5.
    offset += c >= 0xF0 ? 2 : 1;
  }
  ranges.emplace_back(start, offset);

  std::vector<Paragraph> paragraphs;
  paragraphs.reserve(ranges.size());
  std::size_t spanIndex = 0;
  for (auto [from, to] : ranges) {
    Paragraph paragraph;
    paragraph.length = static_cast<double>(to - from);
    while (spanIndex < spans.size() && spans[spanIndex].end <= from) ++spanIndex;
    bool styled = false;
    // Uses its own index, because a span can reach into the next paragraph and must be found again
    // there.
    for (std::size_t s = spanIndex; s < spans.size() && spans[s].start < to; ++s) {
      std::size_t a = std::max(spans[s].start, from), b = std::min(spans[s].end, to);
      if (b <= a) continue;
      const Value& style = spans[s].style;
      paragraph.width += static_cast<double>(b - a) *
                         (style["fontSize"].numberOr(16) * AVG_CHAR_RATIO + style["letterSpacing"].numberOr(0));
      addStyle(paragraph, style);
      styled = true;
    }
    // An empty paragraph meets no span, so the node's own style gives it a line height.
    if (!styled) addStyle(paragraph, text.get(Field::style));
    paragraphs.push_back(paragraph);
  }
  return paragraphs;
}

}  // namespace

// Without a width, the widest paragraph sets the width and each paragraph is one line. With one,
// lines come from the average character width: 100 characters spanning 800 in a width of 200 give
// 25 per line, so 4 lines.
LayoutSize estimateTextSize(const Node& text, std::optional<double> availableWidth) {
  std::vector<Paragraph> paragraphs = paragraphsOf(text);
  LayoutSize size;
  for (const Paragraph& paragraph : paragraphs) {
    if (availableWidth) {
      // An empty paragraph counts as one character and so takes one line. The lower limits here
      // avoid dividing by zero.
      double length = std::max(paragraph.length, 1.0);
      double perLine = std::max(1.0, std::floor(*availableWidth / std::max(paragraph.width / length, 0.001)));
      size.height += std::max(1.0, std::ceil(length / perLine)) * paragraph.lineHeight;
    } else {
      size.width = std::max(size.width, paragraph.width);
      size.height += paragraph.lineHeight;
    }
  }
  if (availableWidth) size.width = *availableWidth;
  // Removes the space above the first line's capitals and below the last baseline. One line of
  // size 16 and line height 20 has baseline 15.44 and cap 11.84, so 3.6 and 4.56 go and 11.84
  // remains.
  if (text.get(Field::style)["leadingTrim"].stringOr("") == "cap-height" && !paragraphs.empty()) {
    const Paragraph& first = paragraphs.front();
    const Paragraph& last = paragraphs.back();
    double top = first.baseline - first.cap;
    double bottom = last.lineHeight - last.baseline;
    size.height = std::max(1.0, size.height - top - bottom);
  }
  return size;
}

}  // namespace kovra
