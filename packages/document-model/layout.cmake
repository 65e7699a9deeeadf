# Sources and tests of this area (paths relative to the package folder).
set(KOVRA_LAYOUT_SOURCES
  src/layout-measure.cpp
  src/layout-solver.cpp
  src/layout-dirty.cpp
  src/layout-constraints.cpp
  src/layout-inference.cpp
)
set(KOVRA_LAYOUT_TESTS
  tests/layout-solver-test.cpp
  tests/layout-incremental-test.cpp
  tests/layout-constraints-test.cpp
)
