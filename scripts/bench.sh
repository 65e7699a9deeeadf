#!/usr/bin/env bash
# Installs what is missing, builds the benchmarks (optimised), runs them pinned to one CPU
# and prints their ratios with packages/document-model/bench/report.mjs.
#   bash scripts/bench.sh            # native benchmarks, and the store benchmark as wasm under Node
#   bash scripts/bench.sh --native   # native only
# Results: build/bench/results/*.json (Google Benchmark JSON; the wasm runs use
# tools/benchmark-lite, which writes the same shape). KOVRA_BENCH_CPU picks the CPU.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

wasm=1
for arg in "$@"; do
  case "$arg" in
    --native) wasm=0 ;;
    *) echo "usage: bash scripts/bench.sh [--native]" >&2; exit 2 ;;
  esac
done

# Benchmarks also compare against nlohmann::json.
bash scripts/setup.sh nlohmann-json3-dev

export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
jobs=$(nproc)
results=build/bench/results
mkdir -p "$results"
rm -f "$results"/*.json

echo "== configure and build build/bench (native, Release)"
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKOVRA_BUILD_BENCH=ON -DKOVRA_BUILD_TESTS=OFF >/dev/null
cmake --build build/bench -j"$jobs" --target document-model-bench value-representation-bench

if ((wasm)); then
  echo "== configure and build build/bench-wasm (emscripten, Release)"
  export NODE_PATH=/usr/share/nodejs
  cmake -S . -B build/bench-wasm -G Ninja -DCMAKE_BUILD_TYPE=Release -DKOVRA_BUILD_BENCH=ON -DKOVRA_BUILD_TESTS=OFF \
    --toolchain /usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake >/dev/null
  cmake --build build/bench-wasm -j"$jobs" --target document-model-bench
fi

# One CPU for every run, the last one this process may use: the machine is shared, and
# a pinned run is not migrated between cores mid-measurement.
pin=()
if command -v taskset >/dev/null; then
  cpu=${KOVRA_BENCH_CPU:-$(awk '/^Cpus_allowed_list/ { n = split($2, cpus, /[,-]/); print cpus[n] }' /proc/self/status)}
  if [[ -n $cpu ]] && taskset -c "$cpu" true 2>/dev/null; then pin=(taskset -c "$cpu"); fi
fi
echo "== running${pin:+ on CPU $cpu} (3 repetitions each, medians reported)"

native=build/bench/packages/document-model
for bench in document-model value-representation; do
  echo "-- $bench-bench"
  "${pin[@]}" "$native/$bench-bench" --benchmark_format=json --benchmark_repetitions=3 >"$results/$bench-native.json"
done
if ((wasm)); then
  # benchmark-lite has no repetitions: three runs, pooled by the report.
  for run in 1 2 3; do
    echo "-- document-model-bench (wasm) run $run"
    "${pin[@]}" node cmake/run-wasm-test.mjs build/bench-wasm/packages/document-model/document-model-bench.js \
      --benchmark_format=json >"$results/document-model-wasm-$run.json"
  done
fi

echo
flags=$(sed -n 's/^CMAKE_CXX_FLAGS_RELEASE:[A-Z]*=//p' build/bench/CMakeCache.txt)
echo "compiler: $(c++ --version | head -n 1); Release flags: $flags"
node packages/document-model/bench/report.mjs "$results"/*.json
