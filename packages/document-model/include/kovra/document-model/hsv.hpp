#pragma once
// Hue, saturation and value for the colour picker, and the 0..1 clamp colour code shares.

#include "kovra/document-model/paint.hpp"
#include "kovra/document-model/value.hpp"

namespace kovra {

/// h in degrees 0 ≤ h < 360, s and v in 0..1.
struct Hsv {
  double h = 0;
  double s = 0;
  double v = 0;
};

/// v clamped to 0..1; a non-finite value gives 0.
double clamp01(double v) noexcept;
/// h wrapped into 0 ≤ h < 360; a non-finite hue gives 0.
double normalizeHue(double h) noexcept;

/// The channels are clamped to 0..1 first (non-finite ones count as 0). Grey has hue 0,
/// black has saturation 0.
Hsv rgbToHsv(const Value& color) noexcept;
/// A colour record {r, g, b}; the hue is normalised and s and v clamped first.
Value hsvToRgb(const Hsv& hsv);

}  // namespace kovra
