// Stroke outlines against an independent rasteriser: Cairo strokes the same path at 4x
// and its coverage, summed over the pixels, must match the outlined area within 0.5%.
// Inside and outside strokes are drawn twice as wide and clipped to / outside the shape.

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "kovra/canvas/path-data.hpp"
#include "kovra/canvas/stroke-outline.hpp"
#include "kovra/document-model/json.hpp"
#include "kovra/document-model/paint.hpp"
#include "cairo-path-sink.hpp"

namespace kovra {
namespace {

// Pixels per path unit along each axis, so one square path unit covers 16 pixels and the summed
// coverage has to be divided by that.
constexpr double SCALE = 4;
// Path units left blank on each side so that caps, joins and outside strokes stay on the surface.
// A 200 by 200 drawing gets (200 + 80) * 4 = 1120 pixels a side.
constexpr int MARGIN = 40;

// Any name other than round or square falls through to a butt cap.
cairo_line_cap_t capOf(std::string_view cap) {
  return cap == "round" ? CAIRO_LINE_CAP_ROUND : cap == "square" ? CAIRO_LINE_CAP_SQUARE : CAIRO_LINE_CAP_BUTT;
}

cairo_line_join_t joinOf(std::string_view join) {
  return join == "round" ? CAIRO_LINE_JOIN_ROUND : join == "bevel" ? CAIRO_LINE_JOIN_BEVEL : CAIRO_LINE_JOIN_MITER;
}

// Area Cairo covers when stroking the path, in path units.
double cairoStrokeArea(const Path& path, const Value& stroke, int width, int height) {
  int w = int((width + 2 * MARGIN) * SCALE), h = int((height + 2 * MARGIN) * SCALE);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
  cairo_t* cr = cairo_create(surface);
  // The scale comes before the translation, so the margin is measured in path units: path point
  // (0, 0) lands on pixel (160, 160), not (40, 40).
  cairo_scale(cr, SCALE, SCALE);
  cairo_translate(cr, MARGIN, MARGIN);
  cairo_set_tolerance(cr, 0.01);
  testing::CairoPathSink sink(cr);
  std::string_view align = stroke["align"].asString();
  double weight = stroke["weight"].asNumber();
  if (align != "center") {
    // Clip to the shape (inside) or to everything but the shape (outside), even-odd.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    // The rectangle spans the surface, so points inside the shape are enclosed twice and drop out
    // under even-odd, while the points around it stay in.
    if (align == "outside") cairo_rectangle(cr, -MARGIN, -MARGIN, width + 2 * MARGIN, height + 2 * MARGIN);
    tracePathCommands(sink, path);
    cairo_clip(cr);
    // Cairo centres a stroke on the path and the clip removes one side of it. A weight of 8 is
    // drawn 16 wide, which leaves 8 on the side that is kept.
    weight *= 2;
  }
  // cairo_clip consumes the current path, so the shape must be traced again before it can be
  // stroked.
  tracePathCommands(sink, path);
  cairo_set_line_width(cr, weight);
  cairo_set_line_cap(cr, capOf(stroke["cap"].asString()));
  cairo_set_line_join(cr, joinOf(stroke["join"].asString()));
  cairo_set_miter_limit(cr, miterLimitForAngle(stroke["miterAngle"].numberOr(DEFAULT_MITER_ANGLE)));
  const Value& dash = stroke["dash"];
  std::vector<double> pattern;
  for (std::size_t i = 0; i < dash.size(); ++i) pattern.push_back(dash[i].asNumber());
  // An empty pattern turns dashing off, and a single entry serves as both dash and gap: [15] gives
  // 15 on, 15 off.
  cairo_set_dash(cr, pattern.data(), int(pattern.size()), 0);
  cairo_stroke(cr);
  // Pending drawing must reach the image before its bytes are read directly.
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  int stride = cairo_image_surface_get_stride(surface);
  double covered = 0;
  // Rows lie stride bytes apart, which can be more than the w bytes in use, so indexing by w would
  // drift into the padding.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) covered += data[y * stride + x];
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  // A fully covered A8 pixel holds 255. One square unit therefore sums to 16 * 255 = 4080, and
  // 4080 / 255 / 16 gives back 1.
  return covered / 255 / (SCALE * SCALE);
}

struct OracleCase {
  const char* name;
  const char* data;
  const char* stroke;
};

// Both sides receive the same normalised stroke, so they also share its defaults. Failures carry
// the case name and do not stop the loop, so one run reports every case that disagrees.
void expectSameArea(const OracleCase* begin, const OracleCase* end) {
  for (const OracleCase* c = begin; c != end; ++c) {
    Path path = parsePathData(c->data);
    Value stroke = createStroke(parseJson(c->stroke));
    StrokeOutline outline;
    try {
      outline = outlineStroke(path, stroke);
    } catch (const BooleanComplexityError& error) {
      ADD_FAILURE() << c->name << ": " << error.what();
      continue;
    }
    double ours = polygonArea(outline.area);
    double cairo = cairoStrokeArea(path, stroke, 200, 200);
    // The tolerance scales with Cairo's area: a band of 3200 square units may differ by 16.
    EXPECT_NEAR(ours, cairo, 0.005 * cairo) << c->name;
  }
}

const char* SQUARE = "M10 10 H110 V110 H10 Z";
const char* ZIGZAG = "M10 10 L60 80 L110 10 L160 80";
// The tip angle is 2 * atan(10 / 140), about 8.2 degrees. With miterAngle 5 the miter is kept, and
// at weight 4 it reaches 2 / sin(4.1 degrees), about 28 units past the tip, which still fits on
// the surface.
const char* SPIKE = "M10 50 L150 60 L10 70";
const char* STAR = "M100 10 L120 70 L180 70 L130 105 L150 160 L100 125 L50 160 L70 105 L20 70 L80 70 Z";
const char* WAVE = "M10 100 C 50 0 100 200 150 100 S 200 50 190 150";
const char* CIRCLE = "M10 60 A50 50 0 1 1 110 60 A50 50 0 1 1 10 60 Z";

// A gently winding 400-point polyline, as a freehand stroke: many nearly straight joins.
const std::string& windingData() {
  // Built once and kept for the life of the program, because the cases hold its c_str() as a bare
  // pointer. A temporary string would leave that pointer dangling.
  static const std::string data = [] {
    std::string out;
    for (int i = 0; i < 400; ++i) {
      double x = 10 + i * 0.45, y = 100 + 40 * std::sin(i * 0.02) + 5 * std::sin(i * 0.13);
      out += (i ? " L" : "M") + std::to_string(x) + " " + std::to_string(y);
    }
    return out;
  }();
  return data;
}

TEST(StrokeOutlineAgainstCairo, CoversTheSameArea) {
  const OracleCase cases[] = {
      {"square centre miter", SQUARE, R"({"weight":8,"align":"center"})"},
      {"square inside miter", SQUARE, R"({"weight":8,"align":"inside"})"},
      {"square outside miter", SQUARE, R"({"weight":8,"align":"outside"})"},
      {"square outside round", SQUARE, R"({"weight":8,"align":"outside","join":"round"})"},
      {"square outside bevel", SQUARE, R"({"weight":8,"align":"outside","join":"bevel"})"},
      {"square inside bevel", SQUARE, R"({"weight":8,"align":"inside","join":"bevel"})"},
      {"zigzag butt miter", ZIGZAG, R"({"weight":6,"align":"center"})"},
      {"zigzag round round", ZIGZAG, R"({"weight":6,"align":"center","join":"round","cap":"round","capStart":"round"})"},
      {"zigzag square bevel", ZIGZAG, R"({"weight":6,"align":"center","join":"bevel","cap":"square","capStart":"square"})"},
      {"spike past the miter limit", SPIKE, R"({"weight":4,"align":"center"})"},
      {"spike within a wide limit", SPIKE, R"({"weight":4,"align":"center","miterAngle":5})"},
      {"zigzag dashes", ZIGZAG, R"({"weight":6,"align":"center","dash":[20,10]})"},
      {"zigzag odd dashes round", ZIGZAG,
       R"({"weight":6,"align":"center","dash":[15],"join":"round","cap":"round","capStart":"round"})"},
      {"wave dashes square", WAVE,
       R"({"weight":5,"align":"center","dash":[30,10,5,10],"cap":"square","capStart":"square"})"},
      {"wave round", WAVE, R"({"weight":5,"align":"center","join":"round","cap":"round","capStart":"round"})"},
      {"circle centre", CIRCLE, R"({"weight":10,"align":"center"})"},
      {"circle inside", CIRCLE, R"({"weight":10,"align":"inside"})"},
      {"circle outside", CIRCLE, R"({"weight":10,"align":"outside"})"},
      {"circle inside bevel", CIRCLE, R"({"weight":10,"align":"inside","join":"bevel"})"},
      {"circle inside round", CIRCLE, R"({"weight":10,"align":"inside","join":"round"})"},
      {"winding polyline miter", windingData().c_str(), R"({"weight":4,"align":"center"})"},
      {"winding polyline dashes round", windingData().c_str(),
       R"({"weight":4,"align":"center","join":"round","cap":"round","capStart":"round","dash":[9,4]})"},
      {"star centre miter", STAR, R"({"weight":4,"align":"center"})"},
      {"star outside round", STAR, R"({"weight":4,"align":"outside","join":"round"})"},
      {"star inside miter", STAR, R"({"weight":4,"align":"inside"})"},
      {"star dashes bevel", STAR, R"({"weight":4,"align":"center","join":"bevel","dash":[12,8]})"},
  };
  expectSameArea(std::begin(cases), std::end(cases));
}

}  // namespace
}  // namespace kovra
