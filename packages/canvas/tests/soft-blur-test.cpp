#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "kovra/canvas/soft-blur.hpp"

namespace kovra {
namespace {

TEST(SoftBlur, BoxWidthsApproximateTheGaussian) {
  struct Case {
    double sigma;
    std::vector<int> boxes;
  };
  const Case cases[] = {
      {0, {1, 1, 1}}, {-2, {1, 1, 1}}, {1, {1, 1, 3}}, {2, {3, 3, 5}}, {5, {9, 9, 11}}, {10, {19, 19, 21}},
  };
  for (const Case& c : cases) EXPECT_EQ(boxesForGauss(c.sigma, 3), c.boxes) << c.sigma;
  // The variance of the boxes, Σ (w² − 1)/12, matches σ² to within one box step.
  for (double sigma : {1.5, 3.0, 7.0, 20.0}) {
    double variance = 0;
    for (int w : boxesForGauss(sigma, 3)) variance += (w * w - 1) / 12.0;
    EXPECT_NEAR(std::sqrt(variance), sigma, 0.35 * sigma) << sigma;
  }
}

// An opaque red square of side 2·half + 1 centred on (x, y).
std::vector<std::uint8_t> opaqueDot(int size, int x, int y, int half = 0) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size * size * 4), 0);
  for (int py = y - half; py <= y + half; ++py)
    for (int px = x - half; px <= x + half; ++px) {
      std::size_t i = static_cast<std::size_t>((py * size + px) * 4);
      pixels[i] = 255, pixels[i + 1] = 0, pixels[i + 2] = 0, pixels[i + 3] = 255;
    }
  return pixels;
}

TEST(SoftBlur, SpreadsADotSymmetricallyKeepingItsColour) {
  const int size = 41;
  std::vector<std::uint8_t> pixels = opaqueDot(size, 20, 20, 2);
  blurRGBA(pixels, size, size, 3);
  auto alpha = [&](int x, int y) { return pixels[static_cast<std::size_t>((y * size + x) * 4 + 3)]; };
  EXPECT_GT(alpha(20, 20), alpha(24, 20));
  EXPECT_GT(alpha(24, 20), alpha(30, 20));
  EXPECT_EQ(alpha(16, 20), alpha(24, 20));
  EXPECT_EQ(alpha(20, 16), alpha(20, 24));
  EXPECT_EQ(alpha(0, 0), 0);
  // Premultiplied blurring keeps the colour pure red where anything shows (no dark fringe).
  for (int x = 10; x <= 30; ++x) {
    std::size_t i = static_cast<std::size_t>((20 * size + x) * 4);
    if (pixels[i + 3] == 0) continue;
    EXPECT_GE(pixels[i], 250) << x;
    EXPECT_EQ(pixels[i + 1], 0) << x;
  }
  // Alpha mass is kept away from the edges (within rounding).
  double total = 0;
  for (int i = 0; i < size * size; ++i) total += pixels[static_cast<std::size_t>(i * 4 + 3)];
  EXPECT_NEAR(total, 25 * 255, 100);
}

TEST(SoftBlur, LeavesSmallSigmasAndShortBuffersAlone) {
  std::vector<std::uint8_t> pixels = opaqueDot(5, 2, 2);
  std::vector<std::uint8_t> before = pixels;
  blurRGBA(pixels, 5, 5, 0.3);
  EXPECT_EQ(pixels, before);
  std::vector<std::uint8_t> tooShort(12, 200);
  blurRGBA(tooShort, 5, 5, 3);
  EXPECT_EQ(tooShort, std::vector<std::uint8_t>(12, 200));
  blurRGBA(pixels, 0, 5, 3);
  EXPECT_EQ(pixels, before);
}

TEST(SoftBlur, UniformOpaqueInteriorStaysUniform) {
  const int size = 30;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size * size * 4));
  for (std::size_t i = 0; i < pixels.size(); i += 4) pixels[i] = 10, pixels[i + 1] = 200, pixels[i + 2] = 30, pixels[i + 3] = 255;
  blurRGBA(pixels, size, size, 2);
  std::size_t centre = static_cast<std::size_t>((15 * size + 15) * 4);
  EXPECT_EQ(pixels[centre + 3], 255);
  EXPECT_NEAR(pixels[centre + 1], 200, 1);
  // Outside pixels count as transparent: the border fades.
  EXPECT_LT(pixels[3], 255);
}

}  // namespace
}  // namespace kovra
