// Path booleans and the builders of the boolean and flatten edits.

#include "kovra/canvas/path-boolean.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kovra/document-model/errors.hpp"
#include "kovra/document-model/transform.hpp"

namespace kovra {

namespace {

// Rings whose absolute area is this small or less enclose nothing.
constexpr double MIN_RING_AREA = 1e-9;

// Lines are let through here although fillOutline later gives them an empty path, so a selection
// can pass this test and still enclose nothing.
bool combinableType(NodeType type) noexcept {
  switch (type) {
    case NodeType::rectangle:
    case NodeType::ellipse:
    case NodeType::polygon:
    case NodeType::vector:
    case NodeType::line:
    case NodeType::frame:
      return true;
    default:
      return false;
  }
}

PathPoint mapped(const Matrix& m, const PathPoint& p) noexcept {
  return {m.a * p.x + m.c * p.y + m.e, m.b * p.x + m.d * p.y + m.f};
}

}  // namespace

// Turns each subpath into a ring of straight edges, replacing cubics by chords according to
// flatness. An open subpath is treated as closed, as filling does.
std::vector<Ring> pathToRings(const Path& path, double flatness) {
  std::vector<Ring> rings;
  Ring ring;
  PathPoint current;
  PathPoint start;
  auto finish = [&] {
    if (ring.size() >= 3) rings.push_back(std::move(ring));
    // The clear is needed after the move too, because a moved-from vector has unspecified
    // contents.
    ring.clear();
  };
  auto add = [&](const PathPoint& p) {
    // Only a point equal to the one just before it is dropped. The last point of a ring may still
    // repeat the first.
    if (ring.empty() || !(ring.back() == p)) ring.push_back(p);
  };
  const Path flat = flattenPath(path);
  forEachCommand(flat, [&](const PathCommandView& command) {
    switch (command.verb) {
      case PathVerb::move:
        finish();
        current = start = command.pts[0];
        ring.push_back(current);
        break;
      case PathVerb::cubic: {
        // After a close the ring is empty while current sits at the subpath's start, so drawing on
        // without a move begins a new ring from there.
        if (ring.empty()) ring.push_back(current);
        std::vector<PathPoint> points;
        flattenCubic(points, current, command.pts[0], command.pts[1], command.pts[2], flatness);
        for (const PathPoint& p : points) add(p);
        current = command.pts[2];
        break;
      }
      case PathVerb::close:
        current = start;
        finish();
        break;
      default:  // line (horizontal, vertical and arcs are gone after flattenPath)
        if (ring.empty()) ring.push_back(current);
        add(command.end());
        current = command.end();
        break;
    }
  });
  finish();
  // Three or more points can still enclose nothing, as (0,0), (10,0), (20,0) do, so flat rings are
  // removed by area and not by point count.
  rings.erase(std::remove_if(rings.begin(), rings.end(),
                             [](const Ring& r) { return std::fabs(ringArea(r)) <= MIN_RING_AREA; }),
              rings.end());
  return rings;
}

std::string ringsToPathData(const std::vector<Ring>& rings, int precision) {
  Path path;
  for (const Ring& ring : rings) {
    if (ring.size() < 3) continue;
    path.moveTo(ring[0].x, ring[0].y);
    for (std::size_t i = 1; i < ring.size(); ++i) path.lineTo(ring[i].x, ring[i].y);
    path.close();
  }
  return pathToSvgData(path, precision);
}

// Combines the shapes from left to right, so a difference of A, B and C is (A - B) - C. The bounds
// keep the position in the input's coordinates, while the path data is moved to start at 0,0. With
// no shapes, or no rings left, it returns before bounds and data are set.
PathBooleanResult pathsBoolean(const std::vector<Path>& shapes, BooleanOp op, double flatness) {
  PathBooleanResult result;
  if (shapes.empty()) return result;
  auto polygonsOf = [&](const Path& shape) {
    MultiPolygon polygons;
    // Each ring goes in as a polygon of its own; which ring is a hole in which isn't worked out
    // here.
    for (Ring& ring : pathToRings(shape, flatness)) polygons.push_back(Polygon{std::move(ring)});
    return polygons;
  };
  MultiPolygon combined = polygonsOf(shapes[0]);
  for (std::size_t i = 1; i < shapes.size(); ++i) combined = polygonBoolean(combined, polygonsOf(shapes[i]), op);
  std::vector<Ring> rings = flattenMultiPolygon(combined);
  if (rings.empty()) return result;
  // Starting from the infinities lets the first point set all four limits. There is at least one
  // ring by now.
  double minX = std::numeric_limits<double>::infinity(), minY = minX;
  double maxX = -minX, maxY = -minX;
  for (const Ring& ring : rings) {
    for (const PathPoint& p : ring) {
      minX = std::min(minX, p.x);
      minY = std::min(minY, p.y);
      maxX = std::max(maxX, p.x);
      maxY = std::max(maxY, p.y);
    }
  }
  for (Ring& ring : rings) {
    // A result spanning (30,40) to (80,60) gets points from (0,0) to (50,20) and bounds of x 30, y
    // 40, width 50, height 20.
    for (PathPoint& p : ring) p = {p.x - minX, p.y - minY};
  }
  result.bounds = Box{minX, minY, maxX - minX, maxY - minY};
  result.data = ringsToPathData(rings);
  result.empty = false;
  return result;
}

Path nodeWorldPath(const Node& node, const Matrix& matrix) {
  // Flattening has to come before the mapping. A horizontal or vertical segment can't stay one
  // under rotation, and arc parameters can't be mapped as points, whereas lines and cubics are
  // carried exactly by mapping their points.
  Path path = flattenPath(nodePath(node));
  for (PathPoint& p : path.points) p = mapped(matrix, p);
  return path;
}

const char* booleanCommandWord(BooleanOp op) noexcept {
  switch (op) {
    case BooleanOp::union_: return "Union";
    case BooleanOp::intersection: return "Intersect";
    case BooleanOp::exclusion: return "Exclude";
    case BooleanOp::difference: break;
  }
  return "Subtract";
}

bool canCombine(const KovraDocument& doc, const std::vector<std::string>& ids) {
  if (ids.size() < 2) return false;
  return std::all_of(ids.begin(), ids.end(), [&](const std::string& id) {
    const Node* node = doc.get(id);
    return node && combinableType(node->type);
  });
}

bool canFlatten(const KovraDocument& doc, const std::vector<std::string>& ids) {
  if (ids.size() != 1) return false;
  const Node* node = doc.get(ids[0]);
  // A vector node is refused because a vector node is what flattening produces.
  return node && combinableType(node->type) && node->type != NodeType::vector;
}

namespace {

// The world matrix of a node: its world transform, or a translation by its x and y
// when it has no parent to be placed in.
Matrix worldOf(const KovraDocument& doc, const Node& node) {
  if (!node.parent) return Matrix{1, 0, 0, 1, node.get(Field::x).numberOr(0), node.get(Field::y).numberOr(0)};
  return worldTransform(doc, node.id);
}

// The outlines that take part: fill outlines only, so a line contributes no area.
Path fillOutline(const KovraDocument& doc, const Node& node) {
  // The empty path still keeps its place among the operands, so a line that comes first in a
  // subtraction leaves nothing to cut from.
  if (node.type == NodeType::line) return Path{};
  return nodeWorldPath(node, worldOf(doc, node));
}

// The vector node carrying the result, placed at the result's bounds in `parent`.
Node resultNode(KovraDocument& doc, const Node& source, const std::optional<std::string>& parent,
                const PathBooleanResult& result, const std::string& name) {
  double x = result.bounds.x;
  double y = result.bounds.y;
  if (parent) {
    const Node* parentNode = doc.get(*parent);
    // The result's bounds are in world coordinates, which are used directly under a page or
    // without a parent. Under another parent its world origin is taken off: a result at (130,90)
    // in a frame at (100,50) gets x 30 and y 40.
    if (parentNode && parentNode->type != NodeType::page) {
      const Rectangle origin = worldBounds(doc, *parent);
      x -= origin.x;
      y -= origin.y;
    }
  }
  // With the even-odd rule a ring nested in another shows as a hole, whichever way either of them
  // runs.
  Record path{{"data", Value(result.data)}, {"closed", Value(true)}, {"fillRule", Value("evenodd")}};
  // Width and height are raised to at least 1, so a sliver 0.3 wide gets width 1 while its path
  // data keeps the real extent.
  Record init{{"name", Value(name)},
              {"x", Value(round2(x))},
              {"y", Value(round2(y))},
              {"width", Value(round2(std::max(1.0, result.bounds.width)))},
              {"height", Value(round2(std::max(1.0, result.bounds.height)))},
              {"paths", Value(List{Value(std::move(path))})}};
  for (Field field : {Field::fills, Field::strokes, Field::effects, Field::opacity, Field::blendMode}) {
    init.set(fieldName(field), source.get(field));
  }
  return doc.make(NodeType::vector, Value(std::move(init)));
}

// Gives the node's position among its parent's children, or -1 when it has no parent, the parent
// isn't found or doesn't list it.
std::int64_t indexIn(const KovraDocument& doc, const Node& node) {
  if (!node.parent) return -1;
  const Node* parent = doc.get(*node.parent);
  if (!parent) return -1;
  const auto it = std::find(parent->children.begin(), parent->children.end(), node.id);
  return it == parent->children.end() ? -1 : static_cast<std::int64_t>(it - parent->children.begin());
}

}  // namespace

// Returns the edit as a list of operations and applies none of them here. The first id decides the
// parent, the position and the styling of the result.
BooleanEdit combineShapes(KovraDocument& doc, const std::vector<std::string>& ids, BooleanOp op) {
  if (!canCombine(doc, ids)) throw KovraError("Select two or more shapes to combine");
  const std::string word = booleanCommandWord(op);
  std::vector<Path> shapes;
  for (const std::string& id : ids) shapes.push_back(fillOutline(doc, *doc.get(id)));
  PathBooleanResult result;
  try {
    result = pathsBoolean(shapes, op);
  } catch (const BooleanComplexityError&) {
    throw KovraError(word + ": these shapes are too complex to combine");
  }
  if (result.empty) throw KovraError(word + " produced an empty shape — nothing changed");
  const Node& first = *doc.get(ids[0]);
  Node node = resultNode(doc, first, first.parent, result, word);
  BooleanEdit edit;
  edit.label = word;
  // The id has to be copied before the node is moved into the insert operation below.
  edit.selection = node.id;
  edit.status = word + " of " + std::to_string(ids.size()) + (ids.size() == 1 ? " shape" : " shapes");
  // The insert goes ahead of the removals because its index was taken with the sources still in
  // place. With children A, B, C and B, C combined, index 1 gives A, new, B, C and then A, new.
  edit.ops.push_back(Operation::insert(std::move(node), first.parent, indexIn(doc, first)));
  for (const std::string& id : ids) edit.ops.push_back(Operation::remove(id));
  return edit;
}

// Replaces the shape by a vector node made of straight segments only, since pathToRings turns its
// curves into chords. The name and styling come from the source.
BooleanEdit flattenShape(KovraDocument& doc, const std::string& id) {
  if (!canFlatten(doc, {id})) throw KovraError("Select one shape to flatten");
  const Node& source = *doc.get(id);
  // One shape alone never enters the sweep, so no complexity failure can arise.
  const PathBooleanResult result = pathsBoolean({fillOutline(doc, source)}, BooleanOp::union_);
  // A line ends up here: canFlatten accepts it, but its outline is empty.
  if (result.empty) throw KovraError("That shape encloses no area");
  Node node = resultNode(doc, source, source.parent, result, std::string(source.get(Field::name).stringOr("")));
  BooleanEdit edit;
  edit.label = "Flatten";
  edit.selection = node.id;
  edit.status = "Flattened to an editable path";
  edit.ops.push_back(Operation::insert(std::move(node), source.parent, indexIn(doc, source)));
  edit.ops.push_back(Operation::remove(id));
  return edit;
}

}  // namespace kovra
