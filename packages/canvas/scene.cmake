# Scene: the page as the renderer and the tools see it (world transforms, bounds, clip
# chains, draw list, damage), the spatial index, the viewport camera, wheel input and the
# frame cache that repaints only what a pan, zoom step or edit changed.
set(KOVRA_SCENE_SOURCES
  src/scene.cpp
  src/scene-changes.cpp
  src/scene-rebuild.cpp
  src/scene-draw-list.cpp
  src/spatial-index.cpp
  src/viewport.cpp
  src/wheel.cpp
  src/frame-cache.cpp
  src/render-page.cpp
)
set(KOVRA_SCENE_TESTS
  tests/scene-test.cpp
  tests/spatial-index-test.cpp
  tests/viewport-test.cpp
  tests/frame-cache-test.cpp
  tests/render-page-test.cpp
)
# Real pixels from the Cairo surface (native only).
if(NOT EMSCRIPTEN)
  list(APPEND KOVRA_SCENE_TESTS tests/frame-cache-cairo-test.cpp)
endif()

# Benchmark: following one moved node on small and huge pages, and a first full build.
if(KOVRA_BUILD_BENCH)
  kovra_add_benchmark(scene-bench SOURCES bench/scene-bench.cpp DEPENDS kovra::canvas)
endif()

# Benchmark (native): the frame cache's pan and edit frames beside a full repaint, on Cairo.
if(KOVRA_BUILD_BENCH AND NOT EMSCRIPTEN)
  kovra_add_benchmark(frame-cache-bench SOURCES bench/frame-cache-bench.cpp DEPENDS kovra::canvas)
endif()
