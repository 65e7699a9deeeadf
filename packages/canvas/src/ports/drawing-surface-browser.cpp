// The browser port of the command surface: each batch and each question goes to the page's
// decoder (Module.kovraCanvas, apps/web/shell/canvas-commands.js) through plain JavaScript
// functions compiled into the module's glue (no eval, so the desktop window's policy holds).
// Memory views are made afresh on every call: the heap may have grown since the last one.

#include "kovra/canvas/drawing-surface-browser.hpp"

#include <emscripten/emscripten.h>

#include <cstdint>
#include <stdexcept>
#include <string>

// clang-format off
EM_JS(int, kovra_canvas_features, (int canvas), {
  return Module.kovraCanvas ? Module.kovraCanvas.features(canvas) : -1;
});
EM_JS(int, kovra_canvas_size, (int canvas, int side), {
  return Module.kovraCanvas.size(canvas, side);
});
EM_JS(void, kovra_canvas_run, (int canvas, const std::uint32_t* words, int wordCount, const double* numbers,
                               int numberCount, const std::uint8_t* text, int textLength,
                               const std::uint32_t* stringEnds, int stringCount, const std::uint8_t* bytes,
                               int byteCount), {
  Module.kovraCanvas.run(canvas, HEAPU32.subarray(words >> 2, (words >> 2) + wordCount),
                         HEAPF64.subarray(numbers >> 3, (numbers >> 3) + numberCount),
                         HEAPU8.subarray(text, text + textLength),
                         HEAPU32.subarray(stringEnds >> 2, (stringEnds >> 2) + stringCount),
                         HEAPU8.subarray(bytes, bytes + byteCount));
});
EM_JS(double, kovra_canvas_measure, (int canvas, std::uint32_t surface, const char* text, int length, int ascent), {
  return Module.kovraCanvas.measure(canvas, surface, HEAPU8.subarray(text, text + length), ascent != 0);
});
EM_JS(void, kovra_canvas_read_pixels, (int canvas, std::uint32_t surface, int x, int y, int width, int height,
                                       std::uint8_t* out), {
  Module.kovraCanvas.readPixels(canvas, surface, x, y, width, height, HEAPU8.subarray(out, out + width * height * 4));
});
// clang-format on

namespace kovra {
namespace {

// Feature bits of kovra_canvas_features, as canvas-commands.js sets them.
constexpr int LETTER_SPACING = 1, CONIC_GRADIENTS = 2, BLUR_FILTER = 4;

class BrowserHost final : public CommandHost {
 public:
  explicit BrowserHost(int canvas) : canvas_(canvas) {}

  CommandHostFeatures features() override {
    int bits = kovra_canvas_features(canvas_);
    return {(bits & LETTER_SPACING) != 0, (bits & CONIC_GRADIENTS) != 0, (bits & BLUR_FILTER) != 0};
  }
  void run(const CommandBuffer& commands) noexcept override {
    kovra_canvas_run(canvas_, commands.words().data(), static_cast<int>(commands.words().size()),
                     commands.numbers().data(), static_cast<int>(commands.numbers().size()), commands.text().data(),
                     static_cast<int>(commands.text().size()), commands.stringEnds().data(),
                     static_cast<int>(commands.stringEnds().size()), commands.byteArea().data(),
                     static_cast<int>(commands.byteArea().size()));
  }
  double measureTextWidth(std::uint32_t surface, std::string_view text) override {
    return kovra_canvas_measure(canvas_, surface, text.data(), static_cast<int>(text.size()), 0);
  }
  double measureTextAscent(std::uint32_t surface, std::string_view text) override {
    return kovra_canvas_measure(canvas_, surface, text.data(), static_cast<int>(text.size()), 1);
  }
  void readPixels(std::uint32_t surface, int x, int y, int width, int height, std::uint8_t* out) override {
    kovra_canvas_read_pixels(canvas_, surface, x, y, width, height, out);
  }

 private:
  int canvas_;
};

}  // namespace

std::shared_ptr<CommandSurface> createBrowserSurface(int canvasId) {
  if (kovra_canvas_features(canvasId) < 0) {
    throw std::runtime_error("No canvas is attached with the id " + std::to_string(canvasId));
  }
  return createCommandSurface(std::make_shared<BrowserHost>(canvasId), kovra_canvas_size(canvasId, 0),
                              kovra_canvas_size(canvasId, 1));
}

}  // namespace kovra
