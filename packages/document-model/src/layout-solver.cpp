// The auto-layout solver: measures and positions a subtree on scratch geometry and turns
// the differences into set operations.

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "kovra/document-model/layout.hpp"

namespace kovra {
namespace {

constexpr double INF = std::numeric_limits<double>::infinity();

enum class Mode : std::uint8_t { fixed, hug, fill };

Mode sizingMode(const Node& node, LayoutAxis axis) {
  std::string_view mode = effectiveSizingMode(node, axis);
  return mode == "hug" ? Mode::hug : mode == "fill" ? Mode::fill : Mode::fixed;
}

int axisIndex(LayoutAxis axis) { return axis == LayoutAxis::x ? 0 : 1; }
LayoutAxis other(LayoutAxis axis) { return axis == LayoutAxis::x ? LayoutAxis::y : LayoutAxis::x; }

bool isVisible(const Node& node) { return node.get(Field::visible).boolOr(true); }

double boundOf(const Value& layoutChild, const char* key, double fallback) {
  const Value& bound = layoutChild[key];
  return bound.isNumber() && std::isfinite(bound.asNumber()) ? bound.asNumber() : fallback;
}

struct Settings {
  std::string_view mode;
  double gap = 0, gapCross = 0;
  LayoutInsets insets;
  std::string_view alignItems, justify, alignContent;
  int columns = 2, gridRows = 0;
  bool reverse = false;
};

Settings settingsOf(const Node& node) {
  const Value& layout = node.get(Field::layout);
  Settings s;
  s.mode = layout["mode"].stringOr("none");
  s.gap = layout["gap"].numberOr(0);
  s.gapCross = layout["gapCross"].numberOr(0);
  s.insets = layoutInsets(node);
  s.alignItems = layout["alignItems"].stringOr("start");
  s.justify = layout["justifyContent"].stringOr("start");
  s.alignContent = layout["alignContent"].stringOr("start");
  s.columns = static_cast<int>(layout["columns"].numberOr(2));
  s.gridRows = static_cast<int>(layout["gridRows"].numberOr(0));
  s.reverse = layout["reverse"].asBool();
  return s;
}

// Offset and size of a child's flow box relative to its x, y.
struct FlowBox {
  double dx = 0, dy = 0, width = 0, height = 0;
  double offset(LayoutAxis axis) const { return axis == LayoutAxis::x ? dx : dy; }
  double length(LayoutAxis axis) const { return axis == LayoutAxis::x ? width : height; }
};

class Solver {
 public:
  Solver(const KovraDocument& doc, const SolveLayoutOptions& options) : doc_(doc), options_(options) {
    if (options.dirty) {
      for (const std::string& id : *options.dirty) {
        for (const Node* node = doc.get(id); node && dirtyPath_.insert(node).second; node = doc.parentOf(node->id)) {
        }
      }
    }
  }

  void position(const Node& node);
  std::vector<Operation> finish() const;

 private:
  struct Slot {
    const Node* node;
    double geometry[4];
    double stored[4];
    bool measured = false;
    LayoutSize intrinsic;
  };

  std::uint32_t slotOf(const Node& node);
  double current(std::uint32_t slot, LayoutAxis axis) const { return slots_[slot].geometry[2 + axisIndex(axis)]; }
  double size(const Node& node, LayoutAxis axis) { return current(slotOf(node), axis); }
  void writeSize(const Node& node, LayoutAxis axis, double value);
  void writePosition(const Node& node, LayoutAxis axis, double value);
  void forgetUp(const Node& node);

  LayoutSize measure(const Node& node);
  LayoutSize computeIntrinsic(const Node& node);
  LayoutSize measureText(const Node& node, std::optional<double> width) const {
    return options_.measureText ? options_.measureText(node, width) : estimateTextSize(node, width);
  }
  double intrinsicOf(const Node& node, LayoutAxis axis) {
    LayoutSize m = measure(node);
    return axis == LayoutAxis::x ? m.width : m.height;
  }
  double hugOrCurrent(const Node& node, LayoutAxis axis) {
    return sizingMode(node, axis) == Mode::hug ? intrinsicOf(node, axis) : size(node, axis);
  }
  FlowBox flowBox(const Node& node, double width, double height, std::string_view alignItems) const;

  void flowChildren(const Node& node, const Settings& s, std::vector<const Node*>& flow,
                    std::vector<const Node*>* absolute) const;
  void descend(const Node& node);

  struct Lines {
    std::vector<WrapLine> lines;
  };
  Lines formLines(const std::vector<const Node*>& items, LayoutAxis main, double available, double gap);
  void layoutLinear(const Node& node, const Settings& s, const std::vector<const Node*>& flow, double inner[4]);
  void layoutGrid(const Node& node, const Settings& s, const std::vector<const Node*>& flow, double inner[4]);
  void layoutWrap(const Node& node, const Settings& s, const std::vector<const Node*>& flow, double inner[4]);

  const KovraDocument& doc_;
  const SolveLayoutOptions& options_;
  std::vector<Slot> slots_;
  std::unordered_map<const Node*, std::uint32_t> index_;
  std::unordered_set<const Node*> dirtyPath_;
};

std::uint32_t Solver::slotOf(const Node& node) {
  auto [it, added] = index_.try_emplace(&node, static_cast<std::uint32_t>(slots_.size()));
  if (added) {
    Slot slot{&node, {}, {}, false, {}};
    const Field keys[4] = {Field::x, Field::y, Field::width, Field::height};
    for (int k = 0; k < 4; ++k) slot.geometry[k] = slot.stored[k] = node.number(keys[k]);
    slots_.push_back(slot);
  }
  return it->second;
}

// A size change of a node makes its own cached size and its parent's stale; further up,
// an entry can only depend on this change through a child entry that is cached too.
void Solver::forgetUp(const Node& node) {
  if (options_.cache) options_.cache->forget(doc_, node.id);
}

void Solver::writeSize(const Node& node, LayoutAxis axis, double value) {
  std::uint32_t slot = slotOf(node);
  value = roundLayoutValue(clampToBounds(node.get(Field::layoutChild), axis, value));
  double& target = slots_[slot].geometry[2 + axisIndex(axis)];
  if (target == value) return;
  target = value;
  slots_[slot].measured = false;
  forgetUp(node);
}

void Solver::writePosition(const Node& node, LayoutAxis axis, double value) {
  slots_[slotOf(node)].geometry[axisIndex(axis)] = roundLayoutValue(value);
}

FlowBox Solver::flowBox(const Node& node, double width, double height, std::string_view alignItems) const {
  double rotation = node.number(Field::rotation);
  if (rotation == 0 || sizingMode(node, LayoutAxis::x) == Mode::fill ||
      sizingMode(node, LayoutAxis::y) == Mode::fill) {
    return {0, 0, width, height};
  }
  std::string_view align = node.get(Field::layoutChild)["alignSelf"].stringOr(alignItems);
  if (align == "stretch") return {0, 0, width, height};
  double ox = node.get(Field::originX).numberOr(width / 2);
  double oy = node.get(Field::originY).numberOr(height / 2);
  double c = std::cos(rotation), s = std::sin(rotation);
  double fx = node.flag(Field::flipH) ? -1 : 1, fy = node.flag(Field::flipV) ? -1 : 1;
  double minX = INF, minY = INF, maxX = -INF, maxY = -INF;
  for (double px : {0.0, width}) {
    for (double py : {0.0, height}) {
      double qx = (px - ox) * fx, qy = (py - oy) * fy;
      double rx = ox + c * qx - s * qy, ry = oy + s * qx + c * qy;
      minX = std::min(minX, rx), maxX = std::max(maxX, rx);
      minY = std::min(minY, ry), maxY = std::max(maxY, ry);
    }
  }
  return {minX, minY, maxX - minX, maxY - minY};
}

void Solver::flowChildren(const Node& node, const Settings& s, std::vector<const Node*>& flow,
                          std::vector<const Node*>* absolute) const {
  for (const std::string& id : node.children) {
    const Node* child = doc_.get(id);
    if (!child || !isVisible(*child)) continue;
    if (child->get(Field::layoutChild)["absolute"].asBool()) {
      if (absolute) absolute->push_back(child);
    } else {
      flow.push_back(child);
    }
  }
  if (s.reverse) std::reverse(flow.begin(), flow.end());
}

LayoutSize Solver::measure(const Node& node) {
  std::uint32_t slot = slotOf(node);
  if (slots_[slot].measured) return slots_[slot].intrinsic;
  LayoutSize size;
  const LayoutSize* cached = nullptr;
  const Slot& s = slots_[slot];
  if (options_.cache && s.geometry[2] == s.stored[2] && s.geometry[3] == s.stored[3]) {
    cached = options_.cache->find(node.id);
  }
  if (cached) {
    size = *cached;
  } else {
    size = computeIntrinsic(node);
    const Value& layoutChild = node.get(Field::layoutChild);
    size.width = clampToBounds(layoutChild, LayoutAxis::x, size.width);
    size.height = clampToBounds(layoutChild, LayoutAxis::y, size.height);
    if (options_.cache) options_.cache->store(node.id, size);
  }
  slots_[slot].measured = true;
  slots_[slot].intrinsic = size;
  return size;
}

LayoutSize Solver::computeIntrinsic(const Node& node) {
  std::uint32_t slot = slotOf(node);
  LayoutSize currentSize{current(slot, LayoutAxis::x), current(slot, LayoutAxis::y)};
  if (node.type == NodeType::text) {
    std::string_view resize = node.text(Field::autoResize);
    const Value& frozen = node.get(Field::frozen);
    if (frozen.isRecord()) {
      if (resize == "width") return {frozen["width"].numberOr(currentSize.width), frozen["height"].numberOr(currentSize.height)};
      if (resize == "height") return {currentSize.width, frozen["height"].numberOr(currentSize.height)};
      return currentSize;
    }
    if (resize == "width") return measureText(node, std::nullopt);
    if (resize == "height") return {currentSize.width, measureText(node, currentSize.width).height};
    return currentSize;
  }
  if (!isAutoLayoutContainer(node)) return currentSize;
  Settings s = settingsOf(node);
  std::vector<const Node*> flow;
  flowChildren(node, s, flow, nullptr);
  if (flow.empty()) return currentSize;
  double padX = s.insets.left + s.insets.right, padY = s.insets.top + s.insets.bottom;
  auto n = static_cast<double>(flow.size());

  if (s.mode == "horizontal" || s.mode == "vertical") {
    LayoutAxis main = s.mode == "horizontal" ? LayoutAxis::x : LayoutAxis::y;
    double mainSum = 0, crossMax = 0;
    for (const Node* child : flow) {
      FlowBox box = flowBox(*child, hugOrCurrent(*child, LayoutAxis::x), hugOrCurrent(*child, LayoutAxis::y),
                            s.alignItems);
      mainSum += box.length(main);
      crossMax = std::max(crossMax, box.length(other(main)));
    }
    double mainLength = mainSum + (n - 1) * s.gap;
    return main == LayoutAxis::x ? LayoutSize{mainLength + padX, crossMax + padY}
                                 : LayoutSize{crossMax + padX, mainLength + padY};
  }
  if (s.mode == "grid") {
    int c = std::max(1, s.columns);
    double columnWidth = 0, rowHeight = 0;
    for (const Node* child : flow) {
      columnWidth = std::max(columnWidth, sizingMode(*child, LayoutAxis::x) == Mode::fixed
                                              ? size(*child, LayoutAxis::x)
                                              : intrinsicOf(*child, LayoutAxis::x));
      rowHeight = std::max(rowHeight, sizingMode(*child, LayoutAxis::y) == Mode::fixed
                                          ? size(*child, LayoutAxis::y)
                                          : intrinsicOf(*child, LayoutAxis::y));
    }
    double rows = std::max({1.0, s.gridRows > 0 ? static_cast<double>(s.gridRows) : 0.0, std::ceil(n / c)});
    return {c * columnWidth + (c - 1) * s.gap + padX, rows * rowHeight + (rows - 1) * s.gapCross + padY};
  }
  if (s.mode == "wrap") {
    Lines lines = formLines(flow, LayoutAxis::x, currentSize.width - padX, s.gap);
    double cross = 0;
    for (const WrapLine& line : lines.lines) cross += line.cross;
    cross += (static_cast<double>(lines.lines.size()) - 1) * s.gapCross;
    return {currentSize.width, cross + padY};
  }
  if (s.mode == "wrap-vertical") {
    double available = sizingMode(node, LayoutAxis::y) == Mode::hug ? INF : currentSize.height - padY;
    Lines lines = formLines(flow, LayoutAxis::y, available, s.gap);
    double cross = 0, longest = 0;
    for (const WrapLine& line : lines.lines) {
      cross += line.cross;
      longest = std::max(longest, line.length);
    }
    cross += (static_cast<double>(lines.lines.size()) - 1) * s.gapCross;
    return {cross + padX, longest + padY};
  }
  return currentSize;
}

Solver::Lines Solver::formLines(const std::vector<const Node*>& items, LayoutAxis main, double available,
                                double gap) {
  LayoutAxis cross = other(main);
  bool finite = std::isfinite(available);
  const char* minMainKey = main == LayoutAxis::x ? "minWidth" : "minHeight";
  const char* minCrossKey = main == LayoutAxis::x ? "minHeight" : "minWidth";
  std::vector<WrapItem> sizes;
  sizes.reserve(items.size());
  for (const Node* item : items) {
    double length = finite && sizingMode(*item, main) == Mode::fill
                        ? std::max(0.0, boundOf(item->get(Field::layoutChild), minMainKey, 0))
                        : hugOrCurrent(*item, main);
    sizes.push_back({length, hugOrCurrent(*item, cross)});
  }
  Lines result{wrapColumns(sizes, available, gap)};
  for (WrapLine& line : result.lines) {
    std::vector<std::size_t> fills;
    double fixedLength = 0;
    bool hasCrossFixed = false;
    for (std::size_t index : line.items) {
      if (finite && sizingMode(*items[index], main) == Mode::fill) {
        fills.push_back(index);
      } else {
        fixedLength += sizes[index].main;
      }
      if (sizingMode(*items[index], cross) != Mode::fill) hasCrossFixed = true;
    }
    if (!fills.empty()) {
      double gaps = (static_cast<double>(line.items.size()) - 1) * gap;
      std::vector<FillItem> weights;
      for (std::size_t index : fills) {
        const Value& child = items[index]->get(Field::layoutChild);
        weights.push_back({child["grow"].numberOr(0),
                           boundOf(child, main == LayoutAxis::x ? "minWidth" : "minHeight", -INF),
                           boundOf(child, main == LayoutAxis::x ? "maxWidth" : "maxHeight", INF)});
      }
      std::vector<double> shares = fillShares(weights, std::max(0.0, available - fixedLength - gaps));
      for (std::size_t k = 0; k < fills.size(); ++k) {
        const Node& item = *items[fills[k]];
        writeSize(item, main, shares[k]);
        sizes[fills[k]] = {size(item, main), hugOrCurrent(item, cross)};
      }
    }
    line.length = 0;
    line.cross = 0;
    for (std::size_t k = 0; k < line.items.size(); ++k) {
      std::size_t index = line.items[k];
      line.length += sizes[index].main + (k > 0 ? gap : 0);
      double itemCross = sizes[index].cross;
      if (hasCrossFixed && sizingMode(*items[index], cross) == Mode::fill) {
        itemCross = std::max(0.0, boundOf(items[index]->get(Field::layoutChild), minCrossKey, 0));
      }
      line.cross = std::max(line.cross, itemCross);
    }
  }
  return result;
}

void Solver::descend(const Node& node) {
  if (options_.dirty && !dirtyPath_.count(&node)) {
    const Slot& s = slots_[slotOf(node)];
    if (std::abs(s.geometry[2] - s.stored[2]) <= LAYOUT_WRITE_TOLERANCE &&
        std::abs(s.geometry[3] - s.stored[3]) <= LAYOUT_WRITE_TOLERANCE) {
      return;  // unchanged input: the previous solve's layout of this subtree stands
    }
  }
  position(node);
}

void Solver::position(const Node& node) {
  if (!isAutoLayoutContainer(node)) {
    for (const std::string& id : node.children) {
      const Node* child = doc_.get(id);
      if (child && isVisible(*child)) descend(*child);
    }
    return;
  }
  Settings s = settingsOf(node);
  std::vector<const Node*> flow, absolute;
  flowChildren(node, s, flow, &absolute);
  for (const Node* child : absolute) descend(*child);
  LayoutSize intrinsic = measure(node);
  if (sizingMode(node, LayoutAxis::x) == Mode::hug) writeSize(node, LayoutAxis::x, intrinsic.width);
  if (sizingMode(node, LayoutAxis::y) == Mode::hug) writeSize(node, LayoutAxis::y, intrinsic.height);
  if (flow.empty()) return;
  double inner[4] = {s.insets.left, s.insets.top,
                     std::max(0.0, size(node, LayoutAxis::x) - s.insets.left - s.insets.right),
                     std::max(0.0, size(node, LayoutAxis::y) - s.insets.top - s.insets.bottom)};
  if (s.mode == "horizontal" || s.mode == "vertical") {
    layoutLinear(node, s, flow, inner);
  } else if (s.mode == "grid") {
    layoutGrid(node, s, flow, inner);
  } else if (s.mode == "wrap" || s.mode == "wrap-vertical") {
    layoutWrap(node, s, flow, inner);
  }
}

void Solver::layoutLinear(const Node&, const Settings& s, const std::vector<const Node*>& flow, double inner[4]) {
  LayoutAxis main = s.mode == "horizontal" ? LayoutAxis::x : LayoutAxis::y;
  LayoutAxis cross = other(main);
  int m = axisIndex(main), c = axisIndex(cross);
  double innerMain = inner[2 + m], innerCross = inner[2 + c];
  std::size_t n = flow.size();

  for (const Node* child : flow) {
    std::string_view align = child->get(Field::layoutChild)["alignSelf"].stringOr(s.alignItems);
    bool stretch = sizingMode(*child, cross) == Mode::fill || align == "stretch";
    writeSize(*child, cross, stretch ? innerCross : hugOrCurrent(*child, cross));
  }

  std::vector<double> visual(n, 0.0);
  std::vector<std::size_t> fills;
  double used = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const Node& child = *flow[i];
    if (sizingMode(child, main) == Mode::fill) {
      fills.push_back(i);
      continue;
    }
    writeSize(child, main, hugOrCurrent(child, main));
    visual[i] = flowBox(child, size(child, LayoutAxis::x), size(child, LayoutAxis::y), s.alignItems).length(main);
    used += visual[i];
  }
  double gaps = (static_cast<double>(n) - 1) * s.gap;
  if (!fills.empty()) {
    std::vector<FillItem> weights;
    for (std::size_t i : fills) {
      const Value& child = flow[i]->get(Field::layoutChild);
      weights.push_back({child["grow"].numberOr(0), boundOf(child, m == 0 ? "minWidth" : "minHeight", -INF),
                         boundOf(child, m == 0 ? "maxWidth" : "maxHeight", INF)});
    }
    std::vector<double> shares = fillShares(weights, std::max(0.0, innerMain - used - gaps));
    for (std::size_t k = 0; k < fills.size(); ++k) {
      writeSize(*flow[fills[k]], main, shares[k]);
      visual[fills[k]] = size(*flow[fills[k]], main);
    }
  }
  double total = gaps;
  for (double v : visual) total += v;
  double leftover = innerMain - total;
  double cursor = inner[m], spacing = s.gap;
  if (s.justify == "center") {
    cursor += leftover / 2;
  } else if (s.justify == "end") {
    cursor += leftover;
  } else if (s.justify == "space-between" && n >= 2) {
    spacing = s.gap + std::max(0.0, leftover) / static_cast<double>(n - 1);
  }
  for (std::size_t i = 0; i < n; ++i) {
    const Node& child = *flow[i];
    FlowBox box = flowBox(child, size(child, LayoutAxis::x), size(child, LayoutAxis::y), s.alignItems);
    std::string_view align = child.get(Field::layoutChild)["alignSelf"].stringOr(s.alignItems);
    double crossPosition = inner[c];
    if (align == "center") crossPosition += (innerCross - box.length(cross)) / 2;
    if (align == "end") crossPosition += innerCross - box.length(cross);
    writePosition(child, main, cursor - box.offset(main));
    writePosition(child, cross, crossPosition - box.offset(cross));
    cursor += visual[i] + spacing;
    descend(child);
  }
}

void Solver::layoutGrid(const Node& node, const Settings& s, const std::vector<const Node*>& flow, double inner[4]) {
  std::size_t c = static_cast<std::size_t>(std::max(1, s.columns));
  std::size_t n = flow.size();
  double cellWidth = std::max(0.0, (inner[2] - static_cast<double>(c - 1) * s.gap) / static_cast<double>(c));
  std::size_t rows = std::max<std::size_t>({1, s.gridRows > 0 ? static_cast<std::size_t>(s.gridRows) : 0,
                                            (n + c - 1) / c});
  for (const Node* child : flow) {
    Mode widthMode = sizingMode(*child, LayoutAxis::x);
    if (widthMode == Mode::fill) writeSize(*child, LayoutAxis::x, cellWidth);
    if (widthMode == Mode::hug) writeSize(*child, LayoutAxis::x, intrinsicOf(*child, LayoutAxis::x));
    if (sizingMode(*child, LayoutAxis::y) == Mode::hug) {
      writeSize(*child, LayoutAxis::y, intrinsicOf(*child, LayoutAxis::y));
    }
  }
  std::vector<double> rowHeights(rows, 0.0);
  if (s.gridRows > 0 && sizingMode(node, LayoutAxis::y) != Mode::hug) {
    double each = std::max(0.0, (inner[3] - static_cast<double>(rows - 1) * s.gapCross) / static_cast<double>(rows));
    std::fill(rowHeights.begin(), rowHeights.end(), each);
  } else {
    for (std::size_t i = 0; i < n; ++i) {
      if (sizingMode(*flow[i], LayoutAxis::y) == Mode::fill) continue;
      rowHeights[i / c] = std::max(rowHeights[i / c], size(*flow[i], LayoutAxis::y));
    }
  }
  std::vector<double> rowTops(rows, inner[1]);
  for (std::size_t r = 1; r < rows; ++r) rowTops[r] = rowTops[r - 1] + rowHeights[r - 1] + s.gapCross;
  for (std::size_t i = 0; i < n; ++i) {
    const Node& child = *flow[i];
    std::size_t row = i / c, column = i % c;
    if (sizingMode(child, LayoutAxis::y) == Mode::fill) writeSize(child, LayoutAxis::y, rowHeights[row]);
    writePosition(child, LayoutAxis::x, inner[0] + static_cast<double>(column) * (cellWidth + s.gap));
    writePosition(child, LayoutAxis::y, rowTops[row]);
    descend(child);
  }
}

void Solver::layoutWrap(const Node& node, const Settings& s, const std::vector<const Node*>& flow, double inner[4]) {
  LayoutAxis main = s.mode == "wrap" ? LayoutAxis::x : LayoutAxis::y;
  LayoutAxis cross = other(main);
  int m = axisIndex(main), c = axisIndex(cross);
  double innerMain = inner[2 + m], innerCross = inner[2 + c];
  double available = main == LayoutAxis::y && sizingMode(node, LayoutAxis::y) == Mode::hug ? INF : innerMain;
  Lines lines = formLines(flow, main, available, s.gap);
  std::size_t lineCount = lines.lines.size();
  double lineGap = s.gapCross;
  if (s.alignContent == "space-between" && sizingMode(node, cross) != Mode::hug && lineCount >= 2) {
    double crossSum = 0;
    for (const WrapLine& line : lines.lines) crossSum += line.cross;
    lineGap = std::max(s.gapCross, (innerCross - crossSum) / static_cast<double>(lineCount - 1));
  }
  double crossCursor = inner[c];
  for (const WrapLine& line : lines.lines) {
    double free = std::max(0.0, innerMain - line.length);
    double cursor = inner[m], spacing = s.gap;
    if (s.justify == "center") cursor += free / 2;
    if (s.justify == "end") cursor += free;
    if (s.justify == "space-between" && line.items.size() >= 2) {
      spacing = s.gap + free / static_cast<double>(line.items.size() - 1);
    }
    for (std::size_t index : line.items) {
      const Node& child = *flow[index];
      std::string_view align = child.get(Field::layoutChild)["alignSelf"].stringOr(s.alignItems);
      bool stretch = sizingMode(child, cross) == Mode::fill || align == "stretch";
      double itemCross = stretch ? line.cross : hugOrCurrent(child, cross);
      double mainLength = sizingMode(child, main) == Mode::hug ? intrinsicOf(child, main) : size(child, main);
      writeSize(child, main, mainLength);
      writeSize(child, cross, itemCross);
      double slack = line.cross - size(child, cross);
      double offset = align == "center" ? slack / 2 : align == "end" ? slack : 0;
      writePosition(child, main, cursor);
      writePosition(child, cross, crossCursor + offset);
      cursor += size(child, main) + spacing;
      descend(child);
    }
    crossCursor += line.cross + lineGap;
  }
}

std::vector<Operation> Solver::finish() const {
  static const char* const KEYS[4] = {"x", "y", "width", "height"};
  std::vector<Operation> ops;
  for (const Slot& slot : slots_) {
    for (int k = 0; k < 4; ++k) {
      if (std::abs(slot.geometry[k] - slot.stored[k]) > LAYOUT_WRITE_TOLERANCE) {
        ops.push_back(Operation::set(slot.node->id, KEYS[k], Value(slot.geometry[k])));
      }
    }
  }
  return ops;
}

}  // namespace

std::vector<Operation> solveLayouts(const KovraDocument& doc, const std::vector<std::string>& rootIds,
                                    const SolveLayoutOptions& options) {
  Solver solver(doc, options);
  for (const std::string& id : rootIds) {
    if (const Node* root = doc.get(id)) solver.position(*root);
  }
  return solver.finish();
}

std::vector<Operation> solveLayout(const KovraDocument& doc, std::string_view rootId,
                                   const SolveLayoutOptions& options) {
  return solveLayouts(doc, {std::string(rootId)}, options);
}

}  // namespace kovra
