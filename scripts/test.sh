#!/usr/bin/env bash
# Installs what is missing, then configures, builds and runs every test of each preset:
# native (optimised) and wasm (emscripten, tests under Node) unless presets are named.
#   bash scripts/test.sh                # native and wasm
#   bash scripts/test.sh native-asan    # sanitizers
# Benchmarks and fuzzers are not built here.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

bash scripts/setup.sh
# Clones in other folders (CI's fresh clone) reuse the same compiler cache.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
jobs=$(nproc)
presets=("$@")
if ((${#presets[@]} == 0)); then presets=(native wasm); fi

timings=()
for preset in "${presets[@]}"; do
  start=$SECONDS
  echo "== $preset: configure, build, test"
  cmake --preset "$preset"
  cmake --build --preset "$preset" -j"$jobs"
  ctest --preset "$preset" -j"$jobs"
  timings+=("$preset $((SECONDS - start))s")
done
echo "== done: ${timings[*]}"
