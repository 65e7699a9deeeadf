# Hit testing, selection handles, snapping and ruler guides (portable).
set(KOVRA_HIT_TEST_SOURCES
  src/scene-candidates.cpp
  src/hit-test.cpp
  src/selection-frame.cpp
  src/snapping.cpp
  src/guide-snapping.cpp
  src/snap-lines.cpp
  src/guides.cpp
)
set(KOVRA_HIT_TEST_TESTS
  tests/hit-test-test.cpp
  tests/snapping-test.cpp
  tests/guides-test.cpp
  tests/selection-frame-test.cpp
)

# Benchmark: a point hit test and a move snap on small and huge pages, beside a hit test
# that walks the whole draw list.
if(KOVRA_BUILD_BENCH)
  kovra_add_benchmark(hit-test-bench SOURCES bench/hit-test-bench.cpp DEPENDS kovra::canvas)
endif()
