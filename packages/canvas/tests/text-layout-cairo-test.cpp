// Glyph outlines against an independent reader: Cairo takes the outlines of the same shaped
// glyphs through its own FreeType font backend (unhinted), and the coverage of our traced
// outline path, filled the same way with the non-zero rule, must match it pixel for pixel
// within a small tolerance. This checks outline tracing, quadratic-to-cubic conversion, scaling,
// the y flip and glyph placement for Latin, Arabic, CJK and emoji faces.

#include <cairo-ft.h>
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "kovra/canvas/text-layout.hpp"
#include "kovra/document-model/fields.hpp"
#include "cairo-path-sink.hpp"
#include "text-layout-support.hpp"

namespace kovra {
namespace {

// In the order the test shaper registers them: face indices 0..3.
constexpr const char* FACE_FILES[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf",
    "/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf",
};
constexpr int WIDTH = 720;
constexpr int HEIGHT = 90;

cairo_surface_t* blank() { return cairo_image_surface_create(CAIRO_FORMAT_A8, WIDTH, HEIGHT); }

TEST(TextOutlineCairo, OutlinesCoverWhatCairoDrawsForTheSameGlyphs) {
  std::unique_ptr<TextShaper> shaper = createHarfBuzzShaper(
      {{FACE_FILES[0], FACE_FILES[1]}, {FACE_FILES[2], FACE_FILES[3]}, false});
  ShaperMeasure measure(*shaper);
  Node node = testing_text::textNode(R"({"characters": "Kovra gØ مرحبا 你好 👍🦊", "autoResize": "width",
      "style": {"fontFamily": "DejaVu Sans", "fontSize": 40, "lineHeight": 60, "lineHeightUnit": "px"}})");
  TextGeometry geometry = textGeometry(measure, node);
  ASSERT_EQ(geometry.lines.size(), 1u);
  ASSERT_LT(geometry.lines[0].width, WIDTH);

  cairo_surface_t* ours = blank();
  cairo_t* cr = cairo_create(ours);
  testing::CairoPathSink sink(cr);
  tracePathCommands(sink, textOutline(*shaper, node, geometry));
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  cairo_fill(cr);
  cairo_destroy(cr);

  FT_Library library;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  cairo_surface_t* theirs = blank();
  cr = cairo_create(theirs);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_set_font_options(cr, options);
  int facesUsed = 0;
  const TextLine& line = geometry.lines[0];
  for (int face = 0; face < 4; ++face) {
    FT_Face ft;
    ASSERT_EQ(FT_New_Face(library, FACE_FILES[face], 0, &ft), 0);
    cairo_font_face_t* cairoFace = cairo_ft_font_face_create_for_ft_face(ft, FT_LOAD_NO_HINTING);
    cairo_set_font_face(cr, cairoFace);
    std::vector<cairo_glyph_t> glyphs;
    for (const TextSegment& segment : line.segments) {
      ShapedText shaped = shaper->shape(segment.text, fontForStyle(segment.style), 0);
      for (const ShapedGlyph& glyph : shaped.glyphs) {
        if (glyph.face != face) continue;
        glyphs.push_back(cairo_glyph_t{glyph.glyphId, lineOriginX(node, line) + segment.x + glyph.x,
                                       geometry.originY + line.y + line.baseline + glyph.y});
      }
    }
    if (!glyphs.empty()) {
      ++facesUsed;
      cairo_set_font_size(cr, 40);
      cairo_glyph_path(cr, glyphs.data(), static_cast<int>(glyphs.size()));
      cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
      cairo_fill(cr);
    }
    cairo_surface_flush(theirs);
    cairo_set_font_face(cr, nullptr);
    cairo_font_face_destroy(cairoFace);
    FT_Done_Face(ft);
  }
  cairo_font_options_destroy(options);
  cairo_destroy(cr);
  FT_Done_FreeType(library);
  EXPECT_EQ(facesUsed, 3);  // DejaVu Sans, Droid Sans Fallback, Symbola

  cairo_surface_flush(ours);
  cairo_surface_flush(theirs);
  const unsigned char* a = cairo_image_surface_get_data(ours);
  const unsigned char* b = cairo_image_surface_get_data(theirs);
  int stride = cairo_image_surface_get_stride(ours);
  double inked = 0, differing = 0;
  for (int y = 0; y < HEIGHT; ++y) {
    for (int x = 0; x < WIDTH; ++x) {
      int pa = a[y * stride + x], pb = b[y * stride + x];
      inked += std::max(pa, pb) / 255.0;
      differing += std::abs(pa - pb) / 255.0;
    }
  }
  if (std::getenv("KOVRA_TEXT_OUTLINE_PNG")) {
    cairo_surface_write_to_png(ours, "/tmp/text-outline-ours.png");
    cairo_surface_write_to_png(theirs, "/tmp/text-outline-cairo.png");
  }
  EXPECT_GT(inked, 2000);
  EXPECT_LT(differing / inked, 0.005) << "inked " << inked << ", differing " << differing;
  cairo_surface_destroy(ours);
  cairo_surface_destroy(theirs);
}

}  // namespace
}  // namespace kovra
