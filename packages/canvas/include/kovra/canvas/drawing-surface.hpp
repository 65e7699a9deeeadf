#pragma once
// The 2D drawing surface the renderer draws through, shaped after a web canvas 2D context.
//
// Backends: the native one on Cairo (src/ports/drawing-surface-cairo.cpp), the browser one
// that forwards a command buffer to a real canvas 2D context (src/ports/drawing-surface-browser.cpp),
// and the recording one tests use. The core never includes a backend header.
//
// Contract, as on a web canvas:
// - The surface has a size in device pixels and starts transparent (or opaque black when
//   created without alpha), with the identity transform and the default state.
// - save()/restore() push and pop the whole state: transform, clip, global alpha,
//   compositing, paints, line settings, dashes, shadow, filter, smoothing, font and letter
//   spacing. restore() with nothing saved does nothing.
// - The current path is not part of the state; beginPath() empties it. Path coordinates go
//   through the transform current when each command is issued.
// - Colours are CSS colour strings ("#rgb", "#rrggbb", "#rrggbbaa", "rgb(...)",
//   "rgba(r,g,b,a)", "transparent"); an unparsable string leaves the paint unchanged.
// - Methods never throw for bad numbers: non-finite coordinates make the call do nothing.

#include <kovra/canvas/path.hpp>
#include <kovra/canvas/text-shaping.hpp>
#include <kovra/document-model/geometry.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kovra {

enum class FillRule { nonZero, evenOdd };
enum class LineCap { butt, round, square };
enum class LineJoin { miter, round, bevel };

/// Compositing operations: source-over, copy, and the blend modes of the same names.
enum class CompositeOperation {
  sourceOver,
  copy,
  destinationIn,
  destinationOut,
  multiply,
  screen,
  overlay,
  darken,
  lighten,
  colorDodge,
  colorBurn,
  hardLight,
  softLight,
  difference,
  exclusion,
  hue,
  saturation,
  color,
  luminosity,
  plusDarker,
  plusLighter,
};

/// Straight (not premultiplied) RGBA pixels, rows top to bottom, 4 bytes per pixel.
struct RgbaPixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> data;
};

/// Anything that can be drawn with drawImage or used as a pattern: an image or a surface.
class ImageSource {
 public:
  virtual ~ImageSource() = default;
  virtual int imageWidth() const = 0;
  virtual int imageHeight() const = 0;
};

/// A decoded bitmap owned by a backend.
class SurfaceImage : public ImageSource {};

/// A gradient; stops are ordered by offset by the surface.
class SurfaceGradient {
 public:
  virtual ~SurfaceGradient() = default;
  /// offset is clamped to 0..1 by the caller; colour is a CSS colour string.
  virtual void addColorStop(double offset, const std::string& colour) = 0;
};

/// An image pattern with its own transform (pattern space to user space).
class SurfacePattern {
 public:
  virtual ~SurfacePattern() = default;
  virtual void setTransform(const Matrix& matrix) = 0;
};

/// A paint: a colour, a gradient or a pattern.
struct SurfacePaint {
  std::string colour;  // used when both pointers are null
  std::shared_ptr<SurfaceGradient> gradient;
  std::shared_ptr<SurfacePattern> pattern;
};

class DrawingSurface : public ImageSource, public PathSink, public TextSurface {
 public:
  /// Size in device pixels.
  virtual int width() const = 0;
  virtual int height() const = 0;
  int imageWidth() const override { return width(); }
  int imageHeight() const override { return height(); }
  /// Changes the size; the contents and the state are reset, as on a canvas.
  virtual void resize(int width, int height) = 0;

  // ---- state ----
  virtual void save() = 0;
  virtual void restore() = 0;
  virtual void setTransform(const Matrix& matrix) = 0;
  virtual Matrix getTransform() const = 0;
  virtual void setGlobalAlpha(double alpha) = 0;
  virtual void setCompositeOperation(CompositeOperation operation) = 0;
  virtual void setImageSmoothing(bool enabled, bool highQuality = false) = 0;

  // ---- paints ----
  virtual void setFillStyle(const SurfacePaint& paint) = 0;
  virtual void setStrokeStyle(const SurfacePaint& paint) = 0;
  void setFillColour(const std::string& colour) { setFillStyle(SurfacePaint{colour, nullptr, nullptr}); }
  void setStrokeColour(const std::string& colour) { setStrokeStyle(SurfacePaint{colour, nullptr, nullptr}); }
  virtual std::shared_ptr<SurfaceGradient> createLinearGradient(double x0, double y0, double x1, double y1) = 0;
  virtual std::shared_ptr<SurfaceGradient> createRadialGradient(double x0, double y0, double r0, double x1,
                                                                double y1, double r1) = 0;
  /// Null when the surface has no conic gradients.
  virtual std::shared_ptr<SurfaceGradient> createConicGradient(double startAngle, double x, double y) = 0;
  /// Null when the surface cannot make patterns of this source.
  virtual std::shared_ptr<SurfacePattern> createPattern(const ImageSource& source, bool repeat) = 0;

  // ---- paths (PathSink gives moveTo, lineTo, bezierCurveTo, closePath) ----
  virtual void beginPath() = 0;
  /// Circular arc about (x, y), angles in radians, as canvas arc().
  virtual void arc(double x, double y, double radius, double startAngle, double endAngle,
                   bool counterClockwise = false) = 0;
  virtual void ellipse(double x, double y, double radiusX, double radiusY, double rotation, double startAngle,
                       double endAngle, bool counterClockwise = false) = 0;
  virtual void rect(double x, double y, double width, double height) = 0;
  /// Appends every command of the path.
  void tracePath(const Path& path) { tracePathCommands(*this, path); }

  virtual void fill(FillRule rule = FillRule::nonZero) = 0;
  virtual void stroke() = 0;
  virtual void clip(FillRule rule = FillRule::nonZero) = 0;

  // ---- line settings ----
  virtual void setLineWidth(double width) = 0;
  virtual void setLineCap(LineCap cap) = 0;
  virtual void setLineJoin(LineJoin join) = 0;
  virtual void setMiterLimit(double limit) = 0;
  /// An empty list clears the dash pattern; an odd list is repeated, as on a canvas.
  virtual void setLineDash(const std::vector<double>& segments, double offset = 0) = 0;

  // ---- rectangles ----
  virtual void fillRect(double x, double y, double width, double height) = 0;
  virtual void strokeRect(double x, double y, double width, double height) = 0;
  virtual void clearRect(double x, double y, double width, double height) = 0;

  // ---- images ----
  /// Draws the source rectangle (sx, sy, sw, sh) of the source into (dx, dy, dw, dh).
  virtual void drawImage(const ImageSource& source, double sx, double sy, double sw, double sh, double dx,
                         double dy, double dw, double dh) = 0;
  void drawImage(const ImageSource& source, double dx, double dy) {
    drawImage(source, 0, 0, source.imageWidth(), source.imageHeight(), dx, dy, source.imageWidth(),
              source.imageHeight());
  }

  // ---- effects ----
  /// A drop shadow applied to what is filled and stroked next; blur as on a canvas
  /// (twice the Gaussian standard deviation), offsets in device pixels, unaffected by the transform.
  virtual void setShadow(const std::string& colour, double blur, double offsetX, double offsetY) = 0;
  void clearShadow() { setShadow("transparent", 0, 0, 0); }
  /// Whether setBlurFilter works on this surface.
  virtual bool canBlur() const = 0;
  /// A Gaussian blur with this standard deviation (device pixels) applied to what is drawn
  /// next; 0 turns it off.
  virtual void setBlurFilter(double sigma) = 0;

  // ---- pixels ----
  /// False when the surface has no pixel access.
  virtual bool canReadPixels() const = 0;
  /// The pixels of the rectangle (clamped to the surface), unaffected by transform and clip.
  virtual RgbaPixels getImageData(int x, int y, int width, int height) const = 0;
  virtual void putImageData(const RgbaPixels& pixels, int x, int y) = 0;

  // ---- text (TextSurface gives setFont, setLetterSpacing, measureTextWidth, measureTextAscent) ----
  /// Fills the text with its left end at (x, y) on the alphabetic baseline.
  virtual void fillText(std::string_view text, double x, double y) = 0;

  // ---- other surfaces and images ----
  /// A new off-screen surface of the same backend; null when none can be made.
  virtual std::unique_ptr<DrawingSurface> createSurface(int width, int height, bool alpha = true) = 0;
  /// A bitmap of the same backend from straight RGBA pixels; null when it cannot be made.
  virtual std::shared_ptr<SurfaceImage> createImage(const RgbaPixels& pixels) = 0;
};

}  // namespace kovra
