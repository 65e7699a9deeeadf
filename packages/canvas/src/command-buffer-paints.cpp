// Gradients, patterns and images of a command surface device: each is a handle, and every
// call on it becomes a command on the shared buffer.

#include "command-buffer-device.hpp"

namespace kovra::command_surface {
namespace {

// With handle 0 the object is inert: it was built from refused numbers, so its stops are dropped
// and no release is sent for it.
class Gradient final : public SurfaceGradient, public Handled {
 public:
  using Handled::Handled;
  void addColorStop(double offset, const std::string& colour) override {
    if (handle_ == 0 || !std::isfinite(offset)) return;
    // The stop names its gradient by handle, so it goes through buffer() and leaves the target
    // surface as it is.
    CommandBuffer& out = device_->buffer();
    out.op(CommandOp::colourStop);
    out.word(handle_);
    out.number(offset);
    out.string(colour);
  }
};

class Pattern final : public SurfacePattern, public Handled {
 public:
  using Handled::Handled;
  void setTransform(const Matrix& m) override {
    // One value that is not finite drops the whole call, so the host keeps the pattern's previous
    // transform.
    if (!allFinite({m.a, m.b, m.c, m.d, m.e, m.f})) return;
    CommandBuffer& out = device_->buffer();
    out.op(CommandOp::patternTransform);
    out.word(handle_);
    for (double value : {m.a, m.b, m.c, m.d, m.e, m.f}) out.number(value);
  }
};

class Image final : public SurfaceImage, public Handled {
 public:
  Image(std::shared_ptr<Device> device, std::uint32_t handle, int width, int height)
      : Handled(std::move(device), handle), width_(width), height_(height) {}
  int imageWidth() const override { return width_; }
  int imageHeight() const override { return height_; }

 private:
  int width_;
  int height_;
};

}  // namespace

bool sourceHandle(const ImageSource& source, const Device& device, std::uint32_t& handle) {
  // ImageSource and Handled are unrelated bases, so only a dynamic cast can get from one to the
  // other; it gives null for a source that carries no handle.
  const auto* handled = dynamic_cast<const Handled*>(&source);
  // Each device numbers its handles from 1, so the same number on another device would name a
  // different object. The result is a separate bool because 0 is a real handle here: that of the
  // surface made by createCommandSurface.
  if (handled == nullptr || handled->device().get() != &device) return false;
  handle = handled->id();
  return true;
}

std::uint32_t paintHandle(const SurfacePaint& paint, const Device& device) {
  const Handled* handled = nullptr;
  // A gradient wins when both are set. A plain colour, an inert gradient and a paint of another
  // device all end as 0, on which setPaint sends nothing.
  if (paint.gradient) handled = dynamic_cast<const Handled*>(paint.gradient.get());
  else if (paint.pattern) handled = dynamic_cast<const Handled*>(paint.pattern.get());
  if (handled == nullptr || handled->device().get() != &device) return 0;
  return handled->id();
}

std::shared_ptr<SurfaceGradient> makeGradient(const std::shared_ptr<Device>& device, CommandOp op,
                                              std::initializer_list<double> numbers) {
  bool valid = allFinite(numbers);
  // The radii of a radial gradient (its third and sixth numbers) must not be negative.
  if (valid && op == CommandOp::radialGradient) valid = numbers.begin()[2] >= 0 && numbers.begin()[5] >= 0;
  // The caller still gets an object, not null, and can add stops to it without effect.
  if (!valid) return std::make_shared<Gradient>(device, 0);
  auto gradient = std::make_shared<Gradient>(device, device->newHandle());
  CommandBuffer& out = device->buffer();
  out.op(op);
  out.word(gradient->id());
  for (double value : numbers) out.number(value);
  return gradient;
}

std::shared_ptr<SurfacePattern> makePattern(const std::shared_ptr<Device>& device, std::uint32_t source,
                                            bool repeat) {
  auto pattern = std::make_shared<Pattern>(device, device->newHandle());
  CommandBuffer& out = device->buffer();
  out.op(CommandOp::pattern);
  out.word(pattern->id());
  out.word(source);
  out.word(repeat ? 1 : 0);
  return pattern;
}

std::shared_ptr<SurfaceImage> makeImage(const std::shared_ptr<Device>& device, const RgbaPixels& pixels) {
  // allocatable accepts a zero side, so empty images are refused separately. The data must be four
  // bytes a pixel: 2 by 3 pixels need exactly 24.
  if (pixels.width <= 0 || pixels.height <= 0 || !allocatable(pixels.width, pixels.height) ||
      pixels.data.size() != static_cast<std::size_t>(pixels.width) * static_cast<std::size_t>(pixels.height) * 4) {
    return nullptr;
  }
  auto image = std::make_shared<Image>(device, device->newHandle(), pixels.width, pixels.height);
  CommandBuffer& out = device->buffer();
  out.op(CommandOp::createImage);
  out.word(image->id());
  out.word(static_cast<std::uint32_t>(pixels.width));
  out.word(static_cast<std::uint32_t>(pixels.height));
  // The pixels are copied into the buffer and only their start offset becomes a word; their length
  // follows from the width and height written before.
  out.bytes(pixels.data.data(), pixels.data.size());
  return image;
}

}  // namespace kovra::command_surface
