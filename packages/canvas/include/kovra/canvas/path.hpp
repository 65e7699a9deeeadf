#pragma once
// Path: the one outline representation shared by node outlines, booleans,
// stroke outlining, rendering and export.
//
// A path is an ordered list of commands stored as two arrays laid out for the
// loops that read them: one verb per command and the points the verbs consume,
// in order. Every coordinate is absolute, in node-local space (x right, y down).
//
//   verb        points  meaning
//   move        1       start a new contour at the point
//   line        1       straight line to the point
//   horizontal  1       horizontal line; the point is (x, current y), resolved when added
//   vertical    1       vertical line; the point is (current x, y), resolved when added
//   cubic       3       cubic Bezier: control 1, control 2, end
//   arc         3       elliptical arc with SVG parameters: (rx, ry), (rotation in degrees,
//                       flag bits: 1 = large arc, 2 = sweep), end
//   close       0       close the contour back to the point of its move
//
// Storing the resolved point of `horizontal` and `vertical` keeps every verb's end
// point one read away while still writing H and V back out. After `close` the
// current point is the contour's start; a drawing command after `close` without a
// new `move` begins a new contour there (the SVG rules). The builder methods keep
// the two arrays consistent; code that fills them directly must keep the counts
// of `pathVerbPointCount` per verb.
//
// A default Path is empty and allocates nothing.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kovra {

struct PathPoint {
  double x = 0;
  double y = 0;
  friend bool operator==(const PathPoint&, const PathPoint&) = default;
};

enum class PathVerb : std::uint8_t { move, line, horizontal, vertical, cubic, arc, close };

/// Points consumed by one verb.
constexpr std::size_t pathVerbPointCount(PathVerb verb) noexcept {
  switch (verb) {
    case PathVerb::cubic:
    case PathVerb::arc:
      return 3;
    case PathVerb::close:
      return 0;
    default:
      return 1;
  }
}

/// Arc parameters unpacked from an arc command's first two points.
struct ArcParameters {
  double rx = 0;
  double ry = 0;
  double rotation = 0;  // degrees
  bool largeArc = false;
  bool sweep = false;
};

struct Path {
  std::vector<PathVerb> verbs;
  std::vector<PathPoint> points;

  bool empty() const noexcept { return verbs.empty(); }
  std::size_t size() const noexcept { return verbs.size(); }
  void clear() noexcept;
  void reserve(std::size_t verbCount, std::size_t pointCount);

  void moveTo(double x, double y);
  void lineTo(double x, double y);
  void horizontalTo(double x);
  void verticalTo(double y);
  void cubicTo(double x1, double y1, double x2, double y2, double x, double y);
  void arcTo(double rx, double ry, double rotation, bool largeArc, bool sweep, double x, double y);
  void close();
  /// Appends every command of other.
  void append(const Path& other);

  /// The current point after the last command (0, 0 for an empty path).
  PathPoint currentPoint() const noexcept;

  /// The start of the contour the next drawing command continues (0, 0 when none).
  PathPoint contourStart() const noexcept;

  friend bool operator==(const Path&, const Path&) = default;
};

/// One command as read back from a Path: its verb and a pointer to its points.
struct PathCommandView {
  PathVerb verb;
  const PathPoint* pts;
  PathPoint end() const noexcept { return verb == PathVerb::close ? PathPoint{} : pts[pathVerbPointCount(verb) - 1]; }
  ArcParameters arc() const noexcept;
};

/// Calls visit(PathCommandView) for every command in order.
template <typename Visit>
void forEachCommand(const Path& path, Visit&& visit) {
  const PathPoint* p = path.points.data();
  for (PathVerb verb : path.verbs) {
    visit(PathCommandView{verb, p});
    p += pathVerbPointCount(verb);
  }
}

/// Receiver of a traced path, named as on a 2D drawing surface.
class PathSink {
 public:
  virtual ~PathSink() = default;
  virtual void moveTo(double x, double y) = 0;
  virtual void lineTo(double x, double y) = 0;
  virtual void bezierCurveTo(double x1, double y1, double x2, double y2, double x, double y) = 0;
  virtual void closePath() = 0;
};

/// A sink that appends what is traced into it to a path (move, line, cubic and close).
class PathWriter final : public PathSink {
 public:
  explicit PathWriter(Path& out) : out_(out) {}
  void moveTo(double x, double y) override { out_.moveTo(x, y); }
  void lineTo(double x, double y) override { out_.lineTo(x, y); }
  void bezierCurveTo(double x1, double y1, double x2, double y2, double x, double y) override {
    out_.cubicTo(x1, y1, x2, y2, x, y);
  }
  void closePath() override { out_.close(); }

 private:
  Path& out_;
};

/// Appends the arc from (x0, y0) as cubic curves to out: nothing when the end point
/// equals the start, one line when a radius is 0, else one cubic per quarter turn or less.
void arcToCurves(double x0, double y0, const ArcParameters& arc, PathPoint end, Path& out);
Path arcToCurves(double x0, double y0, const ArcParameters& arc, PathPoint end);

/// The same path with only move, line, cubic and close: horizontal and vertical
/// become lines, arcs become cubics. Returns a copy of the input when it has none.
Path flattenPath(const Path& path);

/// Replays the path into the sink (arcs as curves, horizontal and vertical as lines).
void tracePathCommands(PathSink& sink, const Path& path);

}  // namespace kovra
