#pragma once
// A Gaussian blur approximated by three box blurs, run in place over premultiplied pixels
// laid out as a drawing backend keeps them: rows `stride` bytes apart, `channels` bytes per
// pixel (1 for an alpha mask, 4 for premultiplied colour), every byte blurred alike.

#include <cstdint>

namespace kovra {

/// Blurs with standard deviation sigma (pixels); nothing for sigma ≤ 0 or not finite. Pixels
/// outside the buffer count as transparent, so content should keep a margin of 3·sigma.
void boxBlurPremultiplied(std::uint8_t* data, int width, int height, int stride, int channels, double sigma);

}  // namespace kovra
