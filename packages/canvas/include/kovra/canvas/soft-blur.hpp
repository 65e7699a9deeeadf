#pragma once
// A Gaussian blur in software, for drawing surfaces without a blur filter: three box blurs
// whose widths approximate the Gaussian, run over premultiplied colour.

#include <cstdint>
#include <vector>

namespace kovra {

/// Widths of `count` box blurs that together approximate a Gaussian of standard deviation
/// sigma: the first boxes the lower odd width l near √(12σ²/count + 1), the rest l + 2. All 1
/// for sigma ≤ 0 (or not finite).
std::vector<int> boxesForGauss(double sigma, int count = 3);

/// Blurs straight RGBA pixels (rows top to bottom, 4 bytes each) in place. Colour is
/// premultiplied by alpha for the blur and divided back afterwards; each box of radius
/// (width − 1)/2 ≥ 1 runs horizontally then vertically as a running sum divided by the full
/// box width, with pixels outside the image counting as transparent black. Does nothing
/// when the buffer is smaller than width · height · 4.
void blurRGBA(std::vector<std::uint8_t>& pixels, int width, int height, double sigma);

}  // namespace kovra
