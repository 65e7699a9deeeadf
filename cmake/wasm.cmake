# Every flag of the WebAssembly build, in one place.
#
# Included by the top-level CMakeLists.txt when the emscripten toolchain is active
# (Debian's emscripten 3.1.6: clang 14, libc++ 14). What this file guarantees:
#  - C++ exceptions work: -fexceptions at compile and at link time;
#  - the build works from any shell: emscripten's JS optimiser needs Debian's Node
#    modules (acorn) on NODE_PATH, so every compile and link runs through a launcher
#    that sets it, and configure-time checks see it too;
#  - every linked program is safe in the desktop window, whose content security policy
#    refuses eval: -sDYNAMIC_EXECUTION=0 keeps embind's glue free of `new Function`;
#  - memory grows on demand and the stack is big enough for deeply nested documents.
#
# KOVRA_NODE is the Node executable that runs wasm tests and JS checks.

set(KOVRA_WASM_NODE_PATH "/usr/share/nodejs" CACHE PATH "Folder of Debian's Node modules that emscripten's tools need")
set(ENV{NODE_PATH} "${KOVRA_WASM_NODE_PATH}")

find_program(KOVRA_NODE NAMES node nodejs REQUIRED)

set(_kovra_wasm_env ${CMAKE_COMMAND} -E env "NODE_PATH=${KOVRA_WASM_NODE_PATH}")
if(KOVRA_CCACHE)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${_kovra_wasm_env} ${KOVRA_CCACHE})
else()
  set(CMAKE_CXX_COMPILER_LAUNCHER ${_kovra_wasm_env})
endif()
set(CMAKE_CXX_LINKER_LAUNCHER ${_kovra_wasm_env})

# How C++ exceptions are built: -fexceptions (emscripten's JavaScript-based handling) or
# -fwasm-exceptions (the WebAssembly exception-handling instructions). The same flag must
# reach every compile and every link. Every wasm test passes with either (Node 20 and
# headless Chromium); reading a large document file was not measurably faster with the
# WebAssembly instructions, so the default stays.
set(KOVRA_WASM_EXCEPTIONS "-fexceptions" CACHE STRING "Exception handling of the wasm build")
add_compile_options(${KOVRA_WASM_EXCEPTIONS})

# emscripten 3.1.6 calls the stack setting TOTAL_STACK (renamed STACK_SIZE in later
# releases). 8 MiB: the JSON reader, deep equality and value destruction recurse once
# per nesting level, up to JSON_MAX_DEPTH levels.
add_link_options(
  ${KOVRA_WASM_EXCEPTIONS}
  -sALLOW_MEMORY_GROWTH=1
  -sTOTAL_STACK=8MB
  -sDYNAMIC_EXECUTION=0
)

# Header-only and source libraries reach wasm code through links in this folder, never
# through -I/usr/include, which would put glibc's headers in front of emscripten's libc.
set(KOVRA_WASM_INCLUDE_DIR ${CMAKE_BINARY_DIR}/wasm-include)

# kovra_wasm_include_link(<name> <folder>): makes <folder> includable as <name>/...
function(kovra_wasm_include_link name folder)
  file(MAKE_DIRECTORY ${KOVRA_WASM_INCLUDE_DIR})
  file(CREATE_LINK ${folder} ${KOVRA_WASM_INCLUDE_DIR}/${name} SYMBOLIC)
endfunction()

# kovra_wasm_module(<target> EXPORT_NAME <name> [EMBIND]): links <target> as a loadable
# module: a factory function <name>(overrides) that resolves to the module object. The
# loader is a classic script (a global in the window, `require` under Node). Under Node
# pass {wasmBinary: bytes}: the loader would otherwise `fetch` a file path and fail.
function(kovra_wasm_module target)
  cmake_parse_arguments(ARG "EMBIND" "EXPORT_NAME" "" ${ARGN})
  target_link_options(${target} PRIVATE -sMODULARIZE=1 -sEXPORT_NAME=${ARG_EXPORT_NAME})
  if(ARG_EMBIND)
    target_link_options(${target} PRIVATE --bind)
  endif()
endfunction()
