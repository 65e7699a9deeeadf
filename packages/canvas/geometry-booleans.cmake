# Sources and tests of this area (paths relative to the package folder).
set(KOVRA_GEOMETRY_BOOLEANS_SOURCES
  src/polygon-boolean.cpp
  src/polygon-boolean-exact.cpp
  src/polygon-boolean-chain.cpp
  src/polygon-boolean-repair.cpp
  src/polygon-boolean-nest.cpp
  src/polygon-boolean-error.cpp
  src/path-boolean.cpp
  src/kovra-core-geometry.cpp
  src/kovra-core.cpp
)
set(KOVRA_GEOMETRY_BOOLEANS_TESTS
  tests/polygon-boolean-test.cpp
  tests/polygon-boolean-exact-test.cpp
  tests/path-boolean-test.cpp
  tests/kovra-core-test.cpp
)
# Clipper is the oracle of the native build only (see the block at the end of
# CMakeLists.txt, which links it).
if(NOT EMSCRIPTEN)
  list(APPEND KOVRA_GEOMETRY_BOOLEANS_TESTS tests/polygon-boolean-clipper-test.cpp)
endif()
# Loading the native geometry core module: dlopen natively, none under emscripten.
if(EMSCRIPTEN)
  list(APPEND KOVRA_GEOMETRY_BOOLEANS_SOURCES src/ports/core-library-none.cpp)
else()
  list(APPEND KOVRA_GEOMETRY_BOOLEANS_SOURCES src/ports/core-library-dlopen.cpp)
endif()
