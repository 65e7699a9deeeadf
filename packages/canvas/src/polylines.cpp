/*
 * Turns paths into polylines and reworks them: curves are flattened by recursive halving, lines
 * are cut into dashes, and closed rings are offset through detail::offsetRing. pathToPolylines
 * hands a PolylineWriter to tracePathCommands; the writer gathers points in one current polyline
 * and moves it to the result when a subpath ends. Flattening appends to a point list that should
 * already end at the curve's start. dashPolyline takes plain points, so it can work on the points
 * of those polylines.
 */
#include "kovra/canvas/polylines.hpp"

#include <cmath>

#include "ring-offset.hpp"

namespace kovra {

namespace {

PathPoint mid(PathPoint a, PathPoint b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }

void pushDistinct(std::vector<PathPoint>& out, PathPoint p) {
  if (out.empty() || !(out.back() == p)) out.push_back(p);
}

bool isFlat(PathPoint p0, PathPoint p1, PathPoint p2, PathPoint p3, double flatness) {
  double dx = p3.x - p0.x, dy = p3.y - p0.y;
  double d2 = dx * dx + dy * dy;
  // With the ends closer than 1e-6 there is no usable chord direction, so the control points are
  // measured from p0 instead.
  if (d2 < 1e-12) {
    return std::hypot(p1.x - p0.x, p1.y - p0.y) <= flatness && std::hypot(p2.x - p0.x, p2.y - p0.y) <= flatness;
  }
  // Each cross product is a control point's distance from the chord line times the chord length,
  // so the limit is scaled by that length rather than dividing here.
  double c1 = std::fabs((p1.x - p0.x) * dy - (p1.y - p0.y) * dx);
  double c2 = std::fabs((p2.x - p0.x) * dy - (p2.y - p0.y) * dx);
  return std::max(c1, c2) <= flatness * std::sqrt(d2);
}

void subdivide(std::vector<PathPoint>& out, PathPoint p0, PathPoint p1, PathPoint p2, PathPoint p3, double flatness,
               int depth) {
  // The depth limit ends the recursion even if the test never passes, at up to 2^18 pieces. Only
  // p3 is added, since p0 is the end of the piece before.
  if (depth >= 18 || isFlat(p0, p1, p2, p3, flatness)) {
    pushDistinct(out, p3);
    return;
  }
  PathPoint a = mid(p0, p1), b = mid(p1, p2), c = mid(p2, p3);
  PathPoint d = mid(a, b), e = mid(b, c), m = mid(d, e);
  subdivide(out, p0, a, d, m, flatness, depth + 1);
  subdivide(out, m, e, c, p3, flatness, depth + 1);
}

}  // namespace

void flattenCubic(std::vector<PathPoint>& out, PathPoint p0, PathPoint p1, PathPoint p2, PathPoint p3,
                  double flatness) {
  subdivide(out, p0, p1, p2, p3, flatness, 0);
}

namespace {

// Collects traced commands (horizontal, vertical and arcs already converted) as polylines.
class PolylineWriter final : public PathSink {
 public:
  PolylineWriter(std::vector<Polyline>& out, double flatness) : out_(out), flatness_(flatness) {}
  void moveTo(double x, double y) override {
    finish(false);
    at_ = start_ = {x, y};
    current_.points.push_back(at_);
  }
  void lineTo(double x, double y) override {
    begin();
    pushDistinct(current_.points, {x, y});
    at_ = {x, y};
  }
  void bezierCurveTo(double x1, double y1, double x2, double y2, double x, double y) override {
    begin();
    flattenCubic(current_.points, at_, {x1, y1}, {x2, y2}, {x, y}, flatness_);
    at_ = {x, y};
  }
  void closePath() override {
    finish(true);
    at_ = start_;
  }
  void finish(bool closed) {
    if (current_.points.size() >= 2) {
      current_.closed = closed;
      out_.push_back(std::move(current_));
    }
    // Also drops a lone point, so a moveTo with nothing drawn after it yields no polyline.
    current_ = Polyline{};
  }

 private:
  // Drawing that goes on after closePath has no moveTo of its own; it starts at at_, which
  // closePath set back to the subpath's start.
  void begin() {
    if (current_.points.empty()) current_.points.push_back(at_);
  }
  std::vector<Polyline>& out_;
  double flatness_;
  Polyline current_;
  PathPoint at_, start_;
};

}  // namespace

std::vector<Polyline> pathToPolylines(const Path& path, double flatness) {
  std::vector<Polyline> result;
  PolylineWriter writer(result, flatness);
  tracePathCommands(writer, path);
  // No later moveTo flushes the last open subpath, so it is done here.
  writer.finish(false);
  return result;
}

std::vector<Polyline> dashPolyline(const std::vector<PathPoint>& input, bool closed, const std::vector<double>& pattern,
                                   double offset) {
  std::vector<Polyline> out;
  std::vector<double> dashes;
  double period = 0;
  for (double entry : pattern)
    if (entry >= 0) {
      dashes.push_back(entry);
      period += entry;
    }
  if (dashes.empty() || !(period > 0) || !std::isfinite(period)) {
    if (input.size() >= 2) out.push_back({input, closed});
    return out;
  }
  // Even indexes are dashes and odd ones gaps, so an odd list is doubled: {4, 2, 1} becomes 4 on,
  // 2 off, 1 on, 4 off, 2 on, 1 off, with period 14.
  if (dashes.size() % 2 == 1) {
    dashes.insert(dashes.end(), dashes.begin(), dashes.end());
    period *= 2;
  }
  std::vector<PathPoint> points = input;
  if (closed && points.size() >= 2 && !(points.back() == points.front())) points.push_back(points.front());

  double skip = std::isfinite(offset) ? std::fmod(offset, period) : 0;
  // With pattern {6, 4} and offset -3, skip becomes 7: the loop passes the 6 and leaves 1, so the
  // line starts in the gap with 3 remaining.
  if (skip < 0) skip += period;
  std::size_t index = 0;
  // Skip whole entries; a zero-length entry at the very start is kept (a dot there).
  for (std::size_t guard = 0; guard < 2 * dashes.size() && skip >= dashes[index] && (dashes[index] > 0 || skip > 0);
       ++guard) {
    skip -= dashes[index];
    index = (index + 1) % dashes.size();
  }
  double remaining = dashes[index] - skip;
  bool on = index % 2 == 0;
  std::vector<PathPoint> run;
  if (on && !points.empty()) run.push_back(points[0]);
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    PathPoint a = points[i], b = points[i + 1];
    double length = std::hypot(b.x - a.x, b.y - a.y);
    if (length == 0) continue;
    double position = 0;
    // An entry ending within 1e-9 of the segment's end is carried over, so no stray dot starts at
    // the end of the line.
    while (remaining <= length - position - 1e-9) {
      position += remaining;
      double t = position / length;
      PathPoint p{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
      if (on) {
        // A dash that ended on a vertex has that point already; a dot keeps its copy.
        if (run.size() < 2 || !(run.back() == p)) run.push_back(p);
        if (run.size() >= 2) out.push_back({std::move(run), false});
        run.clear();
      } else {
        run.assign(1, p);
      }
      on = !on;
      index = (index + 1) % dashes.size();
      remaining = dashes[index];
    }
    remaining -= length - position;
    if (on) run.push_back(b);
  }
  if (on && run.size() >= 2) out.push_back({std::move(run), false});
  return out;
}

std::vector<PathPoint> offsetClosedPolyline(const std::vector<PathPoint>& points, double distance) {
  if (points.size() < 3 || distance == 0) return points;
  // The miter is capped at ten times the distance.
  static constexpr detail::RingOffsetRule RULE{[](double d, double cosine) {
                                                 // A cosine of 0.5 gives 2d and 0.05 gives 10d; the
                                                 // first branch keeps zero and negative cosines out
                                                 // of the division.
                                                 return cosine <= 1e-6 ? d * 10 : d * std::min(1 / cosine, 10.0);
                                               },
                                               false};
  return detail::offsetRing(points, distance, RULE);
}

}  // namespace kovra
