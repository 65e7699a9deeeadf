// The editor module's JavaScript face (kovra-web.js + .wasm): a thin embind bridge.
//
// The page installs the canvas decoder (shell/canvas-commands.js) on the module and attaches
// a canvas, whose id it passes here. Every function returns a reply, `{"value": ...}` on
// success or `{"error": "<one sentence>"}`: a C++ exception must not reach JavaScript, where
// it would arrive as a bare pointer.
//
//   drawTestPattern(canvasId)                        -> what the surface answered (test-pattern.hpp)
//   new DecodedImages(); images.add(assetId, width, height, rgbaBytes) -> whether kept;
//   images.delete() when done (embind objects are not garbage collected)
//   renderDocument(canvasId, jsonText, pageIndex, width, height, dpr, images)
//                                                    -> {page, x, y, zoom, items}: the page fitted
//                                                       into the canvas of width × height CSS
//                                                       pixels (render-document.hpp)
//   renderBenchmarkPage(canvasId, frames)            -> {msPerFrame, drawn} (benchmark-page.hpp)

#include <emscripten/bind.h>

#include <exception>
#include <string>

#include "kovra/canvas/drawing-surface-browser.hpp"
#include "kovra/document-model/json-reply.hpp"
#include "kovra/document-model/json.hpp"
#include "benchmark-page.hpp"
#include "render-document.hpp"
#include "test-pattern.hpp"

namespace kovra::web {
namespace {

std::string drawTestPatternReply(int canvasId) {
  return jsonReply([&] {
    auto surface = createBrowserSurface(canvasId);
    Value answer = drawTestPattern(*surface);
    surface->flush();
    return answer;
  });
}

std::string renderDocumentReply(int canvasId, const std::string& jsonText, int pageIndex, double width,
                                double height, double dpr, const DecodedImages& images) {
  return jsonReply([&] {
    auto surface = createBrowserSurface(canvasId);
    Value answer = renderDocument(surface, jsonText, pageIndex, {width, height, dpr}, images);
    surface->flush();
    return answer;
  });
}

std::string renderBenchmarkPageReply(int canvasId, int frames) {
  return jsonReply([&] { return renderBenchmarkPage(createBrowserSurface(canvasId), frames); });
}

}  // namespace
}  // namespace kovra::web

EMSCRIPTEN_BINDINGS(kovra_web) {
  emscripten::class_<kovra::web::DecodedImages>("DecodedImages")
      .constructor<>()
      .function("add", &kovra::web::DecodedImages::add);
  emscripten::function("drawTestPattern", &kovra::web::drawTestPatternReply);
  emscripten::function("renderDocument", &kovra::web::renderDocumentReply);
  emscripten::function("renderBenchmarkPage", &kovra::web::renderBenchmarkPageReply);
}
