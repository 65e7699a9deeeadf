# Sources and tests of the node model's pure helpers (paths relative to this folder).
set(KOVRA_MODEL_HELPER_SOURCES
  src/number-text.cpp
  src/paint.cpp
  src/hsv.cpp
  src/gradient.cpp
  src/id.cpp
)
set(KOVRA_MODEL_HELPER_TESTS
  tests/paint-test.cpp
  tests/gradient-test.cpp
  tests/id-test.cpp
)
