/*
 * Converts colours between RGB values and hue, saturation and value; both directions force the
 * components into range before doing any arithmetic.
 */
#include "kovra/document-model/hsv.hpp"

#include <algorithm>
#include <cmath>

namespace kovra {

double clamp01(double v) noexcept { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0; }

double normalizeHue(double h) noexcept {
  if (!std::isfinite(h)) return 0;
  double wrapped = std::fmod(h, 360.0);
  if (wrapped < 0) wrapped += 360;
  // A tiny negative hue wraps to exactly 360 in floating point; that is 0.
  return wrapped >= 360 ? 0 : wrapped;
}

Hsv rgbToHsv(const Value& color) noexcept {
  Colour c = readColour(color);
  double r = clamp01(c.r);
  double g = clamp01(c.g);
  double b = clamp01(c.b);
  double max = std::max({r, g, b});
  double min = std::min({r, g, b});
  double d = max - min;
  double hue = 0;
  if (d > 0) {
    if (max == r) {
      // With red largest the quotient lies between -1 and 1. When blue exceeds green the hue comes
      // out negative, such as -30, and normalizeHue turns that into 330.
      hue = 60 * std::fmod((g - b) / d, 6.0);
    } else if (max == g) {
      hue = 60 * ((b - r) / d + 2);
    } else {
      hue = 60 * ((r - g) / d + 4);
    }
  }
  return {normalizeHue(hue), max > 0 ? d / max : 0, max};
}

Value hsvToRgb(const Hsv& hsv) {
  double h = normalizeHue(hsv.h);
  double s = clamp01(hsv.s);
  double v = clamp01(hsv.v);
  double c = v * s;
  // x is the middle channel: hue 210 at full saturation and value is 3.5 sectors, so x = 0.5 and
  // case 3 gives (0, 0.5, 1).
  double x = c * (1 - std::fabs(std::fmod(h / 60, 2.0) - 1));
  double m = v - c;
  double r = 0;
  double g = 0;
  double b = 0;
  switch (static_cast<int>(h / 60)) {
    case 0: r = c, g = x; break;
    case 1: r = x, g = c; break;
    case 2: g = c, b = x; break;
    case 3: g = x, b = c; break;
    case 4: r = x, b = c; break;
    default: r = c, b = x; break;
  }
  return rgb(r + m, g + m, b + m);
}

}  // namespace kovra
