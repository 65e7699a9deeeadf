// Glyph outlines of laid-out text, placed where layout put every segment.

#include "kovra/canvas/text-layout.hpp"
#include "text-layout-internal.hpp"

namespace kovra {
namespace {

/// Receives em-unit outlines with y up and appends them to a path scaled to the font size
/// and moved to the glyph's origin (y down).
class PlacedGlyphSink final : public PathSink {
 public:
  explicit PlacedGlyphSink(Path& out) : out_(out) {}
  void place(double x, double y, double size) {
    x_ = x;
    y_ = y;
    size_ = size;
  }
  void moveTo(double x, double y) override { out_.moveTo(px(x), py(y)); }
  void lineTo(double x, double y) override { out_.lineTo(px(x), py(y)); }
  void bezierCurveTo(double x1, double y1, double x2, double y2, double x, double y) override {
    out_.cubicTo(px(x1), py(y1), px(x2), py(y2), px(x), py(y));
  }
  void closePath() override { out_.close(); }

 private:
  double px(double x) const { return x_ + x * size_; }
  double py(double y) const { return y_ - y * size_; }
  Path& out_;
  double x_ = 0;
  double y_ = 0;
  double size_ = 1;
};

}  // namespace

Path textOutline(const TextShaper& shaper, const Node& node, const TextGeometry& geometry) {
  Path path;
  PlacedGlyphSink sink(path);
  for (const TextLine& line : geometry.lines) {
    double originX = lineOriginX(node, line);
    double baseline = geometry.originY + line.y + line.baseline;
    for (const TextSegment& segment : line.segments) {
      if (segment.text.empty()) continue;
      FontRequest request = fontForStyle(segment.style);
      ShapedText shaped = shaper.shape(segment.text, request, text_layout::letterSpacingOf(segment.style));
      for (const ShapedGlyph& glyph : shaped.glyphs) {
        sink.place(originX + segment.x + glyph.x, baseline + glyph.y, request.size);
        shaper.glyphOutline(glyph.face, glyph.glyphId, sink);
      }
    }
  }
  return path;
}

}  // namespace kovra
