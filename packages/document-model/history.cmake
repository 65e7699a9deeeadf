# Sources and tests of this area (paths relative to the package folder).
set(KOVRA_HISTORY_SOURCES
  src/history.cpp
  src/history-checks.cpp
  src/sha256.cpp
  src/packed-gzip.cpp
  src/packed-ops-write.cpp
  src/packed-ops-read.cpp
  src/packed-ops-stored.cpp
  src/packed-ops-snapshot.cpp
)
set(KOVRA_HISTORY_TESTS
  tests/history-test.cpp
  tests/packed-ops-test.cpp
)
