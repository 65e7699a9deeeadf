# Sources and tests of this area (paths relative to the package folder).
set(KOVRA_LAYOUT_SOURCES
  src/layout-measure.cpp
  src/layout-solver.cpp
  src/layout-dirty.cpp
  src/layout-constraints.cpp
  src/layout-inference.cpp
  src/layout-breakpoints.cpp
  src/layout-responsive-frame.cpp
)
set(KOVRA_LAYOUT_TESTS
  tests/layout-solver-test.cpp
  tests/layout-incremental-test.cpp
  tests/layout-constraints-test.cpp
  tests/layout-breakpoints-test.cpp
)

# The layout builders on random trees (clang; see the KOVRA_BUILD_FUZZ block of CMakeLists.txt).
if(KOVRA_BUILD_FUZZ)
  kovra_add_fuzzer(layout-fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/layout-fuzz.cpp DEPENDS kovra::document-model)
endif()
