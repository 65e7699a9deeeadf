// Glyph outlines of laid-out text, placed where layout put every segment, and glyphs kept
// with a document for when its font is missing.

#include <cmath>

#include "kovra/canvas/path-data.hpp"
#include "kovra/canvas/text-layout.hpp"
#include "kovra/document-model/json.hpp"
#include "text-layout-internal.hpp"

namespace kovra {
namespace {

/// Receives em-unit outlines with y up and appends them to a path scaled to the font size
/// and moved to the glyph's origin (y down).
class PlacedGlyphSink final : public PathSink {
 public:
  explicit PlacedGlyphSink(Path& out) : out_(out) {}
  /// Outline points (X, Y) become (x + X · scaleX, y − Y · scaleY).
  void place(double x, double y, double scaleX, double scaleY) {
    x_ = x;
    y_ = y;
    scaleX_ = scaleX;
    scaleY_ = scaleY;
  }
  void moveTo(double x, double y) override { out_.moveTo(px(x), py(y)); }
  void lineTo(double x, double y) override { out_.lineTo(px(x), py(y)); }
  void bezierCurveTo(double x1, double y1, double x2, double y2, double x, double y) override {
    out_.cubicTo(px(x1), py(y1), px(x2), py(y2), px(x), py(y));
  }
  void closePath() override { out_.close(); }

 private:
  double px(double x) const { return x_ + x * scaleX_; }
  double py(double y) const { return y_ - y * scaleY_; }
  Path& out_;
  double x_ = 0;
  double y_ = 0;
  double scaleX_ = 1;
  double scaleY_ = 1;
};

/// Calls visit(glyph, x, y, size) for every shaped glyph of the drawn segments, with the
/// glyph origin in the node box.
template <typename Visit>
void forEachPlacedGlyph(const TextShaper& shaper, const Node& node, const TextGeometry& geometry, Visit&& visit) {
  for (const TextLine& line : geometry.lines) {
    double originX = lineOriginX(node, line);
    double baseline = geometry.originY + line.y + line.baseline;
    for (const TextSegment& segment : line.segments) {
      if (segment.text.empty()) continue;
      FontRequest request = fontForStyle(segment.style);
      ShapedText shaped = shaper.shape(segment.text, request, text_layout::letterSpacingOf(segment.style));
      for (const ShapedGlyph& glyph : shaped.glyphs) {
        visit(glyph, originX + segment.x + glyph.x, baseline + glyph.y, request.size);
      }
    }
  }
}

std::string glyphKey(const Value& id) {
  if (id.isString()) return std::string(id.asString());
  if (id.isNumber() && std::isfinite(id.asNumber())) return formatNumber(id.asNumber());
  return {};
}

}  // namespace

Path textOutline(const TextShaper& shaper, const Node& node, const TextGeometry& geometry) {
  Path path;
  PlacedGlyphSink sink(path);
  forEachPlacedGlyph(shaper, node, geometry, [&](const ShapedGlyph& glyph, double x, double y, double size) {
    sink.place(x, y, size, size);
    shaper.glyphOutline(glyph.face, glyph.glyphId, sink);
  });
  return path;
}

FrozenGlyphs freezeGlyphs(const TextShaper& shaper, const Node& node, const TextGeometry& geometry) {
  List glyphs;
  Record outlines;
  forEachPlacedGlyph(shaper, node, geometry, [&](const ShapedGlyph& glyph, double x, double y, double size) {
    std::string key = std::to_string(glyph.face) + ":" + std::to_string(glyph.glyphId);
    if (!outlines.has(key)) {
      Path em;
      PlacedGlyphSink sink(em);
      sink.place(0, 0, 1, -1);  // kept as read: em units, y up
      if (!shaper.glyphOutline(glyph.face, glyph.glyphId, sink)) return;  // nothing to draw (a space)
      outlines.set(key, pathToSvgData(em, 6));
    }
    glyphs.push_back(List{key, x, y, size});
  });
  return FrozenGlyphs{Value(std::move(glyphs)), Value(std::move(outlines))};
}

Path frozenGlyphsPath(const Value& glyphs, const GlyphResolver& resolveGlyph) {
  Path path;
  PlacedGlyphSink sink(path);
  for (const Value& entry : glyphs.asList()) {
    if (entry.size() < 4) continue;
    std::string key = glyphKey(entry[0]);
    double x = entry[1].numberOr(NAN), y = entry[2].numberOr(NAN), size = entry[3].numberOr(NAN);
    if (key.empty() || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(size)) continue;
    std::optional<std::string> data = resolveGlyph(key);
    if (!data) continue;
    sink.place(x, y, size, size);
    tracePathCommands(sink, parsePathData(*data));
  }
  return path;
}

}  // namespace kovra
