# Sources and tests of this area (paths relative to the package folder).
set(KOVRA_GEOMETRY_PATHS_SOURCES
  src/path.cpp
)
set(KOVRA_GEOMETRY_PATHS_TESTS
)
