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
