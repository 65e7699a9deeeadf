#pragma once
// The geometry strokes need beside the outline: the inset a stroke is traced
// at, the bands of double, groove and ridge strokes, the clip regions of
// strokes with individual side weights, the open ends of a path and the marks
// (caps and arrowheads) drawn on them. Strokes are the node model's stroke
// records (weight, align, style, cap, capStart, sides, ...).

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "kovra/canvas/path.hpp"
#include "kovra/document-model/nodes.hpp"

namespace kovra {

/// Lightening (positive) or darkening (negative) of the halves of groove and ridge strokes.
constexpr double RELIEF = 0.34;

struct StrokeBand {
  double offset = 0;  // added to the stroke's base inset
  double weight = 0;
  double shade = 0;
};

struct StrokeSide {
  std::string_view side;  // "top", "right", "bottom" or "left"
  double weight = 0;
  double inset = 0;
  std::vector<PathPoint> clip;  // the side's stroke is drawn only inside this polygon
};

struct PathEnd {
  double x = 0;
  double y = 0;
  double angle = 0;  // pointing out of the path along its tangent
};

struct PathEnds {
  PathEnd start;
  PathEnd end;
};

struct CapMark {
  enum class Kind : unsigned char { fill, stroke, disc };
  Kind kind = Kind::fill;
  std::vector<PathPoint> points;               // fill
  std::vector<std::vector<PathPoint>> lines;   // stroke
  double x = 0, y = 0, radius = 0;             // disc
};

struct Segment {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

double insetForWeight(const Value& stroke, double weight);
double strokeInset(const Value& stroke, const Node& node);
std::optional<std::vector<StrokeBand>> strokeBands(const Value& stroke);
std::optional<std::vector<StrokeSide>> strokeSideGeometry(const Node& node, const Value& stroke);

/// The open ends of the path's first contour; nothing when it is closed or has fewer than two points.
std::optional<PathEnds> pathEnds(const Path& path);
std::optional<CapMark> capMark(std::string_view cap, const PathEnd& end, double weight);
std::vector<CapMark> capMarks(const Path& path, const Value& stroke);
std::array<Segment, 2> arrowBarbs(const PathEnd& end, double weight);

}  // namespace kovra
