# Text layout: lines, sizes and editing geometry over a measuring interface (portable), and
# the native shaping port (HarfBuzz, FreeType, fontconfig).
set(KOVRA_TEXT_LAYOUT_SOURCES
  src/text-layout.cpp
  src/text-layout-text.cpp
  src/text-layout-size.cpp
  src/text-layout-editing.cpp
  src/text-layout-fonts.cpp
  src/text-layout-glyphs.cpp
  src/text-layout-draw.cpp
  src/text-layout-cache.cpp
  src/font-availability.cpp
)
set(KOVRA_TEXT_LAYOUT_NATIVE_SOURCES
  src/ports/text-shaping-harfbuzz.cpp
)
set(KOVRA_TEXT_LAYOUT_TESTS
  tests/text-layout-test.cpp
  tests/text-layout-editing-test.cpp
  tests/text-layout-draw-test.cpp
)
# The shaping tests load the test fonts by path (fonts-dejavu-core, fonts-droid-fallback,
# fonts-symbola from scripts/setup.sh), so layouts do not depend on fontconfig's setup.
if(NOT EMSCRIPTEN)
  list(APPEND KOVRA_TEXT_LAYOUT_SOURCES ${KOVRA_TEXT_LAYOUT_NATIVE_SOURCES})
  list(APPEND KOVRA_TEXT_LAYOUT_TESTS tests/text-layout-shaping-test.cpp)
endif()

# Cairo draws the shaped glyphs through its own FreeType font backend: the independent
# rasteriser the glyph outline test compares with (native only).
if(KOVRA_BUILD_TESTS AND NOT EMSCRIPTEN)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(KOVRA_TEXT_CAIRO QUIET IMPORTED_TARGET cairo-ft)
  if(KOVRA_TEXT_CAIRO_FOUND)
    list(APPEND KOVRA_TEXT_LAYOUT_TESTS tests/text-layout-cairo-test.cpp)
    function(kovra_text_layout_link_cairo)
      target_link_libraries(canvas-tests PRIVATE PkgConfig::KOVRA_TEXT_CAIRO)
    endfunction()
    cmake_language(DEFER CALL kovra_text_layout_link_cairo)
  else()
    message(WARNING "Cairo not found (libcairo2-dev): the glyph outline oracle test is left out")
  endif()
endif()

# Benchmark (native): layout over the HarfBuzz shaper beside HarfBuzz shaping the same text
# once, the floor any layout built on it pays.
if(KOVRA_BUILD_BENCH AND NOT EMSCRIPTEN)
  find_package(benchmark REQUIRED)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(KOVRA_TEXT_BENCH_HB REQUIRED IMPORTED_TARGET harfbuzz)
  add_executable(text-layout-bench bench/text-layout-bench.cpp)
  target_link_libraries(text-layout-bench PRIVATE kovra::canvas benchmark::benchmark PkgConfig::KOVRA_TEXT_BENCH_HB)
  kovra_warnings(text-layout-bench)
endif()

# libFuzzer target (clang; see packages/document-model/CMakeLists.txt): text content, runs
# and box settings from documents laid out, truncated and hit-tested. Seeds: fuzz/corpus/text-layout.
if(KOVRA_BUILD_FUZZ)
  kovra_add_fuzzer(text-layout-fuzz SOURCES fuzz/text-layout-fuzz.cpp DEPENDS kovra::canvas)
endif()
