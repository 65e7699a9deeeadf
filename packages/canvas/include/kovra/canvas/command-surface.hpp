#pragma once
// A drawing surface that writes every call into a command buffer (command-buffer.hpp) and
// hands the buffer to a host that owns the real 2D contexts: the browser backend's host
// calls into the page's JavaScript (drawing-surface-browser.hpp); tests use hosts of their own.
//
// - One device per host: the surface made by createCommandSurface (handle 0, the host's own
//   canvas) and every surface, gradient, pattern and image made from it share one buffer and
//   one handle numbering, so commands on different surfaces keep their order.
// - The transform is kept on this side as well (save, restore, resize), so getTransform
//   needs no round trip. Calls that need an answer — measureTextWidth, measureTextAscent,
//   getImageData — first send what is buffered, then ask the host.
// - A state setting equal to what this side last asked for at the same saved level is not
//   sent; nothing is known after a resize. So the host's canvas must have no other drawer
//   while the surface lives.
// - The buffer is sent by flush(), when it grows past a bound, before every call that needs
//   an answer, and when the last object of the device goes away.
// - Calls with non-finite numbers, negative radii or dash segments, or objects of another
//   device or backend do nothing here, so the host never sees them. Gradients made from
//   non-finite numbers are inert: they take stops and paint nothing.
// - Off-screen surfaces: each side at most 32767 pixels and at most 2^28 pixels in all (what
//   browsers allocate); larger requests return null.

#include <kovra/canvas/command-buffer.hpp>
#include <kovra/canvas/drawing-surface.hpp>

#include <cstdint>
#include <memory>
#include <string_view>

namespace kovra {

/// What the host's contexts can do, asked once per device.
struct CommandHostFeatures {
  bool letterSpacing = false;
  bool conicGradients = false;
  bool blurFilter = false;
};

/// The other side: runs batches on real contexts and answers questions about them.
class CommandHost {
 public:
  virtual ~CommandHost() = default;
  virtual CommandHostFeatures features() = 0;
  /// Runs one batch. Must not throw.
  virtual void run(const CommandBuffer& commands) noexcept = 0;
  virtual double measureTextWidth(std::uint32_t surface, std::string_view text) = 0;
  virtual double measureTextAscent(std::uint32_t surface, std::string_view text) = 0;
  /// Writes width × height straight RGBA pixels of the rectangle (inside the surface) to out.
  virtual void readPixels(std::uint32_t surface, int x, int y, int width, int height, std::uint8_t* out) = 0;
};

class CommandSurface : public DrawingSurface {
 public:
  /// Sends what is buffered to the host.
  virtual void flush() = 0;
  /// The handle of this surface in the commands (0 for the host's canvas).
  virtual std::uint32_t handle() const noexcept = 0;
};

/// The host's canvas, of the size it has now (width × height device pixels). Its first
/// command sets the identity transform, whatever an earlier drawer on the canvas left.
std::shared_ptr<CommandSurface> createCommandSurface(std::shared_ptr<CommandHost> host, int width, int height);

}  // namespace kovra
