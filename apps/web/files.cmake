# The editor's file container and file commands: platform-neutral C++, so the library and
# its tests build natively and to wasm. Included from the top-level CMakeLists.txt in both
# builds (apps/web/CMakeLists.txt, the web module itself, is added only for wasm); the
# command-line tool reads and writes document files through it too.

set(_kovra_web_dir ${CMAKE_CURRENT_LIST_DIR})

add_library(kovra-web-files STATIC
  ${_kovra_web_dir}/src/native-file-codec.cpp
  ${_kovra_web_dir}/src/persistence.cpp
  ${_kovra_web_dir}/src/disk.cpp
)
add_library(kovra::web-files ALIAS kovra-web-files)
target_include_directories(kovra-web-files PUBLIC ${_kovra_web_dir}/src)
target_link_libraries(kovra-web-files PUBLIC kovra::document-model PRIVATE kovra::export)
kovra_warnings(kovra-web-files)

if(KOVRA_BUILD_TESTS)
  kovra_add_test(web-files-tests SOURCES ${_kovra_web_dir}/tests/files-test.cpp
                 DEPENDS kovra::web-files kovra::export)
  # zlib checks the compressed files independently where it is at hand (native builds).
  if(NOT EMSCRIPTEN)
    find_package(ZLIB REQUIRED)
    target_link_libraries(web-files-tests PRIVATE ZLIB::ZLIB)
    target_compile_definitions(web-files-tests PRIVATE KOVRA_TEST_WITH_ZLIB=1)
  endif()
endif()

# Opening files of random bytes (clang; see docs/architecture.md for the flags). The seed
# corpus is fuzz/corpus/files-fuzz/.
if(KOVRA_BUILD_FUZZ)
  kovra_add_fuzzer(files-fuzz SOURCES ${_kovra_web_dir}/fuzz/files-fuzz.cpp DEPENDS kovra::web-files kovra::export)
endif()
