# Sources and tests of this area (paths relative to the package folder).
set(KOVRA_HISTORY_SOURCES
  src/history.cpp
  src/history-checks.cpp
)
set(KOVRA_HISTORY_TESTS
  tests/history-test.cpp
)
