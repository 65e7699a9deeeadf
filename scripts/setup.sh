#!/usr/bin/env bash
# Installs the Debian 12 packages that building and testing Kovra need, plus any package
# named on the command line (scripts/bench.sh adds what only benchmarks need).
# Idempotent: when every package is already installed it changes nothing and needs no network.
set -euo pipefail

packages=(
  cmake ninja-build g++ ccache git      # native build
  libgtest-dev libbenchmark-dev         # tests and benchmarks (GoogleTest sources also feed the wasm build)
  zlib1g-dev libdeflate-dev             # reference codecs for the Deflate tests and benchmarks
  libpolyclipping-dev                   # Clipper: independent oracle for boolean tests and benchmarks
  libcairo2-dev                         # Cairo: independent stroke rasteriser for the stroke outline tests, native drawing surface
  libpng-dev libjpeg-dev                # native image codecs (PNG read and write, JPEG read)
  librsvg2-bin                          # rsvg-convert: independent SVG rasteriser the golden images are checked against
  unicode-data                          # Unicode segmentation tests (GraphemeBreakTest.txt, WordBreakTest.txt)
  libharfbuzz-dev libfreetype-dev libfontconfig-dev   # native text shaping, glyph outlines and font lookup
  fonts-dejavu-core fonts-droid-fallback fonts-symbola  # test fonts: Latin and Arabic, CJK, emoji outlines
  libsimdjson-dev rapidjson-dev         # JSON DOM parsers the document file benchmark compares against
  clang libclang-rt-14-dev              # fuzzers and sanitizer runtimes
  emscripten nodejs                     # wasm build and its tests under Node
  chromium                              # the web app's browser test (headless, driven by playwright-core)
  "$@"
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if ((${#missing[@]} > 0)); then
  sudo=()
  if [[ $(id -u) -ne 0 ]]; then sudo=(sudo); fi
  echo "setup: installing ${missing[*]}"
  "${sudo[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The browser test drives Debian's Chromium through npm's playwright-core, which never
# downloads a browser of its own.
web_tests="$(dirname "${BASH_SOURCE[0]}")/../apps/web/tests"
if [[ ! -d "$web_tests/node_modules/playwright-core" ]]; then
  if command -v npm >/dev/null; then
    echo "setup: installing the browser test's npm packages"
    PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --prefix "$web_tests" --no-audit --no-fund
  else
    echo "setup: npm not found: the browser test will be skipped"
  fi
fi
