# Browser backend: a drawing surface that writes each call into a command buffer for a 2D
# context on the other side. The buffer and the surface are portable (tested natively and
# under wasm against a decoding host); the port that sends batches to the page's JavaScript
# (apps/web/shell/canvas-commands.js) is wasm only.
set(KOVRA_BROWSER_BACKEND_SOURCES
  src/command-buffer.cpp
  src/command-buffer-paints.cpp
  src/command-buffer-surface.cpp
)
set(KOVRA_BROWSER_BACKEND_TESTS
  tests/command-trace.cpp
  tests/command-buffer-test.cpp
)
if(EMSCRIPTEN)
  list(APPEND KOVRA_BROWSER_BACKEND_SOURCES src/ports/drawing-surface-browser.cpp)
endif()
