# Renderer: the portable 2D renderer over the drawing surface, image paint helpers and the
# software blur.
set(KOVRA_RENDERER_SOURCES
  src/canvas2d-renderer.cpp
  src/canvas2d-renderer-clip.cpp
  src/canvas2d-renderer-colours.cpp
  src/canvas2d-renderer-effects.cpp
  src/canvas2d-renderer-facts.cpp
  src/canvas2d-renderer-fast.cpp
  src/canvas2d-renderer-geometry.cpp
  src/canvas2d-renderer-gradient-data.cpp
  src/canvas2d-renderer-grid.cpp
  src/canvas2d-renderer-node.cpp
  src/canvas2d-renderer-paint.cpp
  src/canvas2d-renderer-steps.cpp
  src/canvas2d-renderer-stroke.cpp
  src/canvas2d-renderer-text.cpp
  src/image-adjust.cpp
  src/soft-blur.cpp
)
set(KOVRA_RENDERER_TESTS
  tests/canvas2d-renderer-test.cpp
  tests/canvas2d-renderer-scene-test.cpp
  tests/image-adjust-test.cpp
  tests/soft-blur-test.cpp
)
# Pixels through the native Cairo surface.
if(NOT EMSCRIPTEN)
  list(APPEND KOVRA_RENDERER_TESTS tests/canvas2d-renderer-cairo-test.cpp tests/canvas2d-renderer-steps-test.cpp)
endif()
