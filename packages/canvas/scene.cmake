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
)
set(KOVRA_SCENE_TESTS
  tests/scene-test.cpp
  tests/spatial-index-test.cpp
  tests/viewport-test.cpp
  tests/frame-cache-test.cpp
)

# Benchmark: following one moved node on small and huge pages, and a first full build.
if(KOVRA_BUILD_BENCH)
  kovra_add_benchmark(scene-bench SOURCES bench/scene-bench.cpp DEPENDS kovra::canvas)
endif()
