// Inferring auto-layout settings from children that were placed by hand.

#include "kovra/document-model/layout-inference.hpp"

#include <algorithm>
#include <cmath>

#include "kovra/document-model/layout.hpp"

namespace kovra {
namespace {

// Slack for hand-placed boxes, in layout units; it serves the alignment tests, the choice of
// direction and the gap comparison.
constexpr double TOLERANCE = 0.5;

// Takes a copy because it sorts. An even count averages the middle two: 4 and 10 give 7, while 4,
// 10 and 90 give 10, so one odd gap does not dominate.
double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double start(const LayoutBox& box, LayoutAxis axis) { return axis == LayoutAxis::x ? box.x : box.y; }
double length(const LayoutBox& box, LayoutAxis axis) { return axis == LayoutAxis::x ? box.width : box.height; }
double end(const LayoutBox& box, LayoutAxis axis) { return start(box, axis) + length(box, axis); }

// Distances from the container's edges to the box around all children. The field order matters, as
// the values are filled in by position.
struct Paddings {
  double top, right, bottom, left;
};

// "start" when every box starts at the start padding, "end" when every box ends at the
// end padding, "center" when all centres agree.
std::string_view crossAlignment(const std::vector<LayoutBox>& boxes, LayoutAxis axis, LayoutBox container,
                                const Paddings& pad) {
  double startPad = axis == LayoutAxis::x ? pad.left : pad.top;
  double endEdge = length(container, axis) - (axis == LayoutAxis::x ? pad.right : pad.bottom);
  auto all = [&](auto test) { return std::all_of(boxes.begin(), boxes.end(), test); };
  // Start is tested first, so boxes that span the whole padded width count as "start" although
  // they would pass the other tests too. Boxes that agree on nothing also end up as "start".
  if (all([&](const LayoutBox& b) { return std::abs(start(b, axis) - startPad) <= TOLERANCE; })) return "start";
  if (all([&](const LayoutBox& b) { return std::abs(end(b, axis) - endEdge) <= TOLERANCE; })) return "end";
  // Centres are compared with the first box's centre, not the container's. The list must not be
  // empty.
  double centre = start(boxes.front(), axis) + length(boxes.front(), axis) / 2;
  if (all([&](const LayoutBox& b) { return std::abs(start(b, axis) + length(b, axis) / 2 - centre) <= TOLERANCE; })) {
    return "center";
  }
  return "start";
}

// Sum of the overlaps of consecutive boxes when sorted along the axis.
double overlapAlong(std::vector<LayoutBox> boxes, LayoutAxis axis) {
  std::sort(boxes.begin(), boxes.end(), [&](const LayoutBox& a, const LayoutBox& b) { return start(a, axis) < start(b, axis); });
  double total = 0;
  for (std::size_t i = 1; i < boxes.size(); ++i) {
    // Boxes from 0 to 10 and from 6 to 20 overlap by min(10, 20) - max(0, 6) = 4; separate boxes
    // count as 0.
    total += std::max(0.0, std::min(end(boxes[i - 1], axis), end(boxes[i], axis)) -
                               std::max(start(boxes[i - 1], axis), start(boxes[i], axis)));
  }
  return total;
}

}  // namespace

// Derives mode, padding, gap and alignment from box positions given relative to the container's
// top left corner. Settings of base that are not derived here are kept. No boxes changes only the
// mode, one box gives a vertical layout without gap, and two or more are tried as wrapped rows
// before a single direction is chosen.
Value inferAutoLayoutFromBoxes(const std::vector<LayoutBox>& boxes, LayoutBox container, const Value& base) {
  Record layout = base.isRecord() ? base.asRecord() : defaultAutoLayout().asRecord();
  if (boxes.empty()) {
    layout.set("mode", "vertical");
    return layout;
  }
  double minX = boxes[0].x, minY = boxes[0].y, maxX = end(boxes[0], LayoutAxis::x), maxY = end(boxes[0], LayoutAxis::y);
  for (const LayoutBox& b : boxes) {
    minX = std::min(minX, b.x), minY = std::min(minY, b.y);
    maxX = std::max(maxX, end(b, LayoutAxis::x)), maxY = std::max(maxY, end(b, LayoutAxis::y));
  }
  // Children that stick out of the container would give a negative padding, so each side stops at
  // 0.
  Paddings pad{roundLayoutValue(std::max(0.0, minY)), roundLayoutValue(std::max(0.0, container.width - maxX)),
               roundLayoutValue(std::max(0.0, container.height - maxY)), roundLayoutValue(std::max(0.0, minX))};
  layout.set("paddingTop", pad.top);
  layout.set("paddingRight", pad.right);
  layout.set("paddingBottom", pad.bottom);
  layout.set("paddingLeft", pad.left);
  if (boxes.size() == 1) {
    layout.set("mode", "vertical");
    layout.set("gap", 0);
    layout.set("alignItems", crossAlignment(boxes, LayoutAxis::x, container, pad));
    return layout;
  }

  // Ordered by top edge, then left, because the row grouping below compares each box only with the
  // one before it.
  std::vector<LayoutBox> sorted = boxes;
  std::sort(sorted.begin(), sorted.end(),
            [](const LayoutBox& a, const LayoutBox& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
  std::vector<std::vector<LayoutBox>> rows;
  for (const LayoutBox& b : sorted) {
    // A box joins the row if it starts above the bottom of the last box added. After a box from 0
    // to 40, one at y 30 shares its row and one at y 40 opens a new one.
    if (!rows.empty() && b.y < end(rows.back().back(), LayoutAxis::y)) {
      rows.back().push_back(b);
    } else {
      rows.push_back({b});
    }
  }
  // Wrapping needs several rows with at least one shared. A plain column or a single row falls
  // through to the choice of direction below.
  bool someRowShared = std::any_of(rows.begin(), rows.end(), [](const auto& row) { return row.size() > 1; });
  if (rows.size() > 1 && someRowShared) {
    std::vector<double> gaps, rowGaps;
    double previousBottom = 0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      std::vector<LayoutBox> row = rows[r];
      std::sort(row.begin(), row.end(), [](const LayoutBox& a, const LayoutBox& b) { return a.x < b.x; });
      for (std::size_t i = 1; i < row.size(); ++i) gaps.push_back(row[i].x - end(row[i - 1], LayoutAxis::x));
      double top = row[0].y, bottom = end(row[0], LayoutAxis::y);
      // Boxes in a row may differ in height, so row gaps run from the lowest bottom of one row to
      // the highest top of the next.
      for (const LayoutBox& b : row) top = std::min(top, b.y), bottom = std::max(bottom, end(b, LayoutAxis::y));
      if (r > 0) rowGaps.push_back(top - previousBottom);
      previousBottom = bottom;
    }
    layout.set("mode", "wrap");
    layout.set("gap", median(gaps));
    layout.set("gapCross", median(rowGaps));
    layout.set("alignItems", "start");
    layout.set("justifyContent", "start");
    return layout;
  }

  // The direction with less overlap wins, and a near tie goes to vertical. Boxes at x 0 to 50 and
  // 60 to 110, both at y 0 to 20, overlap by 0 along x and 20 along y, so they are horizontal.
  bool horizontal = overlapAlong(boxes, LayoutAxis::x) <= overlapAlong(boxes, LayoutAxis::y) - TOLERANCE;
  LayoutAxis axis = horizontal ? LayoutAxis::x : LayoutAxis::y;
  std::vector<LayoutBox> along = boxes;
  std::sort(along.begin(), along.end(), [&](const LayoutBox& a, const LayoutBox& b) { return start(a, axis) < start(b, axis); });
  std::vector<double> gaps;
  for (std::size_t i = 1; i < along.size(); ++i) gaps.push_back(start(along[i], axis) - end(along[i - 1], axis));
  // At least two boxes reach this point, so gaps is not empty and both iterators can be
  // dereferenced.
  auto [smallest, largest] = std::minmax_element(gaps.begin(), gaps.end());
  layout.set("mode", horizontal ? "horizontal" : "vertical");
  layout.set("gap", std::max(0.0, median(gaps)));
  // Uneven gaps become "space-between": gaps of 10 and 30 differ by more than the tolerance, and
  // the stored gap is their median, 20.
  layout.set("justifyContent", *largest - *smallest > TOLERANCE ? "space-between" : "start");
  layout.set("alignItems", crossAlignment(boxes, horizontal ? LayoutAxis::y : LayoutAxis::x, container, pad));
  return layout;
}

// Reads the frame's children and returns the inferred settings without writing them. The result is
// null when the frame is missing or fails hasAutoLayout.
Value inferAutoLayout(const KovraDocument& doc, std::string_view frameId) {
  const Node* frame = doc.get(frameId);
  if (!frame || !hasAutoLayout(*frame)) return Value::null();
  std::vector<LayoutBox> boxes;
  for (const Node* child : doc.children(frameId)) {
    // Absolutely placed children are not part of the flow and would distort the gaps and padding.
    if (child->get(Field::layoutChild)["absolute"].asBool()) continue;
    boxes.push_back({child->number(Field::x), child->number(Field::y), child->number(Field::width),
                     child->number(Field::height)});
  }
  // The paddings are measured from the frame's edge, so they already cover the strokes. With this
  // flag on, layoutInsets would add the stroke weight a second time.
  Value base = withMember(frame->get(Field::layout), "strokesTakeSpace", false);
  Value layout = inferAutoLayoutFromBoxes(
      boxes, {0, 0, frame->number(Field::width), frame->number(Field::height)}, base);
  std::string_view mode = layout["mode"].asString();
  // boxes is still in child order, so it shows whether that order runs against the layout.
  // Children at x 120, 60 and 0 set reverse; children that all share one position do not.
  if ((mode == "horizontal" || mode == "vertical") && boxes.size() >= 2) {
    LayoutAxis axis = mode == "horizontal" ? LayoutAxis::x : LayoutAxis::y;
    bool ascending = true, descending = true;
    for (std::size_t i = 1; i < boxes.size(); ++i) {
      if (start(boxes[i], axis) < start(boxes[i - 1], axis)) ascending = false;
      if (start(boxes[i], axis) > start(boxes[i - 1], axis)) descending = false;
    }
    if (descending && !ascending) layout = withMember(layout, "reverse", true);
  }
  return layout;
}

}  // namespace kovra
