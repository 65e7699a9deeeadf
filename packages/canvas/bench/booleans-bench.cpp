// Polygon booleans beside Clipper (libpolyclipping 6.4), in one run: union and
// intersection of two overlapping jagged circles of 1,000 and of 100,000 vertices each
// (simple, star-shaped rings whose outlines cross a few times at 1,000 vertices and
// hundreds of times at 100,000, where the jitter exceeds the spacing). Clipper gets
// the same rings on integer coordinates scaled by 2^30, converted before timing; both
// fill even-odd. Report the ratio kovra / clipper per case.
//
// Measured (AMD EPYC, 15 cores shared with other work, pinned with taskset; GCC 12.2 -O3,
// Clipper 6.4 from Debian 12); 1,000 vertices: medians of 10 repetitions, 100,000: one run:
//   1,000 vertices    union 0.71 ms = 0.97x Clipper, intersection 0.54 ms = 0.74x Clipper
//   100,000 vertices  union 192 ms = 0.03x Clipper, intersection 245 ms = 0.05x Clipper

#include <benchmark/benchmark.h>

#include <map>

#include "../tests/boolean-cases.hpp"
#include "../tests/clipper-oracle.hpp"
#include "kovra/canvas/polygon-boolean.hpp"

namespace {

using namespace kovra;

struct Pair {
  MultiPolygon a, b;
  ClipperLib::Paths clipperA, clipperB;
};

const Pair& pair(std::size_t vertices) {
  static std::map<std::size_t, Pair> cache;
  auto it = cache.find(vertices);
  if (it == cache.end()) {
    Pair p;
    p.a = {{boolean_cases::jaggedCircle(vertices, 0, 0, 1000, 0.01, 11)}};
    p.b = {{boolean_cases::jaggedCircle(vertices, 300, 100, 1000, 0.01, 12)}};
    p.clipperA = clipper_oracle::toPaths(p.a);
    p.clipperB = clipper_oracle::toPaths(p.b);
    it = cache.emplace(vertices, std::move(p)).first;
  }
  return it->second;
}

void kovraBoolean(benchmark::State& state, BooleanOp op) {
  const Pair& p = pair(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(polygonBoolean(p.a, p.b, op));
}

void clipperBoolean(benchmark::State& state, BooleanOp op) {
  const Pair& p = pair(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(clipper_oracle::run(p.clipperA, p.clipperB, op));
}

void BM_Union_kovra(benchmark::State& s) { kovraBoolean(s, BooleanOp::union_); }
void BM_Union_clipper(benchmark::State& s) { clipperBoolean(s, BooleanOp::union_); }
void BM_Intersection_kovra(benchmark::State& s) { kovraBoolean(s, BooleanOp::intersection); }
void BM_Intersection_clipper(benchmark::State& s) { clipperBoolean(s, BooleanOp::intersection); }

BENCHMARK(BM_Union_kovra)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Union_clipper)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Intersection_kovra)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Intersection_clipper)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
