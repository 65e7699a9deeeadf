#pragma once
// A PathSink that builds the current path of a Cairo context: lets native tests hand
// Kovra paths to Cairo, the independent rasteriser they compare with.

#include <cairo.h>

#include "kovra/canvas/path.hpp"

namespace kovra::testing {

class CairoPathSink final : public PathSink {
 public:
  explicit CairoPathSink(cairo_t* cr) : cr_(cr) {}
  void moveTo(double x, double y) override { cairo_move_to(cr_, x, y); }
  void lineTo(double x, double y) override { cairo_line_to(cr_, x, y); }
  void bezierCurveTo(double x1, double y1, double x2, double y2, double x, double y) override {
    cairo_curve_to(cr_, x1, y1, x2, y2, x, y);
  }
  void closePath() override { cairo_close_path(cr_); }

 private:
  cairo_t* cr_;
};

}  // namespace kovra::testing
