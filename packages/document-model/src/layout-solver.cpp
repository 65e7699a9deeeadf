// The auto-layout solver: measures and positions a subtree on scratch geometry and turns
// the differences into set operations.
//
// Every node the solve reaches gets one slot holding its scratch geometry, its measured
// size and its layout settings read once (modes, bounds, alignment, and for containers the
// settings and the resolved child lists). Reading the fields and resolving child ids on
// every visit was three quarters of a solve's time.

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "kovra/document-model/layout.hpp"

namespace kovra {
namespace {

// Computes sizes and positions for auto-layout containers and reports those that differ from the
// store as set operations. A container first measures itself from its children and writes its
// hugging sizes, then its flow gives each child a size and position and descends into it, so sizes
// rise through measuring and fall through layout. The passes share slots, settings and child
// ranges held in growing vectors and addressed by index, because a reference into them may dangle
// after another node is added. A child's size must be written before the solver descends into it.
constexpr double INF = std::numeric_limits<double>::infinity();
constexpr std::uint32_t NONE = 0xFFFFFFFF;

// Fixed keeps the node's own size, hug takes the measured size of its content, and fill takes what
// the container has to give.
enum class Mode : std::uint8_t { fixed, hug, fill };
enum class Align : std::uint8_t { start, center, end, stretch, inherit };
enum class Flow : std::uint8_t { none, horizontal, vertical, grid, wrap, wrapVertical };

Mode modeOf(std::string_view mode) { return mode == "hug" ? Mode::hug : mode == "fill" ? Mode::fill : Mode::fixed; }

// Values other than the listed ones behave like "start".
Align alignOf(const Value& value, Align fallback) {
  // A missing value falls back while an unknown string becomes start, so a child without alignSelf
  // inherits but one with an unlisted word does not.
  if (!value.isString()) return fallback;
  std::string_view align = value.asString();
  return align == "center" ? Align::center : align == "end" ? Align::end : align == "stretch" ? Align::stretch : Align::start;
}

Flow flowOf(std::string_view mode) {
  if (mode == "horizontal") return Flow::horizontal;
  if (mode == "vertical") return Flow::vertical;
  if (mode == "grid") return Flow::grid;
  if (mode == "wrap") return Flow::wrap;
  if (mode == "wrap-vertical") return Flow::wrapVertical;
  return Flow::none;
}

// The same index serves mode, min, max and geometry, where positions sit at 0 and 1 and sizes at 2
// and 3.
int axisIndex(LayoutAxis axis) { return axis == LayoutAxis::x ? 0 : 1; }
LayoutAxis other(LayoutAxis axis) { return axis == LayoutAxis::x ? LayoutAxis::y : LayoutAxis::x; }

// Callers pass an infinity as the fallback, so a bound that is missing, infinite or not a number
// places no limit.
double finiteOr(const Value& bound, double fallback) {
  return bound.isNumber() && std::isfinite(bound.asNumber()) ? bound.asNumber() : fallback;
}

struct Settings {
  Flow flow = Flow::none;
  double gap = 0, gapCross = 0;
  LayoutInsets insets;
  Align alignItems = Align::start;
  enum class Justify : std::uint8_t { start, center, end, spaceBetween } justify = Justify::start;
  bool spaceBetweenLines = false;
  int columns = 2, gridRows = 0;
  bool reverse = false;
};

Settings settingsOf(const Node& node) {
  Settings s;
  bool strokesTakeSpace = false;
  // One pass over the record rather than a lookup per key.
  for (const Record::Entry& entry : node.get(Field::layout).asRecord()) {
    std::string_view key = entry.name();
    const Value& value = entry.value;
    if (key == "mode") s.flow = flowOf(value.stringOr("none"));
    else if (key == "gap") s.gap = value.numberOr(0);
    else if (key == "gapCross") s.gapCross = value.numberOr(0);
    else if (key == "paddingTop") s.insets.top = value.numberOr(0);
    else if (key == "paddingRight") s.insets.right = value.numberOr(0);
    else if (key == "paddingBottom") s.insets.bottom = value.numberOr(0);
    else if (key == "paddingLeft") s.insets.left = value.numberOr(0);
    else if (key == "alignItems") s.alignItems = alignOf(value, Align::start);
    else if (key == "justifyContent") {
      std::string_view justify = value.stringOr("start");
      s.justify = justify == "center"          ? Settings::Justify::center
                  : justify == "end"           ? Settings::Justify::end
                  : justify == "space-between" ? Settings::Justify::spaceBetween
                                               : Settings::Justify::start;
    } else if (key == "alignContent") s.spaceBetweenLines = value.stringOr("start") == "space-between";
    else if (key == "columns") s.columns = static_cast<int>(value.numberOr(2));
    else if (key == "gridRows") s.gridRows = static_cast<int>(value.numberOr(0));
    else if (key == "reverse") s.reverse = value.asBool();
    else if (key == "strokesTakeSpace") strokesTakeSpace = value.asBool();
  }
  // Applied after the loop because the key may come before or after the paddings in the record;
  // layoutInsets then replaces all four values read above.
  if (strokesTakeSpace) s.insets = layoutInsets(node);
  return s;
}

// Offset and size of a child's flow box relative to its x, y.
struct FlowBox {
  double dx = 0, dy = 0, width = 0, height = 0;
  double offset(LayoutAxis axis) const { return axis == LayoutAxis::x ? dx : dy; }
  double length(LayoutAxis axis) const { return axis == LayoutAxis::x ? width : height; }
};

// The state of one node during a solve. Geometry is rewritten as layout proceeds while stored
// keeps the starting values, so their difference decides both what finish reports and whether a
// cached measurement still applies.
struct Slot {
  const Node* node = nullptr;
  double geometry[4] = {};  // x, y, width, height: scratch
  double stored[4] = {};    // as in the store
  LayoutSize intrinsic;
  bool measured = false;
  bool childrenResolved = false;
  bool autoLayout = false;
  bool absolute = false;
  Mode mode[2] = {Mode::fixed, Mode::fixed};
  Align alignSelf = Align::inherit;
  double grow = 0;
  double rotation = 0;
  double min[2] = {-INF, -INF};
  double max[2] = {INF, INF};
  std::uint32_t settings = NONE;    // index into the solver's settings
  std::uint32_t firstChild = 0;     // range in the solver's child pool: flow children
  std::uint32_t flowCount = 0;      // (in flow order), then absolute ones
  std::uint32_t absoluteCount = 0;  // (non-auto-layout nodes: every visible child)

  double size(LayoutAxis axis) const { return geometry[2 + axisIndex(axis)]; }
  double bound(LayoutAxis axis, double value) const {
    int a = axisIndex(axis);
    // The maximum is applied first, so a conflicting minimum wins: 150 with maximum 100 and
    // minimum 200 becomes 100 and then 200.
    return std::max(std::min(value, max[a]), min[a]);
  }
  Align alignIn(Align alignItems) const { return alignSelf == Align::inherit ? alignItems : alignSelf; }
};

class Solver {
 public:
  Solver(const KovraDocument& doc, const SolveLayoutOptions& options) : doc_(doc), options_(options) {
    // An incremental solve reaches a few dozen nodes: start there rather than grow to it.
    slots_.reserve(64);
    children_.reserve(64);
    if (options.dirty) {
      for (const std::string& id : *options.dirty) {
        // Marks each dirty node and its ancestors. A failed insert means the node was marked
        // earlier, together with everything above it, so the climb can stop.
        for (const Node* node = doc.get(id); node && dirtyPath_.insert(node).second; node = doc.parentOf(node->id)) {
        }
      }
    }
  }

  void position(std::uint32_t slot);
  std::uint32_t addSlot(const Node& node);
  std::vector<Operation> finish() const;

 private:
  Slot& at(std::uint32_t slot) { return slots_[slot]; }
  // Read on first use: most containers a solve reaches are only measured from the cache.
  const Settings& settings(std::uint32_t slot) {
    // An index is stored because settings_ may move when it grows. The returned reference has the
    // same limit, so callers that go on to measure or lay out children take a copy.
    if (slots_[slot].settings == NONE) {
      slots_[slot].settings = static_cast<std::uint32_t>(settings_.size());
      settings_.push_back(settingsOf(*slots_[slot].node));
    }
    return settings_[slots_[slot].settings];
  }
  void resolveChildren(std::uint32_t slot);
  // A copy: the child pool grows while the children are laid out.
  std::vector<std::uint32_t> flowItems(std::uint32_t slot) const {
    const std::uint32_t* first = children_.data() + slots_[slot].firstChild;
    return {first, first + slots_[slot].flowCount};
  }

  void writeSize(std::uint32_t slot, LayoutAxis axis, double value);
  // Unlike a size, a position has no effect on a measurement, so neither the measured flag nor the
  // cache is touched.
  void writePosition(std::uint32_t slot, LayoutAxis axis, double value) {
    slots_[slot].geometry[axisIndex(axis)] = roundLayoutValue(value);
  }

  LayoutSize measure(std::uint32_t slot);
  LayoutSize computeIntrinsic(std::uint32_t slot);
  LayoutSize measureText(const Node& node, std::optional<double> width) const {
    return options_.measureText ? options_.measureText(node, width) : estimateTextSize(node, width);
  }
  double intrinsicOf(std::uint32_t slot, LayoutAxis axis) {
    LayoutSize m = measure(slot);
    return axis == LayoutAxis::x ? m.width : m.height;
  }
  double hugOrCurrent(std::uint32_t slot, LayoutAxis axis) {
    return slots_[slot].mode[axisIndex(axis)] == Mode::hug ? intrinsicOf(slot, axis) : slots_[slot].size(axis);
  }
  FlowBox flowBox(std::uint32_t slot, double width, double height, Align alignItems) const;
  FlowBox currentFlowBox(std::uint32_t slot, Align alignItems) const {
    return flowBox(slot, slots_[slot].geometry[2], slots_[slot].geometry[3], alignItems);
  }
  void descend(std::uint32_t slot);

  std::vector<WrapLine> formLines(std::uint32_t container, LayoutAxis main, double available, double gap);
  void layoutLinear(std::uint32_t container, double inner[4]);
  void layoutGrid(std::uint32_t container, double inner[4]);
  void layoutWrap(std::uint32_t container, double inner[4]);
  std::vector<double> shareFill(const std::vector<std::uint32_t>& fills, LayoutAxis axis, double space) const;

  // Both are held by reference and must outlive the solver, as must the nodes the slots point to.
  const KovraDocument& doc_;
  const SolveLayoutOptions& options_;
  std::vector<Slot> slots_;
  std::vector<Settings> settings_;
  std::vector<std::uint32_t> children_;
  std::unordered_set<const Node*> dirtyPath_;
  // Most nodes share their type's default layoutChild record: read each record once.
  Value lastLayoutChild_;
  Slot lastChildSettings_;
};

// One pass over the record: looking each key up scanned it nine times.
void readLayoutChild(const Value& child, Slot& slot) {
  for (const Record::Entry& entry : child.asRecord()) {
    std::string_view key = entry.name();
    const Value& value = entry.value;
    // The length picks the few names worth comparing. A new key must go under the case of its own
    // length or it is ignored.
    switch (key.size()) {
      case 4:
        if (key == "grow") slot.grow = value.numberOr(0);
        break;
      case 8:
        if (key == "absolute") slot.absolute = value.asBool();
        if (key == "minWidth") slot.min[0] = finiteOr(value, -INF);
        if (key == "maxWidth") slot.max[0] = finiteOr(value, INF);
        break;
      case 9:
        if (key == "widthMode") slot.mode[0] = modeOf(value.stringOr("fixed"));
        if (key == "alignSelf") slot.alignSelf = alignOf(value, Align::inherit);
        if (key == "minHeight") slot.min[1] = finiteOr(value, -INF);
        if (key == "maxHeight") slot.max[1] = finiteOr(value, INF);
        break;
      case 10:
        if (key == "heightMode") slot.mode[1] = modeOf(value.stringOr("fixed"));
        break;
      default:
        break;
    }
  }
}

// Each node gets one slot: the solver reaches a node only through its parent, and the
// roots of one solve never contain one another.
std::uint32_t Solver::addSlot(const Node& node) {
  Slot slot;
  const Value& child = node.get(Field::layoutChild);
  // Shared storage means the same record, so the values read last time are copied whole. The
  // undefined test covers the first node, before anything has been read.
  if (child.sharesStorageWith(lastLayoutChild_) && !lastLayoutChild_.isUndefined()) {
    slot = lastChildSettings_;
  } else {
    readLayoutChild(child, slot);
    lastLayoutChild_ = child;
    // Saved before the text modes, node and geometry are filled in, so the next node sharing this
    // record receives settings from the record alone.
    lastChildSettings_ = slot;
  }
  if (node.type == NodeType::text) {
    slot.mode[0] = modeOf(effectiveSizingMode(node, LayoutAxis::x));
    slot.mode[1] = modeOf(effectiveSizingMode(node, LayoutAxis::y));
  }
  slot.node = &node;
  const Field keys[4] = {Field::x, Field::y, Field::width, Field::height};
  for (int k = 0; k < 4; ++k) slot.geometry[k] = slot.stored[k] = node.number(keys[k]);
  slot.rotation = node.number(Field::rotation);
  slot.autoLayout = isAutoLayoutContainer(node);
  slots_.push_back(slot);
  return static_cast<std::uint32_t>(slots_.size() - 1);
}

void Solver::resolveChildren(std::uint32_t slot) {
  if (slots_[slot].childrenResolved) return;
  const Node& node = *slots_[slot].node;
  std::vector<std::uint32_t> flowSlots, absoluteSlots;
  flowSlots.reserve(node.children.size());
  for (const std::string& id : node.children) {
    const Node* child = doc_.get(id);
    // Missing and hidden children get no slot, so they take neither space nor a gap; an unset
    // visible counts as shown.
    if (!child || !child->get(Field::visible).boolOr(true)) continue;
    // This may move slots_, which is why the parent is looked up by index afterwards and the
    // reference below is taken after the loop.
    std::uint32_t c = addSlot(*child);
    (slots_[slot].autoLayout && slots_[c].absolute ? absoluteSlots : flowSlots).push_back(c);
  }
  if (slots_[slot].autoLayout && settings(slot).reverse) std::reverse(flowSlots.begin(), flowSlots.end());
  Slot& s = slots_[slot];
  s.childrenResolved = true;
  // Both lists are appended in one go, with no other slot resolved in between, so they form one
  // unbroken range: flow children first, absolute ones after.
  s.firstChild = static_cast<std::uint32_t>(children_.size());
  s.flowCount = static_cast<std::uint32_t>(flowSlots.size());
  s.absoluteCount = static_cast<std::uint32_t>(absoluteSlots.size());
  children_.insert(children_.end(), flowSlots.begin(), flowSlots.end());
  children_.insert(children_.end(), absoluteSlots.begin(), absoluteSlots.end());
}

void Solver::writeSize(std::uint32_t slot, LayoutAxis axis, double value) {
  Slot& s = slots_[slot];
  // Bounds and rounding come before the comparison, so asking for more than the maximum a node
  // already has is no change and keeps its measurement.
  value = roundLayoutValue(s.bound(axis, value));
  double& target = s.geometry[2 + axisIndex(axis)];
  if (target == value) return;
  target = value;
  // A measurement can depend on the size, as with text height at a given width, so the old one is
  // dropped here and in the cache.
  s.measured = false;
  if (options_.cache) options_.cache->forget(doc_, s.node->id);
}

FlowBox Solver::flowBox(std::uint32_t slot, double width, double height, Align alignItems) const {
  const Slot& s = slots_[slot];
  double rotation = s.rotation;
  // Turning is ignored for a child that fills or stretches; it counts with its plain width and
  // height.
  if (rotation == 0 || s.mode[0] == Mode::fill || s.mode[1] == Mode::fill || s.alignIn(alignItems) == Align::stretch) {
    return {0, 0, width, height};
  }
  const Node& node = *s.node;
  double ox = node.get(Field::originX).numberOr(width / 2);
  double oy = node.get(Field::originY).numberOr(height / 2);
  double c = std::cos(rotation), sn = std::sin(rotation);
  double fx = node.flag(Field::flipH) ? -1 : 1, fy = node.flag(Field::flipV) ? -1 : 1;
  double minX = INF, minY = INF, maxX = -INF, maxY = -INF;
  // Flips and turns the four corners about the origin and takes their extent. A 100 by 40 node
  // given a quarter turn about its centre spans x from 30 to 70 and y from -30 to 70, giving
  // offset 30, -30 and size 40 by 100.
  for (double px : {0.0, width}) {
    for (double py : {0.0, height}) {
      double qx = (px - ox) * fx, qy = (py - oy) * fy;
      double rx = ox + c * qx - sn * qy, ry = oy + sn * qx + c * qy;
      minX = std::min(minX, rx), maxX = std::max(maxX, rx);
      minY = std::min(minY, ry), maxY = std::max(maxY, ry);
    }
  }
  return {minX, minY, maxX - minX, maxY - minY};
}

LayoutSize Solver::measure(std::uint32_t slot) {
  if (slots_[slot].measured) return slots_[slot].intrinsic;
  LayoutSize size;
  const LayoutSize* cached = nullptr;
  {
    const Slot& s = slots_[slot];
    // A shape's size is its current size: cheaper to read than to look up.
    bool derived = s.autoLayout || s.node->type == NodeType::text;
    if (!derived) {
      slots_[slot].measured = true;
      slots_[slot].intrinsic = {s.bound(LayoutAxis::x, s.geometry[2]), s.bound(LayoutAxis::y, s.geometry[3])};
      return slots_[slot].intrinsic;
    }
    // A cached measurement belongs to the stored size, so it is used while the scratch size is
    // still that one.
    if (options_.cache && s.geometry[2] == s.stored[2] && s.geometry[3] == s.stored[3]) {
      cached = options_.cache->find(s.node->id);
    }
  }
  if (cached) {
    size = *cached;
  } else {
    size = computeIntrinsic(slot);
    size.width = slots_[slot].bound(LayoutAxis::x, size.width);
    size.height = slots_[slot].bound(LayoutAxis::y, size.height);
    if (options_.cache) options_.cache->store(slots_[slot].node->id, size);
  }
  slots_[slot].measured = true;
  slots_[slot].intrinsic = size;
  return size;
}

LayoutSize Solver::computeIntrinsic(std::uint32_t slot) {
  const Node& node = *slots_[slot].node;
  LayoutSize current{slots_[slot].geometry[2], slots_[slot].geometry[3]};
  if (node.type == NodeType::text) {
    std::string_view resize = node.text(Field::autoResize);
    const Value& frozen = node.get(Field::frozen);
    // Frozen text uses its recorded size where autoResize would have measured, and the current
    // size where the record has no number.
    if (frozen.isRecord()) {
      if (resize == "width") return {frozen["width"].numberOr(current.width), frozen["height"].numberOr(current.height)};
      if (resize == "height") return {current.width, frozen["height"].numberOr(current.height)};
      return current;
    }
    // Width resizing measures without a wrapping limit; height resizing wraps at the current
    // width, so the width must be written before the height is asked for.
    if (resize == "width") return measureText(node, std::nullopt);
    if (resize == "height") return {current.width, measureText(node, current.width).height};
    return current;
  }
  if (!slots_[slot].autoLayout) return current;
  resolveChildren(slot);
  std::uint32_t n = slots_[slot].flowCount;
  if (n == 0) return current;
  const Settings s = settings(slot);
  std::vector<std::uint32_t> items = flowItems(slot);
  double padX = s.insets.left + s.insets.right, padY = s.insets.top + s.insets.bottom;
  double count = static_cast<double>(n);

  switch (s.flow) {
    case Flow::horizontal:
    case Flow::vertical: {
      LayoutAxis main = s.flow == Flow::horizontal ? LayoutAxis::x : LayoutAxis::y;
      int c = axisIndex(other(main));
      // A child that fills the cross axis holds the size this container gave it; counting
      // that size would keep a hugging container from ever shrinking. As in wrapped lines,
      // it counts with its minimum when some other child does not fill the cross axis.
      bool crossFixed = std::any_of(items.begin(), items.end(), [&](std::uint32_t i) { return slots_[i].mode[c] != Mode::fill; });
      double mainSum = 0, crossMax = 0;
      for (std::uint32_t child : items) {
        FlowBox box =
            flowBox(child, hugOrCurrent(child, LayoutAxis::x), hugOrCurrent(child, LayoutAxis::y), s.alignItems);
        mainSum += box.length(main);
        // In a row with a 40 high child and a fill child currently 100 high, the cross size
        // becomes 40; an unset minimum is minus infinity and counts as 0.
        bool minimumOnly = crossFixed && slots_[child].mode[c] == Mode::fill;
        crossMax = std::max(crossMax, minimumOnly ? std::max(0.0, slots_[child].min[c]) : box.length(other(main)));
      }
      // Children of 100, 50 and 50 with gap 10 and 20 of padding give 200 + 20 + 20 = 240.
      double mainLength = mainSum + (count - 1) * s.gap;
      return main == LayoutAxis::x ? LayoutSize{mainLength + padX, crossMax + padY}
                                   : LayoutSize{crossMax + padX, mainLength + padY};
    }
    case Flow::grid: {
      int c = std::max(1, s.columns);
      // Fill children hold the cell size they were given; as in rows and columns they count
      // with their minimum when other children do not fill that axis.
      bool fixedOn[2] = {false, false};
      for (std::uint32_t child : items) {
        for (int a = 0; a < 2; ++a) fixedOn[a] = fixedOn[a] || slots_[child].mode[a] != Mode::fill;
      }
      double cell[2] = {0, 0};
      for (std::uint32_t child : items) {
        for (int a = 0; a < 2; ++a) {
          LayoutAxis axis = a == 0 ? LayoutAxis::x : LayoutAxis::y;
          Mode mode = slots_[child].mode[a];
          // Hugging children count with their measurement, as do fill children on an axis where
          // every child fills; a fixed child counts with its current size.
          double length = mode == Mode::fill && fixedOn[a] ? std::max(0.0, slots_[child].min[a])
                          : mode == Mode::fixed            ? slots_[child].size(axis)
                                                           : intrinsicOf(child, axis);
          cell[a] = std::max(cell[a], length);
        }
      }
      double columnWidth = cell[0], rowHeight = cell[1];
      // Configured rows are a minimum: 7 children in 3 columns need 3 rows even with gridRows 2.
      double rows = std::max({1.0, s.gridRows > 0 ? static_cast<double>(s.gridRows) : 0.0, std::ceil(count / c)});
      // Cells share the largest width and height found. Those 3 by 3 cells at 50 by 20, with gap
      // 10 and gapCross 5, give 170 by 70 before padding.
      return {c * columnWidth + (c - 1) * s.gap + padX, rows * rowHeight + (rows - 1) * s.gapCross + padY};
    }
    case Flow::wrap: {
      // The width is an input here: it decides the breaks, and the height follows from the lines.
      // formLines also writes fill widths, so measuring already changes scratch geometry.
      std::vector<WrapLine> lines = formLines(slot, LayoutAxis::x, current.width - padX, s.gap);
      double cross = 0;
      for (const WrapLine& line : lines) cross += line.cross;
      return {current.width, cross + (static_cast<double>(lines.size()) - 1) * s.gapCross + padY};
    }
    case Flow::wrapVertical: {
      // A hugging column has no height to break at, so an infinite limit puts the children in one
      // line whose length becomes the height.
      double available = slots_[slot].mode[1] == Mode::hug ? INF : current.height - padY;
      std::vector<WrapLine> lines = formLines(slot, LayoutAxis::y, available, s.gap);
      double cross = 0, longest = 0;
      for (const WrapLine& line : lines) {
        cross += line.cross;
        longest = std::max(longest, line.length);
      }
      return {cross + (static_cast<double>(lines.size()) - 1) * s.gapCross + padX, longest + padY};
    }
    case Flow::none:
      break;
  }
  return current;
}

// Shares come back in the order of fills, so callers match them by position; weight and bounds
// travel with each child.
std::vector<double> Solver::shareFill(const std::vector<std::uint32_t>& fills, LayoutAxis axis, double space) const {
  int a = axisIndex(axis);
  std::vector<FillItem> weights;
  weights.reserve(fills.size());
  for (std::uint32_t child : fills) weights.push_back({slots_[child].grow, slots_[child].min[a], slots_[child].max[a]});
  return fillShares(weights, space);
}

std::vector<WrapLine> Solver::formLines(std::uint32_t container, LayoutAxis main, double available, double gap) {
  LayoutAxis cross = other(main);
  int m = axisIndex(main), c = axisIndex(cross);
  bool finite = std::isfinite(available);
  std::vector<std::uint32_t> items = flowItems(container);
  std::vector<WrapItem> sizes;
  sizes.reserve(items.size());
  for (std::uint32_t item : items) {
    // With a finite limit, lines are broken using a fill child's minimum, since its real length is
    // known once its line is. With an infinite one there is nothing to share and it keeps its
    // present size.
    double length = finite && slots_[item].mode[m] == Mode::fill ? std::max(0.0, slots_[item].min[m])
                                                                  : hugOrCurrent(item, main);
    sizes.push_back({length, hugOrCurrent(item, cross)});
  }
  std::vector<WrapLine> lines = wrapColumns(sizes, available, gap);
  for (WrapLine& line : lines) {
    std::vector<std::uint32_t> fills;
    std::vector<std::size_t> fillIndexes;
    double fixedLength = 0;
    bool hasCrossFixed = false;
    for (std::size_t index : line.items) {
      const Slot& s = slots_[items[index]];
      if (finite && s.mode[m] == Mode::fill) {
        fills.push_back(items[index]);
        fillIndexes.push_back(index);
      } else {
        fixedLength += sizes[index].main;
      }
      if (s.mode[c] != Mode::fill) hasCrossFixed = true;
    }
    if (!fills.empty()) {
      double gaps = (static_cast<double>(line.items.size()) - 1) * gap;
      // What the line has left goes to its fill children. With 300 available, gap 10, a fixed 100
      // and two fills of minimum 50, the line needs 220 and fits; the fills then share 300 - 100 -
      // 20 = 180.
      std::vector<double> shares = shareFill(fills, main, std::max(0.0, available - fixedLength - gaps));
      for (std::size_t k = 0; k < fills.size(); ++k) {
        writeSize(fills[k], main, shares[k]);
        // Read back after bounding and rounding, and the cross size again too, as a new width can
        // change how a text wraps.
        sizes[fillIndexes[k]] = {slots_[fills[k]].size(main), hugOrCurrent(fills[k], cross)};
      }
    }
    // The totals from wrapColumns used the minimum lengths, so they are added up again with the
    // real ones.
    line.length = 0;
    line.cross = 0;
    for (std::size_t k = 0; k < line.items.size(); ++k) {
      std::size_t index = line.items[k];
      line.length += sizes[index].main + (k > 0 ? gap : 0);
      double itemCross = sizes[index].cross;
      if (hasCrossFixed && slots_[items[index]].mode[c] == Mode::fill) itemCross = std::max(0.0, slots_[items[index]].min[c]);
      line.cross = std::max(line.cross, itemCross);
    }
  }
  return lines;
}

void Solver::descend(std::uint32_t slot) {
  if (options_.dirty && !dirtyPath_.count(slots_[slot].node)) {
    const Slot& s = slots_[slot];
    // The position is not compared: children are placed relative to their parent, so a subtree
    // that merely moved needs no new layout.
    if (std::abs(s.geometry[2] - s.stored[2]) <= LAYOUT_WRITE_TOLERANCE &&
        std::abs(s.geometry[3] - s.stored[3]) <= LAYOUT_WRITE_TOLERANCE) {
      return;  // unchanged input: the previous solve's layout of this subtree stands
    }
  }
  position(slot);
}

void Solver::position(std::uint32_t slot) {
  resolveChildren(slot);
  const Slot& s = slots_[slot];
  // Copied out because descend can add slots and leave s dangling.
  std::uint32_t first = s.firstChild, flowCount = s.flowCount, absoluteCount = s.absoluteCount;
  if (!s.autoLayout) {
    // Such a node places nothing, yet containers further down still have to be solved.
    for (std::uint32_t i = 0; i < flowCount; ++i) descend(children_[first + i]);
    return;
  }
  // Absolute children keep their position and take no part in measuring, but their own contents
  // are laid out and a hugging container among them still sizes itself.
  for (std::uint32_t i = 0; i < absoluteCount; ++i) descend(children_[first + flowCount + i]);
  // Both hugging sizes come from this one measurement, even though writing the width can clear the
  // measured flag.
  LayoutSize intrinsic = measure(slot);
  if (slots_[slot].mode[0] == Mode::hug) writeSize(slot, LayoutAxis::x, intrinsic.width);
  if (slots_[slot].mode[1] == Mode::hug) writeSize(slot, LayoutAxis::y, intrinsic.height);
  if (flowCount == 0) return;
  const Settings& st = settings(slot);
  // Left, top, width and height of the content area; paddings larger than the container leave zero
  // rather than a negative length.
  double inner[4] = {st.insets.left, st.insets.top,
                     std::max(0.0, slots_[slot].size(LayoutAxis::x) - st.insets.left - st.insets.right),
                     std::max(0.0, slots_[slot].size(LayoutAxis::y) - st.insets.top - st.insets.bottom)};
  switch (st.flow) {
    case Flow::horizontal:
    case Flow::vertical:
      layoutLinear(slot, inner);
      break;
    case Flow::grid:
      layoutGrid(slot, inner);
      break;
    case Flow::wrap:
    case Flow::wrapVertical:
      layoutWrap(slot, inner);
      break;
    case Flow::none:
      break;
  }
}

void Solver::layoutLinear(std::uint32_t container, double inner[4]) {
  const Settings s = settings(container);
  LayoutAxis main = s.flow == Flow::horizontal ? LayoutAxis::x : LayoutAxis::y;
  LayoutAxis cross = other(main);
  int m = axisIndex(main), c = axisIndex(cross);
  double innerMain = inner[2 + m], innerCross = inner[2 + c];
  std::vector<std::uint32_t> items = flowItems(container);
  std::size_t n = items.size();

  // The cross size is settled before the main one, so in a column a text has its new width when
  // its height is measured. Stretch overrides a fixed size too.
  for (std::uint32_t child : items) {
    bool stretch = slots_[child].mode[c] == Mode::fill || slots_[child].alignIn(s.alignItems) == Align::stretch;
    writeSize(child, cross, stretch ? innerCross : hugOrCurrent(child, cross));
  }

  std::vector<double> visual(n, 0.0);
  std::vector<std::uint32_t> fills;
  std::vector<std::size_t> fillIndexes;
  double used = 0;
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t child = items[i];
    if (slots_[child].mode[m] == Mode::fill) {
      fills.push_back(child);
      fillIndexes.push_back(i);
      continue;
    }
    writeSize(child, main, hugOrCurrent(child, main));
    // A turned child takes up its turned extent along the main axis, not its own length.
    visual[i] = currentFlowBox(child, s.alignItems).length(main);
    used += visual[i];
  }
  double gaps = (static_cast<double>(n) - 1) * s.gap;
  if (!fills.empty()) {
    std::vector<double> shares = shareFill(fills, main, std::max(0.0, innerMain - used - gaps));
    for (std::size_t k = 0; k < fills.size(); ++k) {
      writeSize(fills[k], main, shares[k]);
      visual[fillIndexes[k]] = slots_[fills[k]].size(main);
    }
  }
  double total = gaps;
  for (double v : visual) total += v;
  // This can be negative. Centred children totalling 340 in 300 start 20 before the content edge
  // and overflow equally on both sides.
  double leftover = innerMain - total;
  double cursor = inner[m], spacing = s.gap;
  if (s.justify == Settings::Justify::center) {
    cursor += leftover / 2;
  } else if (s.justify == Settings::Justify::end) {
    cursor += leftover;
  } else if (s.justify == Settings::Justify::spaceBetween && n >= 2) {
    // Overflow adds no space, and a single child stays at the start. Three children of 60 with gap
    // 10 in 300 leave 100, so the spacing becomes 10 + 50 = 60.
    spacing = s.gap + std::max(0.0, leftover) / static_cast<double>(n - 1);
  }
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t child = items[i];
    FlowBox box = currentFlowBox(child, s.alignItems);
    Align align = slots_[child].alignIn(s.alignItems);
    double crossPosition = inner[c];
    if (align == Align::center) crossPosition += (innerCross - box.length(cross)) / 2;
    if (align == Align::end) crossPosition += innerCross - box.length(cross);
    // The cursor follows the visible edges, so the offset of a turned child is taken off: with
    // offset 30 at cursor 0, x becomes -30.
    writePosition(child, main, cursor - box.offset(main));
    writePosition(child, cross, crossPosition - box.offset(cross));
    cursor += visual[i] + spacing;
    descend(child);
  }
}

void Solver::layoutGrid(std::uint32_t container, double inner[4]) {
  const Settings s = settings(container);
  std::vector<std::uint32_t> items = flowItems(container);
  std::size_t c = static_cast<std::size_t>(std::max(1, s.columns));
  std::size_t n = items.size();
  // An inner width of 320 with 3 columns and gap 10 gives cells of 100. Fixed and hugging children
  // do not widen a column.
  double cellWidth = std::max(0.0, (inner[2] - static_cast<double>(c - 1) * s.gap) / static_cast<double>(c));
  std::size_t rows =
      std::max<std::size_t>({1, s.gridRows > 0 ? static_cast<std::size_t>(s.gridRows) : 0, (n + c - 1) / c});
  for (std::uint32_t child : items) {
    if (slots_[child].mode[0] == Mode::fill) writeSize(child, LayoutAxis::x, cellWidth);
    if (slots_[child].mode[0] == Mode::hug) writeSize(child, LayoutAxis::x, intrinsicOf(child, LayoutAxis::x));
    if (slots_[child].mode[1] == Mode::hug) writeSize(child, LayoutAxis::y, intrinsicOf(child, LayoutAxis::y));
  }
  std::vector<double> rowHeights(rows, 0.0);
  // Rows are equal when their number is set and the container does not hug: 210 with 2 rows and
  // gapCross 10 makes 100 each. Otherwise each row is as tall as its tallest child that does not
  // fill, and a row of fill children alone gets height 0.
  if (s.gridRows > 0 && slots_[container].mode[1] != Mode::hug) {
    double each = std::max(0.0, (inner[3] - static_cast<double>(rows - 1) * s.gapCross) / static_cast<double>(rows));
    std::fill(rowHeights.begin(), rowHeights.end(), each);
  } else {
    for (std::size_t i = 0; i < n; ++i) {
      if (slots_[items[i]].mode[1] == Mode::fill) continue;
      rowHeights[i / c] = std::max(rowHeights[i / c], slots_[items[i]].size(LayoutAxis::y));
    }
  }
  std::vector<double> rowTops(rows, inner[1]);
  for (std::size_t r = 1; r < rows; ++r) rowTops[r] = rowTops[r - 1] + rowHeights[r - 1] + s.gapCross;
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t child = items[i];
    std::size_t row = i / c, column = i % c;
    if (slots_[child].mode[1] == Mode::fill) writeSize(child, LayoutAxis::y, rowHeights[row]);
    // Columns advance by the cell width whatever the child's own width, and the child sits at the
    // cell's top left corner.
    writePosition(child, LayoutAxis::x, inner[0] + static_cast<double>(column) * (cellWidth + s.gap));
    writePosition(child, LayoutAxis::y, rowTops[row]);
    descend(child);
  }
}

void Solver::layoutWrap(std::uint32_t container, double inner[4]) {
  const Settings s = settings(container);
  LayoutAxis main = s.flow == Flow::wrap ? LayoutAxis::x : LayoutAxis::y;
  LayoutAxis cross = other(main);
  int m = axisIndex(main), c = axisIndex(cross);
  double innerMain = inner[2 + m], innerCross = inner[2 + c];
  // The same limit as in computeIntrinsic, so a hugging column forms the lines its height was
  // measured from.
  double available = main == LayoutAxis::y && slots_[container].mode[1] == Mode::hug ? INF : innerMain;
  std::vector<WrapLine> lines = formLines(container, main, available, s.gap);
  std::vector<std::uint32_t> items = flowItems(container);
  double lineGap = s.gapCross;
  if (s.spaceBetweenLines && slots_[container].mode[c] != Mode::hug && lines.size() >= 2) {
    double crossSum = 0;
    for (const WrapLine& line : lines) crossSum += line.cross;
    // The gap can grow but not shrink below gapCross: two lines of 40 in 200 with gapCross 10 are
    // set 120 apart.
    lineGap = std::max(s.gapCross, (innerCross - crossSum) / static_cast<double>(lines.size() - 1));
  }
  double crossCursor = inner[c];
  for (const WrapLine& line : lines) {
    // A line longer than the content area gets no free space and starts at its edge; each line is
    // justified by itself.
    double free = std::max(0.0, innerMain - line.length);
    double cursor = inner[m], spacing = s.gap;
    if (s.justify == Settings::Justify::center) cursor += free / 2;
    if (s.justify == Settings::Justify::end) cursor += free;
    if (s.justify == Settings::Justify::spaceBetween && line.items.size() >= 2) {
      spacing = s.gap + free / static_cast<double>(line.items.size() - 1);
    }
    for (std::size_t index : line.items) {
      std::uint32_t child = items[index];
      Align align = slots_[child].alignIn(s.alignItems);
      bool stretch = slots_[child].mode[c] == Mode::fill || align == Align::stretch;
      double itemCross = stretch ? line.cross : hugOrCurrent(child, cross);
      double mainLength = slots_[child].mode[m] == Mode::hug ? intrinsicOf(child, main) : slots_[child].size(main);
      writeSize(child, main, mainLength);
      writeSize(child, cross, itemCross);
      double slack = line.cross - slots_[child].size(cross);
      double offset = align == Align::center ? slack / 2 : align == Align::end ? slack : 0;
      writePosition(child, main, cursor);
      writePosition(child, cross, crossCursor + offset);
      cursor += slots_[child].size(main) + spacing;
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
      // The tolerance keeps tiny rounding differences from producing operations. Parents come
      // before their children, since slots are added in that order.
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
  std::unordered_set<const Node*> roots;
  for (const std::string& id : rootIds) {
    if (const Node* root = doc.get(id)) roots.insert(root);
  }
  std::unordered_set<const Node*> solved;
  for (const std::string& id : rootIds) {
    const Node* root = doc.get(id);
    if (!root || !solved.insert(root).second) continue;
    bool covered = false;  // a root inside another is laid out by the outer one
    // Climbs until another requested root is found. Solving both would give the inner nodes two
    // slots and could report them twice.
    for (const Node* p = doc.parentOf(root->id); p && !covered; p = doc.parentOf(p->id)) covered = roots.count(p) > 0;
    // The root keeps its position, and hugging sizes are still written to it; a root that fills
    // keeps its stored size.
    if (!covered) solver.position(solver.addSlot(*root));
  }
  return solver.finish();
}

std::vector<Operation> solveLayout(const KovraDocument& doc, std::string_view rootId,
                                   const SolveLayoutOptions& options) {
  // An unknown id yields no operations.
  return solveLayouts(doc, {std::string(rootId)}, options);
}

}  // namespace kovra
