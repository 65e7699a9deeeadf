# Shared helpers: every package is one library target made the same way.

if(KOVRA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

find_program(KOVRA_CCACHE ccache)
if(KOVRA_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${KOVRA_CCACHE})
endif()

if(EMSCRIPTEN)
  include(${CMAKE_CURRENT_LIST_DIR}/wasm.cmake)
endif()

function(kovra_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  # GCC 12 warns falsely inside libstdc++'s operator+(const char*, std::string&&) at -O2
  # and above (GCC bug 105329); the warning says nothing about our code.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
endfunction()

# kovra_add_package(<name> SOURCES ... [DEPENDS ...])
# Makes the library kovra_<name> with alias kovra::<name>; public headers live in
# include/kovra/<name>/, sources in src/.
function(kovra_add_package name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  set(target kovra_${name})
  add_library(${target} STATIC ${ARG_SOURCES})
  add_library(kovra::${name} ALIAS ${target})
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                       PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC ${ARG_DEPENDS})
  kovra_warnings(${target})
endfunction()

# kovra_add_test(<name> SOURCES ... DEPENDS ...): a GoogleTest executable registered with CTest.
function(kovra_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} kovra_gtest)
  kovra_warnings(${name})
  if(EMSCRIPTEN)
    add_test(NAME ${name} COMMAND ${KOVRA_NODE} ${PROJECT_SOURCE_DIR}/cmake/run-wasm-test.mjs $<TARGET_FILE:${name}>)
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
endfunction()

if(KOVRA_BUILD_TESTS AND NOT TARGET kovra_gtest)
  if(EMSCRIPTEN)
    # Debian ships GoogleTest as sources: build them with the wasm toolchain. Threads stay
    # off (the wasm build is single-threaded).
    set(_gtest_root /usr/src/googletest/googletest)
    kovra_wasm_include_link(gtest ${_gtest_root}/include/gtest)
    kovra_wasm_include_link(gtest-src ${_gtest_root})
    add_library(kovra_gtest STATIC ${_gtest_root}/src/gtest-all.cc ${_gtest_root}/src/gtest_main.cc)
    target_include_directories(kovra_gtest SYSTEM PUBLIC ${KOVRA_WASM_INCLUDE_DIR}
                               PRIVATE ${KOVRA_WASM_INCLUDE_DIR}/gtest-src)
    target_compile_definitions(kovra_gtest PUBLIC GTEST_HAS_PTHREAD=0)
  else()
    find_package(GTest REQUIRED)
    add_library(kovra_gtest INTERFACE)
    target_link_libraries(kovra_gtest INTERFACE GTest::gtest GTest::gtest_main)
  endif()
endif()

# kovra_add_benchmark(<name> SOURCES ... DEPENDS ...): a benchmark program on Google
# Benchmark natively and on tools/benchmark-lite (the same API) in the wasm build.
function(kovra_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS})
  if(EMSCRIPTEN)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tools/benchmark-lite)
  else()
    find_package(benchmark REQUIRED)
    target_link_libraries(${name} PRIVATE benchmark::benchmark)
  endif()
  kovra_warnings(${name})
endfunction()

# kovra_add_fuzzer(<name> SOURCES ... DEPENDS ...): a libFuzzer program with AddressSanitizer
# and UndefinedBehaviorSanitizer (clang; configure the libraries with
# -fsanitize=fuzzer-no-link,address,undefined so that they are instrumented too).
function(kovra_add_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
endfunction()
