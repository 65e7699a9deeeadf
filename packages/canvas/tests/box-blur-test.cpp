// The three-box blur of the native surface's shadows and blur filter, on its own so that it
// runs under the wasm build too: it keeps the mass, spreads symmetrically about as far as
// the Gaussian it stands for, treats every byte of a pixel alike and respects the stride.

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

#include "../src/box-blur.hpp"

namespace kovra {
namespace {

TEST(BoxBlur, KeepsTheMassAndSpreadsLikeTheGaussian) {
  const int size = 81, stride = 84;  // rows padded past the width
  std::vector<std::uint8_t> mask(static_cast<std::size_t>(stride * size), 0);
  for (int y = 30; y < 51; ++y)
    for (int x = 30; x < 51; ++x) mask[static_cast<std::size_t>(y * stride + x)] = 255;
  for (int y = 0; y < size; ++y) mask[static_cast<std::size_t>(y * stride + size)] = 77;  // padding: untouched
  boxBlurPremultiplied(mask.data(), size, size, stride, 1, 4);
  double mass = 0;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) mass += mask[static_cast<std::size_t>(y * stride + x)];
  EXPECT_NEAR(mass / 255, 21 * 21, 21 * 21 * 0.01);
  auto at = [&](int x, int y) { return static_cast<int>(mask[static_cast<std::size_t>(y * stride + x)]); };
  EXPECT_EQ(at(40, 40), 255);
  EXPECT_NEAR(at(30, 40), 128, 12);  // the edge of a Gaussian-blurred square is half way
  EXPECT_EQ(at(30, 40), at(50, 40));
  EXPECT_EQ(at(40, 30), at(40, 50));
  EXPECT_GT(at(24, 40), 0);   // a deviation of 4 reaches past 1.5 deviations
  EXPECT_EQ(at(10, 40), 0);   // and not 5 deviations
  EXPECT_EQ(mask[static_cast<std::size_t>(40 * stride + size)], 77);
}

TEST(BoxBlur, BlursEveryChannelAlikeAndNothingForNoDeviation) {
  std::vector<std::uint8_t> pixels(20 * 20 * 4, 0);
  for (int i = 0; i < 4; ++i) pixels[(10 * 20 + 10) * 4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(60 * (i + 1));
  std::vector<std::uint8_t> unchanged = pixels;
  boxBlurPremultiplied(pixels.data(), 20, 20, 20 * 4, 4, 0);
  boxBlurPremultiplied(pixels.data(), 20, 20, 20 * 4, 4, NAN);
  EXPECT_EQ(pixels, unchanged);
  boxBlurPremultiplied(pixels.data(), 20, 20, 20 * 4, 4, 1.5);
  for (int i = 0; i < 4; ++i) {
    EXPECT_GT(pixels[(10 * 20 + 12) * 4 + static_cast<std::size_t>(i)], 0) << i;
    EXPECT_GE(pixels[(10 * 20 + 10) * 4 + 3], pixels[(10 * 20 + 10) * 4 + static_cast<std::size_t>(i)]);
  }
}

}  // namespace
}  // namespace kovra
