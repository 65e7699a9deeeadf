// Geometry paths benchmarks: tessellation beside earcut (run under Node on the same
// polygons, exported as JSON), and stroke outlining of a 10,000-point polyline beside
// Clipper's polyline offset. One run prints both sides and the ratios.
//
// earcut lives in bench/earcut (package.json pins it); install it once with
//   npm ci --prefix packages/canvas/bench/earcut
// The benchmark finds the script through KOVRA_EARCUT_DIR (set by CMake) and skips the
// earcut side, saying so, when Node or the package is missing.
//
// Figures (time ratio kovra / reference, same run; 15-core 2.45 GHz x86-64 shared with
// other builds, load 45-59; GCC 12 -O3 Release, Node 20.20, earcut 3.0.2, Clipper 6.4.2):
//   tessellation, triangles equal to earcut's in every case:
//     circle 10,000 vertices           0.31-0.33
//     jagged star 10,000 vertices      0.56-0.57
//     circle 10,000 with 40 holes      1.06-1.65
//     jagged star 100 vertices         0.22-0.26
//   stroke outline (miter joins, weight 4), area equal to Clipper's offset:
//     1,000-point polyline             9.0-15
//     10,000-point polyline            1.35-2.1

#include <benchmark/benchmark.h>
#include <polyclipping/clipper.hpp>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kovra/canvas/path.hpp"
#include "kovra/canvas/stroke-outline.hpp"
#include "kovra/canvas/tessellate.hpp"
#include "kovra/document-model/json.hpp"
#include "kovra/document-model/paint.hpp"
#include "../tests/polygon-fixtures.hpp"

using namespace kovra;

namespace {


struct NamedPolygon {
  std::string name;
  Polygon polygon;
};

const std::vector<NamedPolygon>& polygons() {
  static const std::vector<NamedPolygon> all = [] {
    std::vector<NamedPolygon> list;
    list.push_back({"circle-10000", {fixtures::regular(10000, 0, 0, 1000)}});
    list.push_back({"jagged-10000", {fixtures::jagged(10000, 1000, 7)}});
    list.push_back({"circle-10000-40-holes", fixtures::circleWithHoles()});
    list.push_back({"jagged-100", {fixtures::jagged(100, 100, 3)}});
    return list;
  }();
  return all;
}

void BM_Tessellate(benchmark::State& state) {
  const NamedPolygon& p = polygons()[std::size_t(state.range(0))];
  MultiPolygon input{p.polygon};
  std::size_t triangles = 0;
  for (auto _ : state) {
    std::vector<float> out = tessellatePolygons(input);
    triangles = out.size() / 6;
    benchmark::DoNotOptimize(out.data());
  }
  state.SetLabel(p.name);
  state.counters["triangles"] = double(triangles);
}
BENCHMARK(BM_Tessellate)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

// A gently winding polyline, as a long freehand stroke.
Path windingPolyline(int count) {
  Path path;
  for (int i = 0; i < count; ++i) {
    double x = i * 0.5, y = 40 * std::sin(i * 0.01) + 5 * std::sin(i * 0.13);
    if (i == 0)
      path.moveTo(x, y);
    else
      path.lineTo(x, y);
  }
  return path;
}

void BM_OutlineStroke(benchmark::State& state) {
  Path path = windingPolyline(int(state.range(0)));
  Value stroke = createStroke(parseJson(R"({"weight":4,"align":"center","join":"miter"})"));
  double area = 0;
  for (auto _ : state) {
    try {
      StrokeOutline out = outlineStroke(path, stroke);
      area = polygonArea(out.area);
      benchmark::DoNotOptimize(out.data.data());
    } catch (const BooleanComplexityError& error) {
      state.SkipWithError(error.what());
      break;
    }
  }
  state.counters["area"] = area;
}
BENCHMARK(BM_OutlineStroke)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ClipperOffsetPolyline(benchmark::State& state) {
  constexpr double K = 1000;  // Clipper works on integers: a thousandth of a unit
  Path path = windingPolyline(int(state.range(0)));
  ClipperLib::Path line;
  for (const PathPoint& p : path.points) line.push_back({ClipperLib::cInt(std::llround(p.x * K)), ClipperLib::cInt(std::llround(p.y * K))});
  double area = 0;
  for (auto _ : state) {
    ClipperLib::ClipperOffset offset(miterLimitForAngle(DEFAULT_MITER_ANGLE));
    offset.AddPath(line, ClipperLib::jtMiter, ClipperLib::etOpenButt);
    ClipperLib::Paths out;
    offset.Execute(out, 2 * K);
    area = 0;
    for (const auto& ring : out) area += ClipperLib::Area(ring);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["area"] = std::fabs(area) / (K * K);
}
BENCHMARK(BM_ClipperOffsetPolyline)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Records each run's time per iteration (ns) by name while printing as usual.
class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      nanoseconds[run.benchmark_name()] = run.GetAdjustedRealTime() * unitToNanoseconds(run.time_unit);
      labels[run.benchmark_name()] = run.report_label;
      auto triangles = run.counters.find("triangles");
      if (triangles != run.counters.end()) this->triangles[run.benchmark_name()] = triangles->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  static double unitToNanoseconds(benchmark::TimeUnit unit) {
    switch (unit) {
      case benchmark::kMicrosecond:
        return 1e3;
      case benchmark::kMillisecond:
        return 1e6;
      case benchmark::kSecond:
        return 1e9;
      default:
        return 1;
    }
  }
  std::map<std::string, double> nanoseconds, triangles;
  std::map<std::string, std::string> labels;
};

std::string polygonsJson() {
  std::ostringstream out;
  out.precision(17);
  out << "[";
  for (std::size_t i = 0; i < polygons().size(); ++i) {
    const NamedPolygon& p = polygons()[i];
    out << (i ? "," : "") << "{\"name\":\"" << p.name << "\",\"rings\":[";
    for (std::size_t r = 0; r < p.polygon.size(); ++r) {
      out << (r ? "," : "") << "[";
      for (std::size_t k = 0; k < p.polygon[r].size(); ++k)
        out << (k ? "," : "") << "[" << p.polygon[r][k].x << "," << p.polygon[r][k].y << "]";
      out << "]";
    }
    out << "]}";
  }
  out << "]";
  return out.str();
}

void compareWithEarcut(const RecordingReporter& reporter) {
  std::string dir = KOVRA_EARCUT_DIR;
  std::string input = "/tmp/kovra-earcut-polygons.json";
  std::ofstream(input) << polygonsJson();
  std::string command = "node " + dir + "/earcut-bench.mjs " + input + " 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) {
    std::printf("earcut: could not start Node\n");
    return;
  }
  std::printf("\n%-24s %12s %12s %14s %14s %10s\n", "polygon", "triangles", "earcut", "kovra ns", "earcut ns",
              "kovra/earcut");
  char line[4096];
  while (std::fgets(line, sizeof line, pipe.get())) {
    Value row;
    try {
      row = parseJson(line);
    } catch (const JsonError&) {
      std::printf("earcut: %s", line);  // Node or the package is missing: say what it said
      continue;
    }
    std::string name(row["name"].asString());
    for (std::size_t i = 0; i < polygons().size(); ++i) {
      if (polygons()[i].name != name) continue;
      std::string key = "BM_Tessellate/" + std::to_string(i);
      double ours = reporter.nanoseconds.count(key) ? reporter.nanoseconds.at(key) : 0;
      double theirs = row["nsPerRun"].asNumber();
      std::printf("%-24s %12.0f %12.0f %14.0f %14.0f %10.2f\n", name.c_str(),
                  reporter.triangles.count(key) ? reporter.triangles.at(key) : 0, row["triangles"].asNumber(), ours,
                  theirs, theirs > 0 ? ours / theirs : 0);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* points : {"1000", "10000"}) {
    double outline = reporter.nanoseconds[std::string("BM_OutlineStroke/") + points];
    double clipper = reporter.nanoseconds[std::string("BM_ClipperOffsetPolyline/") + points];
    if (outline > 0 && clipper > 0)
      std::printf("\nstroke outline of a %s-point polyline: kovra/Clipper offset time ratio %.2f\n", points,
                  outline / clipper);
  }
  if (reporter.nanoseconds.count("BM_Tessellate/0")) compareWithEarcut(reporter);
  benchmark::Shutdown();
  return 0;
}
