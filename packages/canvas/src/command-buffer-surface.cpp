// The command surface: every drawing call becomes a command on the device's buffer.
//
// State setters that would not change the context are not sent. Measured on a 10,000-node
// page in Chromium, the renderer sets the same stroke settings and dash for every stroked
// item: dropping the repeats cuts the canvas calls of a frame by a third. This side knows
// what it last asked for, per saved level; that is enough even when a context refuses a
// value (an unparsable colour): asking again for a refused value would be refused again.
// Nothing is known after a resize, so the first setting of each kind always goes.

#include <algorithm>
#include <optional>
#include <tuple>
#include <vector>

#include "command-buffer-device.hpp"

namespace kovra {
namespace command_surface {
namespace {

/// A paint as sent: a colour, or the handle of a gradient or pattern (then colour is empty).
using SentPaint = std::pair<std::uint32_t, std::string>;
using SentShadow = std::tuple<std::string, double, double, double>;

/// What this side last asked of the context at one saved level; empty: unknown.
struct SentState {
  Matrix transform;  // always known: the context starts at the identity
  std::optional<double> alpha, lineWidth, miterLimit, blur, letterSpacing;
  std::optional<std::uint32_t> composite, smoothing, lineCap, lineJoin;
  std::optional<SentPaint> fill, stroke;
  std::optional<std::vector<double>> dash;  // the segments, then the offset
  std::optional<SentShadow> shadow;
  std::optional<std::string> font;
};

/// True (and remembered) when value differs from what was last sent.
template <typename T, typename U>
bool changes(std::optional<T>& sent, U&& value) {
  if (sent && *sent == value) return false;
  sent = std::forward<U>(value);
  return true;
}

class Surface final : public CommandSurface, public Handled {
 public:
  Surface(std::shared_ptr<Device> device, std::uint32_t handle, int width, int height)
      : Handled(std::move(device), handle), width_(width), height_(height) {}

  // ---- size and state ----
  int width() const override { return width_; }
  int height() const override { return height_; }
  void resize(int width, int height) override {
    if (!allocatable(width, height)) return;
    width_ = width;
    height_ = height;
    sent_ = SentState{};
    saved_.clear();
    CommandBuffer& out = on(CommandOp::resize);
    out.word(static_cast<std::uint32_t>(width));
    out.word(static_cast<std::uint32_t>(height));
  }
  void save() override {
    saved_.push_back(sent_);
    on(CommandOp::save);
  }
  void restore() override {
    if (saved_.empty()) return;
    sent_ = std::move(saved_.back());
    saved_.pop_back();
    on(CommandOp::restore);
  }
  void setTransform(const Matrix& m) override {
    if (!allFinite({m.a, m.b, m.c, m.d, m.e, m.f})) return;
    const Matrix& t = sent_.transform;
    if (t.a == m.a && t.b == m.b && t.c == m.c && t.d == m.d && t.e == m.e && t.f == m.f) return;
    sent_.transform = m;
    numbers(CommandOp::transform, {m.a, m.b, m.c, m.d, m.e, m.f});
  }
  Matrix getTransform() const override { return sent_.transform; }
  void setGlobalAlpha(double alpha) override { setNumber(sent_.alpha, CommandOp::alpha, alpha); }
  void setCompositeOperation(CompositeOperation operation) override {
    setWord(sent_.composite, CommandOp::composite, static_cast<std::uint32_t>(operation));
  }
  void setImageSmoothing(bool enabled, bool highQuality) override {
    if (!changes(sent_.smoothing, (enabled ? 2u : 0u) + (highQuality ? 1u : 0u))) return;
    CommandBuffer& out = on(CommandOp::smoothing);
    out.word(enabled ? 1 : 0);
    out.word(highQuality ? 1 : 0);
  }

  // ---- paints ----
  void setFillStyle(const SurfacePaint& paint) override {
    setPaint(sent_.fill, paint, CommandOp::fillColour, CommandOp::fillPaint);
  }
  void setStrokeStyle(const SurfacePaint& paint) override {
    setPaint(sent_.stroke, paint, CommandOp::strokeColour, CommandOp::strokePaint);
  }
  std::shared_ptr<SurfaceGradient> createLinearGradient(double x0, double y0, double x1, double y1) override {
    return makeGradient(device_, CommandOp::linearGradient, {x0, y0, x1, y1});
  }
  std::shared_ptr<SurfaceGradient> createRadialGradient(double x0, double y0, double r0, double x1, double y1,
                                                        double r1) override {
    return makeGradient(device_, CommandOp::radialGradient, {x0, y0, r0, x1, y1, r1});
  }
  std::shared_ptr<SurfaceGradient> createConicGradient(double startAngle, double x, double y) override {
    if (!device_->features().conicGradients) return nullptr;
    return makeGradient(device_, CommandOp::conicGradient, {startAngle, x, y});
  }
  std::shared_ptr<SurfacePattern> createPattern(const ImageSource& source, bool repeat) override {
    std::uint32_t handle = 0;
    // A pattern of an empty source is refused by canvases.
    if (!sourceHandle(source, *device_, handle) || source.imageWidth() <= 0 || source.imageHeight() <= 0) {
      return nullptr;
    }
    return makePattern(device_, handle, repeat);
  }

  // ---- paths ----
  void beginPath() override { on(CommandOp::beginPath); }
  void moveTo(double x, double y) override { numbers(CommandOp::moveTo, {x, y}); }
  void lineTo(double x, double y) override { numbers(CommandOp::lineTo, {x, y}); }
  void bezierCurveTo(double x1, double y1, double x2, double y2, double x, double y) override {
    numbers(CommandOp::bezierCurveTo, {x1, y1, x2, y2, x, y});
  }
  void closePath() override { on(CommandOp::closePath); }
  void arc(double x, double y, double radius, double startAngle, double endAngle, bool counterClockwise) override {
    if (radius < 0) return;
    if (CommandBuffer* out = numbers(CommandOp::arc, {x, y, radius, startAngle, endAngle})) {
      out->word(counterClockwise ? 1 : 0);
    }
  }
  void ellipse(double x, double y, double radiusX, double radiusY, double rotation, double startAngle,
               double endAngle, bool counterClockwise) override {
    if (radiusX < 0 || radiusY < 0) return;
    if (CommandBuffer* out = numbers(CommandOp::ellipse, {x, y, radiusX, radiusY, rotation, startAngle, endAngle})) {
      out->word(counterClockwise ? 1 : 0);
    }
  }
  void rect(double x, double y, double width, double height) override {
    numbers(CommandOp::rect, {x, y, width, height});
  }
  void fill(FillRule rule) override { on(CommandOp::fill).word(static_cast<std::uint32_t>(rule)); }
  void stroke() override { on(CommandOp::stroke); }
  void clip(FillRule rule) override { on(CommandOp::clip).word(static_cast<std::uint32_t>(rule)); }

  // ---- line settings ----
  void setLineWidth(double width) override { setNumber(sent_.lineWidth, CommandOp::lineWidth, width); }
  void setLineCap(LineCap cap) override { setWord(sent_.lineCap, CommandOp::lineCap, static_cast<std::uint32_t>(cap)); }
  void setLineJoin(LineJoin join) override {
    setWord(sent_.lineJoin, CommandOp::lineJoin, static_cast<std::uint32_t>(join));
  }
  void setMiterLimit(double limit) override { setNumber(sent_.miterLimit, CommandOp::miterLimit, limit); }
  void setLineDash(const std::vector<double>& segments, double offset) override {
    // As on a canvas, one bad segment makes the whole call do nothing.
    bool valid = std::isfinite(offset) &&
                 std::all_of(segments.begin(), segments.end(), [](double s) { return std::isfinite(s) && s >= 0; });
    if (!valid) return;
    // Compared in place: building the list to compare allocated on every stroke.
    const auto& sent = sent_.dash;
    if (sent && sent->size() == segments.size() + 1 && sent->back() == offset &&
        std::equal(segments.begin(), segments.end(), sent->begin())) {
      return;
    }
    sent_.dash.emplace(segments);
    sent_.dash->push_back(offset);
    CommandBuffer& out = on(CommandOp::lineDash);
    out.word(static_cast<std::uint32_t>(segments.size()));
    out.number(offset);
    for (double segment : segments) out.number(segment);
  }

  // ---- rectangles ----
  void fillRect(double x, double y, double w, double h) override { numbers(CommandOp::fillRect, {x, y, w, h}); }
  void strokeRect(double x, double y, double w, double h) override { numbers(CommandOp::strokeRect, {x, y, w, h}); }
  void clearRect(double x, double y, double w, double h) override { numbers(CommandOp::clearRect, {x, y, w, h}); }

  // ---- images ----
  void drawImage(const ImageSource& source, double sx, double sy, double sw, double sh, double dx, double dy,
                 double dw, double dh) override {
    std::uint32_t handle = 0;
    if (!sourceHandle(source, *device_, handle) || source.imageWidth() <= 0 || source.imageHeight() <= 0) return;
    if (!allFinite({sx, sy, sw, sh, dx, dy, dw, dh})) return;
    CommandBuffer& out = on(CommandOp::drawImage);
    out.word(handle);
    for (double value : {sx, sy, sw, sh, dx, dy, dw, dh}) out.number(value);
  }

  // ---- effects ----
  void setShadow(const std::string& colour, double blur, double offsetX, double offsetY) override {
    if (!allFinite({blur, offsetX, offsetY})) return;
    if (!changes(sent_.shadow, SentShadow{colour, blur, offsetX, offsetY})) return;
    CommandBuffer& out = on(CommandOp::shadow);
    out.string(colour);
    out.number(blur);
    out.number(offsetX);
    out.number(offsetY);
  }
  bool canBlur() const override { return device_->features().blurFilter; }
  void setBlurFilter(double sigma) override {
    if (!std::isfinite(sigma) || !canBlur()) return;
    setNumber(sent_.blur, CommandOp::blurFilter, std::max(0.0, sigma));
  }

  // ---- pixels ----
  bool canReadPixels() const override { return true; }
  RgbaPixels getImageData(int x, int y, int w, int h) const override {
    int left = std::clamp(x, 0, width_), top = std::clamp(y, 0, height_);
    int right = std::clamp(x + std::max(w, 0), 0, width_), bottom = std::clamp(y + std::max(h, 0), 0, height_);
    RgbaPixels pixels;
    if (right <= left || bottom <= top) return pixels;
    pixels.width = right - left;
    pixels.height = bottom - top;
    pixels.data.resize(static_cast<std::size_t>(pixels.width) * static_cast<std::size_t>(pixels.height) * 4);
    device_->flush();
    device_->host().readPixels(handle_, left, top, pixels.width, pixels.height, pixels.data.data());
    return pixels;
  }
  void putImageData(const RgbaPixels& pixels, int x, int y) override {
    if (pixels.width <= 0 || pixels.height <= 0 ||
        pixels.data.size() != static_cast<std::size_t>(pixels.width) * static_cast<std::size_t>(pixels.height) * 4) {
      return;
    }
    CommandBuffer& out = on(CommandOp::putImageData);
    out.word(static_cast<std::uint32_t>(pixels.width));
    out.word(static_cast<std::uint32_t>(pixels.height));
    out.bytes(pixels.data.data(), pixels.data.size());
    out.number(x);
    out.number(y);
  }

  // ---- text ----
  void setFont(const std::string& css) override {
    if (changes(sent_.font, css)) on(CommandOp::font).string(css);
  }
  bool setLetterSpacing(double pixels) override {
    if (!device_->features().letterSpacing) return false;
    setNumber(sent_.letterSpacing, CommandOp::letterSpacing, pixels);
    return true;
  }
  double measureTextWidth(std::string_view text) override {
    device_->flush();
    return device_->host().measureTextWidth(handle_, text);
  }
  double measureTextAscent(std::string_view text) override {
    device_->flush();
    return device_->host().measureTextAscent(handle_, text);
  }
  void fillText(std::string_view text, double x, double y) override {
    if (!allFinite({x, y})) return;
    CommandBuffer& out = on(CommandOp::fillText);
    out.string(text);
    out.number(x);
    out.number(y);
  }

  // ---- other surfaces and images ----
  std::unique_ptr<DrawingSurface> createSurface(int width, int height, bool alpha) override {
    if (!allocatable(width, height)) return nullptr;
    auto surface = std::make_unique<Surface>(device_, device_->newHandle(), width, height);
    CommandBuffer& out = device_->buffer();
    out.op(CommandOp::createSurface);
    for (int value : {static_cast<int>(surface->handle_), width, height, alpha ? 1 : 0}) {
      out.word(static_cast<std::uint32_t>(value));
    }
    return surface;
  }
  std::shared_ptr<SurfaceImage> createImage(const RgbaPixels& pixels) override { return makeImage(device_, pixels); }

  // ---- command surface ----
  void flush() override { device_->flush(); }
  std::uint32_t handle() const noexcept override { return handle_; }

 private:
  CommandBuffer& on(CommandOp op) {
    CommandBuffer& out = device_->on(handle_);
    out.op(op);
    return out;
  }
  /// Writes a command and its numbers; null (and nothing written) when one is not finite.
  /// Further operands go to the buffer returned, before any other command.
  CommandBuffer* numbers(CommandOp op, std::initializer_list<double> values) {
    if (!allFinite(values)) return nullptr;
    CommandBuffer& out = on(op);
    for (double value : values) out.number(value);
    return &out;
  }
  void setNumber(std::optional<double>& sent, CommandOp op, double value) {
    if (std::isfinite(value) && changes(sent, value)) numbers(op, {value});
  }
  void setWord(std::optional<std::uint32_t>& sent, CommandOp op, std::uint32_t value) {
    if (changes(sent, value)) on(op).word(value);
  }
  void setPaint(std::optional<SentPaint>& sent, const SurfacePaint& paint, CommandOp colourOp, CommandOp paintOp) {
    if (!paint.gradient && !paint.pattern) {
      if (sent && sent->first == 0 && sent->second == paint.colour) return;
      sent.emplace(0, paint.colour);
      on(colourOp).string(paint.colour);
      return;
    }
    std::uint32_t handle = paintHandle(paint, *device_);
    if (handle != 0 && changes(sent, SentPaint{handle, std::string()})) on(paintOp).word(handle);
  }

  int width_;
  int height_;
  SentState sent_;
  std::vector<SentState> saved_;
};

}  // namespace
}  // namespace command_surface

std::shared_ptr<CommandSurface> createCommandSurface(std::shared_ptr<CommandHost> host, int width, int height) {
  auto device = std::make_shared<command_surface::Device>(std::move(host));
  // An earlier drawer on the host's canvas may have left any transform; the surface's own
  // record of it starts true.
  CommandBuffer& out = device->buffer();
  out.op(CommandOp::transform);
  for (double value : {1, 0, 0, 1, 0, 0}) out.number(value);
  return std::make_shared<command_surface::Surface>(std::move(device), 0, std::max(width, 0), std::max(height, 0));
}

}  // namespace kovra
