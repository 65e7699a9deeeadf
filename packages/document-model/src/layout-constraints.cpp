// Constraints, size bounds and path scaling applied to a batch before it is committed.

#include "kovra/document-model/layout-constraints.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <unordered_map>
#include <unordered_set>

namespace kovra {
namespace {

// Gates which resized nodes hand a size change down to their children. constrainResizeOps asks
// this both for nodes the batch resizes and for children it resizes itself, so the cascade ends at
// a node of another type.
bool followsConstraints(NodeType type) {
  return type == NodeType::frame || type == NodeType::section || type == NodeType::component ||
         type == NodeType::instance;
}

// Keys that count as the batch placing a node itself. One such set is enough for
// constrainResizeOps to leave the node's whole geometry alone, even the keys the batch did not
// touch.
bool isGeometryKey(std::string_view key) {
  return key == "x" || key == "y" || key == "width" || key == "height" || key == "rotation";
}

// The last width and height each node gets in the batch.
struct BatchSizes {
  // Holds the same ids as order. The map gives no stable iteration order, so callers walk order
  // and look sizes up here.
  std::unordered_map<std::string, LayoutSize> sizes;
  std::vector<std::string> order;  // nodes in the order their size is first set
};

// Folds the numeric width and height sets into one final size per node, without changing doc. Ids
// that doc does not hold are skipped, which is why callers can use doc.expect on every id in
// order.
BatchSizes batchSizes(const KovraDocument& doc, const std::vector<Operation>& ops) {
  BatchSizes result;
  for (const Operation& op : ops) {
    if (op.t != OpKind::set || (op.keyName() != "width" && op.keyName() != "height")) continue;
    const Node* node = doc.get(op.id);
    if (!node || !op.value.isNumber()) continue;
    // The entry starts from the stored size, so a batch that sets only width still reports the
    // current height. A later set of the same key overwrites the earlier one.
    auto [it, added] = result.sizes.try_emplace(op.id, LayoutSize{node->number(Field::width), node->number(Field::height)});
    if (added) result.order.push_back(op.id);
    (op.keyName() == "width" ? it->second.width : it->second.height) = op.value.asNumber();
  }
  return result;
}

// Rounds first and compares the rounded value with the stored one, so a child that stays put adds
// no operation. With the default left and top constraints nothing differs and nothing is written.
void pushChange(std::vector<Operation>& ops, const std::string& id, const char* key, double before, double after) {
  after = roundLayoutValue(after);
  if (std::abs(after - before) > LAYOUT_WRITE_TOLERANCE) ops.push_back(Operation::set(id, key, Value(after)));
}

// Limits a width or height set to the min and max in the node's layoutChild. Other operations,
// values that are not numbers and ids unknown to doc come back unchanged.
Operation bounded(const KovraDocument& doc, Operation op) {
  if (op.t != OpKind::set || !op.value.isNumber()) return op;
  bool width = op.keyName() == "width";
  if (!width && op.keyName() != "height") return op;
  if (const Node* node = doc.get(op.id)) {
    op.value = clampToBounds(node->get(Field::layoutChild), width ? LayoutAxis::x : LayoutAxis::y, op.value.asNumber());
  }
  return op;
}

}  // namespace

// Works out how direct children follow their parent from the old size to nextSize; deeper levels
// are left to constrainResizeOps. Example: the parent grows from 100 to 150 and a child has x 10
// and width 20. Right gives x 60, center gives x 35, scale gives x 15 and width 30, and stretch
// gives width 70.
std::vector<Operation> applyConstraints(const KovraDocument& doc, std::string_view parentId, double oldWidth,
                                        double oldHeight, LayoutSize nextSize) {
  std::vector<Operation> ops;
  const Node* parent = doc.get(parentId);
  if (!parent) return ops;
  bool autoLayout = isAutoLayoutContainer(*parent);
  double dw = nextSize.width - oldWidth, dh = nextSize.height - oldHeight;
  // A parent that had no extent offers no ratio, so scaled children keep their values on that axis
  // instead of being divided by zero.
  double sx = oldWidth == 0 ? 1 : nextSize.width / oldWidth;
  double sy = oldHeight == 0 ? 1 : nextSize.height / oldHeight;
  for (const std::string& id : parent->children) {
    const Node* child = doc.get(id);
    if (!child) continue;
    // In an auto-layout parent the visible flow children are positioned by the layout solve. Only
    // hidden and absolutely placed children still follow their constraints here.
    if (autoLayout && child->get(Field::visible).boolOr(true) && !child->get(Field::layoutChild)["absolute"].asBool()) {
      continue;
    }
    const Value& constraints = child->get(Field::constraints);
    double x = child->number(Field::x), y = child->number(Field::y);
    double width = child->number(Field::width), height = child->number(Field::height);
    // The new values start as copies of the old ones, so an unknown constraint name behaves like
    // left or top. The two axes are decided independently.
    double nx = x, ny = y, nw = width, nh = height;
    std::string_view horizontal = constraints["horizontal"].stringOr("left");
    if (horizontal == "right") nx = x + dw;
    if (horizontal == "center") nx = x + dw / 2;
    if (horizontal == "scale") nx = x * sx, nw = width * sx;
    if (horizontal == "stretch") nw = std::max(1.0, width + dw);
    std::string_view vertical = constraints["vertical"].stringOr("top");
    if (vertical == "bottom") ny = y + dh;
    if (vertical == "center") ny = y + dh / 2;
    if (vertical == "scale") ny = y * sy, nh = height * sy;
    if (vertical == "stretch") nh = std::max(0.0, height + dh);
    pushChange(ops, child->id, "x", x, nx);
    pushChange(ops, child->id, "y", y, ny);
    pushChange(ops, child->id, "width", width, nw);
    pushChange(ops, child->id, "height", height, nh);
  }
  return ops;
}

// Keeps the number and order of operations; only size values can change.
std::vector<Operation> clampSizeOps(const KovraDocument& doc, const std::vector<Operation>& ops) {
  std::vector<Operation> out;
  out.reserve(ops.size());
  for (const Operation& op : ops) out.push_back(bounded(doc, op));
  return out;
}

// Spreads resizes down the tree breadth first and returns only the operations it derives, not the
// ones passed in. doc is read in its stored state throughout, so it supplies every before size,
// while the after sizes travel in the queue.
std::vector<Operation> constrainResizeOps(const KovraDocument& doc, const std::vector<Operation>& ops) {
  std::unordered_set<std::string> placedByBatch;
  for (const Operation& op : ops) {
    if (op.t == OpKind::set && isGeometryKey(op.keyName())) placedByBatch.insert(op.id);
  }
  struct Resize {
    std::string id;
    LayoutSize before, after;
  };
  std::deque<Resize> queue;
  // Sizes are clamped before they are queued, because children must follow the size the node will
  // really get, not the one that was asked for.
  BatchSizes sizes = batchSizes(doc, clampSizeOps(doc, ops));
  for (const std::string& id : sizes.order) {
    const Node& node = doc.expect(id);
    if (!followsConstraints(node.type)) continue;
    queue.push_back({id, {node.number(Field::width), node.number(Field::height)}, sizes.sizes[id]});
  }
  std::unordered_set<std::string> handled;
  std::vector<Operation> derived;
  while (!queue.empty()) {
    Resize resize = std::move(queue.front());
    queue.pop_front();
    // A node is processed once, with the first size queued for it. Nodes resized by the batch
    // enter the queue before any derived ones.
    if (!handled.insert(resize.id).second) continue;
    std::vector<Operation> childOps =
        applyConstraints(doc, resize.id, resize.before.width, resize.before.height, resize.after);
    std::vector<Operation> kept;
    for (Operation& op : childOps) {
      // Explicit geometry from the batch wins over the derived kind. What remains is clamped here,
      // so the next level down starts from bounded sizes.
      if (!placedByBatch.count(op.id)) kept.push_back(bounded(doc, std::move(op)));
    }
    // Built from the kept operations, so a child that only moved is not queued and its subtree
    // gets no operations.
    BatchSizes childSizes = batchSizes(doc, kept);
    for (const std::string& id : childSizes.order) {
      const Node& child = doc.expect(id);
      if (followsConstraints(child.type)) {
        queue.push_back({id, {child.number(Field::width), child.number(Field::height)}, childSizes.sizes[id]});
      }
    }
    for (Operation& op : kept) derived.push_back(std::move(op));
  }
  return derived;
}

// Stretches path data by the ratio between a vector's new and stored size. A vector whose paths
// the batch sets is skipped, since its new drawing would otherwise be replaced by a scaled copy of
// the stored one.
std::vector<Operation> scaleVectorPathOps(const KovraDocument& doc, const std::vector<Operation>& ops) {
  std::unordered_set<std::string> setsPaths;
  for (const Operation& op : ops) {
    if (op.t == OpKind::set && op.keyName() == "paths") setsPaths.insert(op.id);
  }
  std::vector<Operation> out;
  BatchSizes sizes = batchSizes(doc, ops);
  for (const std::string& id : sizes.order) {
    const Node& node = doc.expect(id);
    if (node.type != NodeType::vector || setsPaths.count(id)) continue;
    double width = node.number(Field::width), height = node.number(Field::height);
    // Written as a negated comparison so that NaN is rejected along with zero and negative sizes;
    // a ratio needs a positive base.
    if (!(width > 0) || !(height > 0)) continue;
    double sx = sizes.sizes[id].width / width, sy = sizes.sizes[id].height / height;
    if (sx == 1 && sy == 1) continue;
    List paths;
    for (const Value& entry : node.get(Field::paths).asList()) {
      const Value& data = entry["data"];
      // Entries without string data are passed on unscaled, which keeps the list's length and
      // order.
      paths.push_back(data.isString() ? withMember(entry, "data", scalePathData(data.asString(), sx, sy)) : entry);
    }
    out.push_back(Operation::set(id, "paths", Value(std::move(paths))));
  }
  return out;
}

// The order matters: clamping comes first so children follow bounded sizes, and path scaling comes
// last so it also sees vectors that were resized through their constraints.
std::vector<Operation> resizeGeometryOps(const KovraDocument& doc, const std::vector<Operation>& ops) {
  std::vector<Operation> all = clampSizeOps(doc, ops);
  for (Operation& op : constrainResizeOps(doc, all)) all.push_back(std::move(op));
  for (Operation& op : scaleVectorPathOps(doc, all)) all.push_back(std::move(op));
  return all;
}

namespace {

// Setting bit 0x20 folds upper case to lower case, so absolute and relative commands both match.
// The letter e is not among them, which leaves exponents to numberLength.
bool isCommand(char c) {
  switch (c | 0x20) {
    case 'm': case 'l': case 'h': case 'v': case 'c': case 's': case 'q': case 't': case 'a': case 'z':
      return true;
    default:
      return false;
  }
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the number starting at text[i]: optional minus, digits with an optional
// fraction, optional exponent; 0 when there is none.
std::size_t numberLength(std::string_view text, std::size_t i) {
  std::size_t j = i;
  if (j < text.size() && text[j] == '-') ++j;
  // Counts digits on both sides of the point, so ".5" and "5." are numbers while a lone "-" or "."
  // is not.
  std::size_t digits = 0;
  while (j < text.size() && isDigit(text[j])) ++j, ++digits;
  if (j < text.size() && text[j] == '.') {
    ++j;
    while (j < text.size() && isDigit(text[j])) ++j, ++digits;
  }
  if (digits == 0) return 0;
  // The exponent is taken only when a digit follows: "-.5e3" has length 5, but "2e" has length 1
  // and the e is left for the caller to skip.
  if (j < text.size() && (text[j] == 'e' || text[j] == 'E')) {
    std::size_t k = j + 1;
    if (k < text.size() && (text[k] == '-' || text[k] == '+')) ++k;
    if (k < text.size() && isDigit(text[k])) {
      while (k < text.size() && isDigit(text[k])) ++k;
      j = k;
    }
  }
  return j - i;
}

std::string formatPathNumber(double value) {
  char buffer[64];
  if (std::floor(value) == value && std::abs(value) < 1e15) {
    std::snprintf(buffer, sizeof buffer, "%.0f", value);
  } else {
    std::snprintf(buffer, sizeof buffer, "%.4f", value);
    std::string text(buffer);
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text == "-0" ? "0" : text;
  }
  std::string text(buffer);
  return text == "-0" ? "0" : text;
}

}  // namespace

// Rewrites the data token by token, joined by single spaces, choosing each number's factor from
// its command and its place after it. With sx 2 and sy 3, "M10 20H5" becomes "M 20 60 H 10".
// Relative commands use the same factors, because scaling about the origin has no offset to add.
std::string scalePathData(std::string_view data, double sx, double sy) {
  std::string out;
  char command = 0;
  std::size_t argument = 0;
  std::size_t i = 0;
  auto append = [&](std::string_view token) {
    if (!out.empty()) out += ' ';
    out += token;
  };
  while (i < data.size()) {
    char c = data[i];
    if (isCommand(c)) {
      command = c;
      // Counting restarts at each command letter but runs on through repeated argument groups, so
      // the remainders below still find the right slot.
      argument = 0;
      append(std::string_view(&data[i], 1));
      ++i;
      continue;
    }
    std::size_t length = numberLength(data, i);
    if (length == 0) {
      ++i;  // separators and anything else
      continue;
    }
    // Exponent text such as "1e5" parses through strtod; the token is ASCII.
    std::string token(data.substr(i, length));
    double value = std::strtod(token.c_str(), nullptr);
    char lower = static_cast<char>(command | 0x20);
    double factor;
    if (lower == 'h') {
      factor = sx;
    } else if (lower == 'v') {
      factor = sy;
    } else if (lower == 'a') {
      // An arc takes seven numbers. The x radius and end x use sx, the y radius and end y use sy,
      // and the rotation and two flags in slots 2 to 4 keep their value.
      std::size_t slot = argument % 7;
      factor = slot == 0 || slot == 5 ? sx : slot == 1 || slot == 6 ? sy : 1;
    } else {
      // The remaining commands take x and y in pairs, so even positions are x and odd positions
      // are y.
      factor = argument % 2 == 0 ? sx : sy;
    }
    append(formatPathNumber(value * factor));
    ++argument;
    i += length;
  }
  return out;
}

}  // namespace kovra
