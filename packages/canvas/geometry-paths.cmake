# Sources and tests of this area (paths relative to the package folder).
set(KOVRA_GEOMETRY_PATHS_SOURCES
  src/path.cpp
  src/path-data.cpp
  src/corner-rounding.cpp
  src/node-path.cpp
  src/node-geometry.cpp
  src/tessellate.cpp
  src/polylines.cpp
  src/stroke-outline.cpp
)
set(KOVRA_GEOMETRY_PATHS_TESTS
  tests/path-test.cpp
  tests/path-data-test.cpp
  tests/corner-rounding-test.cpp
  tests/node-path-test.cpp
  tests/node-geometry-test.cpp
  tests/tessellate-test.cpp
  tests/stroke-outline-test.cpp
)

# Cairo is the independent rasteriser the stroke outline tests compare with (native only).
if(KOVRA_BUILD_TESTS AND NOT EMSCRIPTEN)
  find_package(PkgConfig QUIET)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(KOVRA_CAIRO QUIET IMPORTED_TARGET cairo)
  endif()
  if(KOVRA_CAIRO_FOUND)
    list(APPEND KOVRA_GEOMETRY_PATHS_TESTS tests/stroke-outline-cairo-test.cpp)
    function(kovra_geometry_paths_link_cairo)
      target_link_libraries(canvas-tests PRIVATE PkgConfig::KOVRA_CAIRO)
    endfunction()
    cmake_language(DEFER CALL kovra_geometry_paths_link_cairo)
  else()
    message(WARNING "Cairo not found (libcairo2-dev): the stroke outline oracle test is left out")
  endif()
endif()
