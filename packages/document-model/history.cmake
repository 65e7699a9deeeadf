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

# The official segmentation tests of the Unicode Character Database (Debian's unicode-data)
# are compiled into the tests, so that the wasm build under Node runs them too.
set(_kovra_segmentation_cases ${CMAKE_CURRENT_BINARY_DIR}/segmentation-test-data.cpp)
set(_kovra_segmentation_text "// Generated at configure time from /usr/share/unicode/auxiliary.\n#include <string_view>\n")
foreach(_kind Grapheme Word)
  set(_file /usr/share/unicode/auxiliary/${_kind}BreakTest.txt)
  set(_content "")
  if(EXISTS ${_file})
    file(READ ${_file} _content)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_file})
  endif()
  string(APPEND _kovra_segmentation_text "extern const std::string_view ${_kind}_BREAK_TEST = R\"kovra(${_content})kovra\";\n")
endforeach()
file(CONFIGURE OUTPUT ${_kovra_segmentation_cases} CONTENT "${_kovra_segmentation_text}" @ONLY)
list(APPEND KOVRA_HISTORY_SOURCES src/segmentation.cpp src/text-editing.cpp src/text-editing-boundaries.cpp
  src/text-editing-runs.cpp src/text-editing-lists.cpp)
list(APPEND KOVRA_HISTORY_TESTS tests/segmentation-test.cpp tests/text-editing-test.cpp ${_kovra_segmentation_cases})
