#pragma once
// The shared side of a command surface device: the buffer, the handle numbering, the
// current target surface, and the objects that carry a handle (gradients, patterns, images).

#include <kovra/canvas/command-surface.hpp>

#include <cmath>
#include <initializer_list>
#include <memory>

namespace kovra::command_surface {

// Past this many words or bytes the buffer is sent before the next command, so a long frame
// or many images never hold much memory; large enough that a typical frame is one batch.
inline constexpr std::size_t MAX_BATCH_WORDS = 1 << 18;
inline constexpr std::size_t MAX_BATCH_BYTES = 1 << 24;

/// Whether a browser allocates a canvas of that size (at most 32767 a side, 2^28 pixels).
inline bool allocatable(int width, int height) noexcept {
  return width >= 0 && height >= 0 && width <= 32767 && height <= 32767 &&
         static_cast<long long>(width) * height <= (1LL << 28);
}

inline bool allFinite(std::initializer_list<double> values) noexcept {
  for (double value : values) {
    if (!std::isfinite(value)) return false;
  }
  return true;
}

class Device {
 public:
  explicit Device(std::shared_ptr<CommandHost> host) : host_(std::move(host)), features_(host_->features()) {}
  ~Device() { flush(); }
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  const CommandHostFeatures& features() const noexcept { return features_; }
  CommandHost& host() noexcept { return *host_; }
  std::uint32_t newHandle() noexcept { return nextHandle_++; }

  /// The buffer, ready for a command that does not depend on the target surface.
  CommandBuffer& buffer() {
    if (buffer_.words().size() > MAX_BATCH_WORDS || buffer_.byteArea().size() > MAX_BATCH_BYTES) flush();
    return buffer_;
  }
  /// The buffer, ready for a command drawn on the surface.
  CommandBuffer& on(std::uint32_t surface) {
    CommandBuffer& out = buffer();
    if (surface != target_) {
      out.op(CommandOp::surface);
      out.word(surface);
      target_ = surface;
    }
    return out;
  }
  void release(std::uint32_t handle) {
    CommandBuffer& out = buffer();
    out.op(CommandOp::release);
    out.word(handle);
  }
  void flush() noexcept {
    if (buffer_.empty()) return;
    host_->run(buffer_);
    buffer_.clear();
    target_ = 0;
  }

 private:
  std::shared_ptr<CommandHost> host_;
  CommandHostFeatures features_;
  CommandBuffer buffer_;
  std::uint32_t nextHandle_ = 1;
  std::uint32_t target_ = 0;
};

/// Something with a handle on a device; the handle is released when it goes away.
/// Handle 0 on a gradient or pattern means an inert object that the host never heard of.
class Handled {
 public:
  Handled(std::shared_ptr<Device> device, std::uint32_t handle) : device_(std::move(device)), handle_(handle) {}
  virtual ~Handled() {
    if (handle_ != 0) device_->release(handle_);
  }
  Handled(const Handled&) = delete;
  Handled& operator=(const Handled&) = delete;

  const std::shared_ptr<Device>& device() const noexcept { return device_; }
  std::uint32_t id() const noexcept { return handle_; }

 protected:
  std::shared_ptr<Device> device_;
  std::uint32_t handle_;
};

/// Finds the handle of an image source: false when it is not a surface or image of this device.
bool sourceHandle(const ImageSource& source, const Device& device, std::uint32_t& handle);
/// The handle of a gradient or pattern of this device (0 when none).
std::uint32_t paintHandle(const SurfacePaint& paint, const Device& device);

std::shared_ptr<SurfaceGradient> makeGradient(const std::shared_ptr<Device>& device, CommandOp op,
                                              std::initializer_list<double> numbers);
std::shared_ptr<SurfacePattern> makePattern(const std::shared_ptr<Device>& device, std::uint32_t source,
                                            bool repeat);
std::shared_ptr<SurfaceImage> makeImage(const std::shared_ptr<Device>& device, const RgbaPixels& pixels);

}  // namespace kovra::command_surface
