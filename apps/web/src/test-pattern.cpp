/*
 * Paints four rows of shapes at fixed coordinates, then asks the surface for a pixel, a text
 * width, its transform and its blur support. Drawing state carries over from one step to the next,
 * so a step that changes smoothing, shadow, opacity, clip or transform has to be undone before the
 * rows that follow.
 */
#include "test-pattern.hpp"

#include <memory>

namespace kovra::web {
namespace {

List numberList(std::initializer_list<double> values) {
  List list;
  for (double value : values) list.push_back(Value(value));
  return list;
}

}  // namespace

Value drawTestPattern(DrawingSurface& s) {
  s.setFillColour("#ffffff");
  s.fillRect(0, 0, s.width(), s.height());

  // Row 1: a plain rectangle, a transformed one, an off-screen surface scaled up, an image
  // of four pixels scaled up without smoothing.
  s.setFillColour("#ff0000");
  s.fillRect(10, 10, 60, 40);
  s.save();
  // Doubles and shifts the 20 × 20 square, which lands on x 100 to 140 and y 10 to 50.
  s.setTransform({2, 0, 0, 2, 100, 10});
  s.setFillColour("rgb(0,0,255)");
  s.fillRect(0, 0, 20, 20);
  s.restore();
  auto layer = s.createSurface(20, 20);
  layer->setFillColour("#00ff00");
  layer->fillRect(0, 0, 20, 20);
  s.drawImage(*layer, 0, 0, 20, 20, 160, 10, 40, 40);
  auto image = s.createImage(RgbaPixels{2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255}});
  s.setImageSmoothing(false);
  s.drawImage(*image, 0, 0, 2, 2, 220, 10, 40, 40);

  // Row 2: a linear gradient, an image pattern (still unsmoothed), a circle, an even-odd ring.
  auto gradient = s.createLinearGradient(10, 0, 110, 0);
  gradient->addColorStop(0, "#000000");
  gradient->addColorStop(1, "#ffffff");
  s.setFillStyle({"", gradient, nullptr});
  s.fillRect(10, 70, 100, 30);
  if (auto pattern = s.createPattern(*image, true)) {
    // Each image pixel covers 10 × 10, and the tile starts at the rectangle's own corner.
    pattern->setTransform({10, 0, 0, 10, 120, 70});
    s.setFillStyle({"", nullptr, pattern});
    s.fillRect(120, 70, 40, 40);
  }
  s.setImageSmoothing(true);
  s.setFillColour("#ff00ff");
  s.beginPath();
  s.arc(200, 90, 20, 0, 2 * PI);
  s.fill();
  s.setFillColour("#00ffff");
  s.beginPath();
  s.rect(240, 70, 60, 60);
  s.rect(255, 85, 30, 30);
  // The inner square lies in both rectangles, so the even-odd rule leaves it unpainted.
  s.fill(FillRule::evenOdd);

  // Row 3: a clip, a stroke, a shadow, half opacity.
  s.save();
  s.beginPath();
  s.rect(10, 140, 30, 30);
  s.clip();
  s.setFillColour("#ffff00");
  // Of this square only x 10 to 40, y 140 to 170 passes the clip.
  s.fillRect(0, 130, 100, 100);
  s.restore();
  s.setLineWidth(6);
  s.setStrokeColour("#000000");
  s.strokeRect(60, 140, 40, 40);
  s.setShadow("#ff0000", 0, 10, 10);
  s.setFillColour("#0000ff");
  s.fillRect(120, 140, 20, 20);
  s.clearShadow();
  s.setGlobalAlpha(0.5);
  s.setFillColour("#000000");
  // Half-opaque black over white gives a mid grey.
  s.fillRect(170, 140, 20, 20);
  s.setGlobalAlpha(1);

  // Row 4: text and pixels written directly.
  s.setFont("bold 24px sans-serif");
  s.setFillColour("#000000");
  s.fillText("Kovra", 10, 220);
  double textWidth = s.measureTextWidth("Kovra");
  RgbaPixels grey{4, 4, {}};
  for (int i = 0; i < 16; ++i) grey.data.insert(grey.data.end(), {128, 128, 128, 255});
  s.putImageData(grey, 300, 200);

  // Lies inside the red rectangle, which spans x 10 to 70 and y 10 to 50.
  RgbaPixels readBack = s.getImageData(40, 30, 1, 1);
  Matrix m = s.getTransform();
  List pixel;
  for (std::uint8_t channel : readBack.data) pixel.push_back(Value(static_cast<double>(channel)));
  return Record{{"readBack", Value(std::move(pixel))},
                {"textWidth", Value(textWidth)},
                {"transform", Value(numberList({m.a, m.b, m.c, m.d, m.e, m.f}))},
                {"canBlur", Value(s.canBlur())}};
}

}  // namespace kovra::web
