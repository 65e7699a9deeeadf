# Sources and tests of this area (paths relative to the package folder).
set(KOVRA_FILE_FORMAT_SOURCES
  src/assets.cpp
  src/deserialize.cpp
  src/load-pacing.cpp
  src/asset-references.cpp
  src/file-container.cpp
  src/fragment.cpp
  src/migrations.cpp
  src/node-collector.cpp
  src/repair.cpp
  src/serialize.cpp
)

# Test fixtures are compiled into the tests (the wasm build under Node has no file system).
set(_kovra_file_fixtures
  tests/fixtures/migrations.json
  tests/fixtures/images/a.png
  tests/fixtures/images/b.jpg
  tests/fixtures/images/c.gif
  tests/fixtures/images/d-lossless.webp
  tests/fixtures/images/e-lossy.webp
  tests/fixtures/images/f-alpha.webp
  ../../examples/sample.json
  ../../examples/showcase.kov
)
set(_kovra_fixture_entries "")
foreach(_fixture ${_kovra_file_fixtures})
  set(_path ${CMAKE_CURRENT_SOURCE_DIR}/${_fixture})
  if(EXISTS ${_path})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_path})
    file(READ ${_path} _hex HEX)
    string(LENGTH "${_hex}" _length)
    math(EXPR _length "${_length} / 2")
    string(REGEX REPLACE "(..)" "\\\\x\\1" _escaped "${_hex}")
    get_filename_component(_name ${_fixture} NAME)
    string(APPEND _kovra_fixture_entries "    {\"${_name}\", std::string_view(\"${_escaped}\", ${_length})},\n")
  endif()
endforeach()
set(KOVRA_FIXTURE_ENTRIES "${_kovra_fixture_entries}")
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/tests/file-format-fixtures.cpp.in
               ${CMAKE_CURRENT_BINARY_DIR}/file-format-fixtures.cpp @ONLY)

set(KOVRA_FILE_FORMAT_TESTS
  tests/file-format-test.cpp
  tests/cooperative-load-test.cpp
  tests/json-numbers-test.cpp
  tests/migrations-test.cpp
  tests/assets-test.cpp
  tests/fragment-test.cpp
  ${CMAKE_CURRENT_BINARY_DIR}/file-format-fixtures.cpp
)
