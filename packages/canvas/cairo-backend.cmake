# Cairo backend: the native drawing surface on a Cairo image surface, PNG and JPEG codecs
# (libpng, libjpeg), the golden-image tests of the whole drawing pipeline and the render
# benchmark. The style-sheet value readers and the box blur it uses are portable.
set(KOVRA_CAIRO_BACKEND_SOURCES
  src/css-values.cpp
  src/box-blur.cpp
)
set(KOVRA_CAIRO_BACKEND_TESTS
  tests/css-values-test.cpp
  tests/box-blur-test.cpp
)
if(NOT EMSCRIPTEN)
  list(APPEND KOVRA_CAIRO_BACKEND_SOURCES
    src/ports/drawing-surface-cairo.cpp
    src/ports/drawing-surface-cairo-paint.cpp
    src/ports/drawing-surface-cairo-effects.cpp
    src/ports/drawing-surface-cairo-blit.cpp
    src/ports/drawing-surface-cairo-steps.cpp
    src/ports/drawing-surface-cairo-text.cpp
    src/ports/image-codec-libpng.cpp
    src/ports/image-codec-libjpeg.cpp
  )
  list(APPEND KOVRA_CAIRO_BACKEND_TESTS
    tests/drawing-surface-cairo-test.cpp
    tests/drawing-surface-cairo-blit-test.cpp
    tests/image-codec-test.cpp
    tests/golden-test.cpp
  )
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(KOVRA_CAIRO_BACKEND REQUIRED IMPORTED_TARGET cairo libpng)
  find_package(JPEG REQUIRED)
  find_package(ZLIB REQUIRED)
  # The package target exists only once every area is read.
  function(kovra_cairo_backend_link)
    target_link_libraries(kovra_canvas PRIVATE PkgConfig::KOVRA_CAIRO_BACKEND JPEG::JPEG)
    if(TARGET canvas-tests)
      # The codec tests build their PNG files with zlib and JPEGs with libjpeg's encoder.
      target_link_libraries(canvas-tests PRIVATE PkgConfig::KOVRA_CAIRO_BACKEND JPEG::JPEG ZLIB::ZLIB)
      # Golden images: fixtures and stored pictures in tests/golden, failures written to the build folder.
      target_compile_definitions(canvas-tests PRIVATE KOVRA_GOLDEN_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/golden"
                                                      KOVRA_GOLDEN_OUT="${CMAKE_CURRENT_BINARY_DIR}/golden-out")
    endif()
  endfunction()
  cmake_language(DEFER CALL kovra_cairo_backend_link)
endif()

# Render benchmark (native): the renderer on Cairo beside the same fills and strokes issued
# straight to Cairo, and a file to a PNG beside rsvg-convert.
if(KOVRA_BUILD_BENCH AND NOT EMSCRIPTEN)
  kovra_add_benchmark(render-bench SOURCES bench/render-bench.cpp DEPENDS kovra::canvas PkgConfig::KOVRA_CAIRO_BACKEND)
endif()

# libFuzzer target of the image decoders (clang; see packages/document-model/CMakeLists.txt).
# Seeds: fuzz/corpus/image-decode.
if(KOVRA_BUILD_FUZZ AND NOT EMSCRIPTEN)
  kovra_add_fuzzer(image-decode-fuzz SOURCES fuzz/image-decode-fuzz.cpp DEPENDS kovra::canvas)
endif()
