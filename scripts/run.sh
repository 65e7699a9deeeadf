#!/usr/bin/env bash
# Installs what is missing, builds the kovra tool (native, optimised) and runs it.
#   bash scripts/run.sh                 # renders examples/showcase-render.kov to build/showcase-render.png
#   bash scripts/run.sh info examples/sample.json
#   bash scripts/run.sh new Demo -o demo.json
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

bash scripts/setup.sh
# Clones in other folders (CI's fresh clone) reuse the same compiler cache.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
cmake --preset native >/dev/null
cmake --build --preset native --target kovra -j"$(nproc)"

if (($# == 0)); then set -- render examples/showcase-render.kov -o build/showcase-render.png; fi
exec build/native/apps/cli/kovra "$@"
