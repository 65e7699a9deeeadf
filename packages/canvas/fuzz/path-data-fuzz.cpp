// Feeds random text to the path data reader. Whatever it reads must be a well-formed path
// (points per verb, finite coordinates), must write out as text that reads back to the
// same commands and writes identically, and must survive every consumer of paths:
// flattening, tracing, segment form, corner rounding, polylines, dashes and stroke pieces.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "kovra/canvas/corner-rounding.hpp"
#include "kovra/canvas/node-geometry.hpp"
#include "kovra/canvas/path-data.hpp"
#include "kovra/canvas/polylines.hpp"
#include "kovra/canvas/stroke-outline.hpp"
#include "kovra/document-model/json.hpp"
#include "kovra/document-model/paint.hpp"

using namespace kovra;

namespace {

void fail(const char* what) {
  std::fprintf(stderr, "path-data-fuzz: %s\n", what);
  std::abort();
}

void checkWellFormed(const Path& path) {
  std::size_t points = 0;
  for (PathVerb verb : path.verbs) points += pathVerbPointCount(verb);
  if (points != path.points.size()) fail("the point count does not match the verbs");
  for (const PathPoint& p : path.points)
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) fail("a coordinate is not finite");
}

class CountingSink : public PathSink {
 public:
  void moveTo(double, double) override { ++calls; }
  void lineTo(double, double) override { ++calls; }
  void bezierCurveTo(double, double, double, double, double, double) override { ++calls; }
  void closePath() override { ++calls; }
  std::size_t calls = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(bytes), size);
  Path path = parsePathData(text);
  checkWellFormed(path);

  std::string written = pathToSvgData(path);
  Path again = parsePathData(written);
  if (again.verbs != path.verbs) fail("written data reads back as other commands");
  if (pathToSvgData(again) != written) fail("writing is not stable");

  Path flat = flattenPath(path);
  checkWellFormed(flat);
  for (PathVerb verb : flat.verbs)
    if (verb == PathVerb::horizontal || verb == PathVerb::vertical || verb == PathVerb::arc)
      fail("flattening left a horizontal, vertical or arc command");
  CountingSink sink;
  tracePathCommands(sink, path);

  // Keep the heavier consumers to paths of modest extent so that a run stays quick.
  bool modest = path.points.size() <= 64;
  for (const PathPoint& p : path.points) modest = modest && std::fabs(p.x) < 1e4 && std::fabs(p.y) < 1e4;
  if (!modest) return 0;
  std::size_t anchors = pathAnchorCount(path);
  std::vector<double> radii(anchors, 3);
  checkWellFormed(roundPathCorners(path, radii));
  pathEnds(path);
  for (const Polyline& polyline : pathToPolylines(path)) {
    if (polyline.points.size() < 2) fail("a polyline has fewer than 2 points");
    dashPolyline(polyline.points, polyline.closed, {3, 2});
    offsetClosedPolyline(polyline.points, 1);
  }
  static const Value stroke = createStroke(parseJson(R"({"weight":2,"join":"round","cap":"square","dash":[4,1]})"));
  strokePieces(path, stroke);
  capMarks(path, stroke);
  return 0;
}
