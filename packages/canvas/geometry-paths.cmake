# Sources and tests of this area (paths relative to the package folder).
set(KOVRA_GEOMETRY_PATHS_SOURCES
  src/path.cpp
  src/path-data.cpp
  src/corner-rounding.cpp
  src/node-path.cpp
  src/node-geometry.cpp
  src/tessellate.cpp
)
set(KOVRA_GEOMETRY_PATHS_TESTS
  tests/path-data-test.cpp
  tests/corner-rounding-test.cpp
  tests/node-path-test.cpp
  tests/node-geometry-test.cpp
  tests/tessellate-test.cpp
)
