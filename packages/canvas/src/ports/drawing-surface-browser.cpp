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
EM_JS(int, kovra_canvas_open, (int canvas), {
  return Module.kovraCanvas ? Module.kovraCanvas.open(canvas) : -1;
});
EM_JS(void, kovra_canvas_close, (int device), {
  Module.kovraCanvas.close(device);
});
EM_JS(int, kovra_canvas_features, (int device), {
  return Module.kovraCanvas.features(device);
});
EM_JS(int, kovra_canvas_size, (int device, int side), {
  return Module.kovraCanvas.size(device, side);
});
EM_JS(void, kovra_canvas_run, (int device, const std::uint32_t* words, int wordCount, const double* numbers,
                               int numberCount, const std::uint8_t* text, int textLength,
                               const std::uint32_t* stringEnds, int stringCount, const std::uint8_t* bytes,
                               int byteCount), {
  Module.kovraCanvas.run(device, HEAPU32.subarray(words >> 2, (words >> 2) + wordCount),
                         HEAPF64.subarray(numbers >> 3, (numbers >> 3) + numberCount),
                         HEAPU8.subarray(text, text + textLength),
                         HEAPU32.subarray(stringEnds >> 2, (stringEnds >> 2) + stringCount),
                         HEAPU8.subarray(bytes, bytes + byteCount));
});
EM_JS(double, kovra_canvas_measure, (int device, std::uint32_t surface, const char* text, int length, int ascent), {
  return Module.kovraCanvas.measure(device, surface, HEAPU8.subarray(text, text + length), ascent != 0);
});
EM_JS(void, kovra_canvas_read_pixels, (int device, std::uint32_t surface, int x, int y, int width, int height,
                                       std::uint8_t* out), {
  Module.kovraCanvas.readPixels(device, surface, x, y, width, height, HEAPU8.subarray(out, out + width * height * 4));
});
// clang-format on

namespace kovra {
namespace {

// Feature bits of kovra_canvas_features, as canvas-commands.js sets them.
constexpr int LETTER_SPACING = 1, CONIC_GRADIENTS = 2, BLUR_FILTER = 4;

/// One device of the page's decoder, open for the host's lifetime: its own handles on the canvas.
class BrowserHost final : public CommandHost {
 public:
  explicit BrowserHost(int canvasId) : device_(kovra_canvas_open(canvasId)) {
    if (device_ == -2) throw std::runtime_error("The canvas " + std::to_string(canvasId) + " already has a drawing surface");
    if (device_ < 0) throw std::runtime_error("No canvas is attached with the id " + std::to_string(canvasId));
  }
  ~BrowserHost() override { kovra_canvas_close(device_); }
  BrowserHost(const BrowserHost&) = delete;
  BrowserHost& operator=(const BrowserHost&) = delete;

  int size(int side) { return kovra_canvas_size(device_, side); }

  CommandHostFeatures features() override {
    int bits = kovra_canvas_features(device_);
    return {(bits & LETTER_SPACING) != 0, (bits & CONIC_GRADIENTS) != 0, (bits & BLUR_FILTER) != 0};
  }
  void run(const CommandBuffer& commands) noexcept override {
    kovra_canvas_run(device_, commands.words().data(), static_cast<int>(commands.words().size()),
                     commands.numbers().data(), static_cast<int>(commands.numbers().size()), commands.text().data(),
                     static_cast<int>(commands.text().size()), commands.stringEnds().data(),
                     static_cast<int>(commands.stringEnds().size()), commands.byteArea().data(),
                     static_cast<int>(commands.byteArea().size()));
  }
  double measureTextWidth(std::uint32_t surface, std::string_view text) override {
    return kovra_canvas_measure(device_, surface, text.data(), static_cast<int>(text.size()), 0);
  }
  double measureTextAscent(std::uint32_t surface, std::string_view text) override {
    return kovra_canvas_measure(device_, surface, text.data(), static_cast<int>(text.size()), 1);
  }
  void readPixels(std::uint32_t surface, int x, int y, int width, int height, std::uint8_t* out) override {
    kovra_canvas_read_pixels(device_, surface, x, y, width, height, out);
  }

 private:
  int device_;
};

}  // namespace

std::shared_ptr<CommandSurface> createBrowserSurface(int canvasId) {
  auto host = std::make_shared<BrowserHost>(canvasId);
  int width = host->size(0), height = host->size(1);
  return createCommandSurface(std::move(host), width, height);
}

}  // namespace kovra
