# The editing canvas's repaint scheduling (CanvasSurface): platform-neutral C++ over the
# canvas package, so it and its tests build natively and to wasm. Included from the
# top-level CMakeLists.txt in both builds, like files.cmake.

set(_kovra_web_canvas_dir ${CMAKE_CURRENT_LIST_DIR})

add_library(kovra-web-canvas STATIC
  ${_kovra_web_canvas_dir}/src/canvas-surface.cpp
)
add_library(kovra::web-canvas ALIAS kovra-web-canvas)
target_include_directories(kovra-web-canvas PUBLIC ${_kovra_web_canvas_dir}/src)
target_link_libraries(kovra-web-canvas PUBLIC kovra::canvas kovra::document-model)
kovra_warnings(kovra-web-canvas)

if(KOVRA_BUILD_TESTS)
  kovra_add_test(web-canvas-tests SOURCES ${_kovra_web_canvas_dir}/tests/canvas-surface-test.cpp
                 DEPENDS kovra::web-canvas)
  # The recording drawing surface of the canvas package's tests.
  target_include_directories(web-canvas-tests PRIVATE ${PROJECT_SOURCE_DIR}/packages/canvas/tests)
endif()
