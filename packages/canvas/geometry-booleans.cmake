# Sources and tests of this area (paths relative to the package folder).
set(KOVRA_GEOMETRY_BOOLEANS_SOURCES
  src/polygon-boolean.cpp
  src/polygon-boolean-nest.cpp
  src/path-boolean.cpp
)
set(KOVRA_GEOMETRY_BOOLEANS_TESTS
  tests/polygon-boolean-test.cpp
  tests/path-boolean-test.cpp
)
# Clipper is the oracle of the native build only (see the block at the end of
# CMakeLists.txt, which links it).
if(NOT EMSCRIPTEN)
  list(APPEND KOVRA_GEOMETRY_BOOLEANS_TESTS tests/polygon-boolean-clipper-test.cpp)
endif()
