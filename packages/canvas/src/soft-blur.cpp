// Three box blurs standing in for a Gaussian: each pass is a running sum, so the cost per
// pixel does not depend on the radius.

#include "kovra/canvas/soft-blur.hpp"

#include <algorithm>
#include <cmath>

namespace kovra {
namespace {

// One box blur of radius r along rows (stride 1) or columns, on four float channels.
void boxPass(const std::vector<float>& in, std::vector<float>& out, int width, int height, int radius,
             bool horizontal) {
  const int lines = horizontal ? height : width;
  const int length = horizontal ? width : height;
  // Distance between neighbouring pixels of a line in the float array: 4 channels along a row, a
  // whole row of channels down a column.
  const std::size_t step = horizontal ? 4 : static_cast<std::size_t>(width) * 4;
  // The divisor is the full box width even at the borders, so pixels beyond the image count as
  // transparent black and the edges fade.
  const float scale = 1.0f / static_cast<float>(2 * radius + 1);
  for (int line = 0; line < lines; ++line) {
    const std::size_t base = horizontal ? static_cast<std::size_t>(line) * width * 4 : static_cast<std::size_t>(line) * 4;
    float sum[4] = {0, 0, 0, 0};
    // Loads the samples that the first window needs, except the one at index radius, which enters
    // in the first step of the loop below.
    for (int i = 0; i < std::min(radius, length); ++i)
      for (int c = 0; c < 4; ++c) sum[c] += in[base + i * step + c];
    for (int i = 0; i < length; ++i) {
      const int enter = i + radius, leave = i - radius - 1;
      if (enter < length)
        for (int c = 0; c < 4; ++c) sum[c] += in[base + enter * step + c];
      // The sample that falls out of the window is subtracted, so the sum covers i - radius to i +
      // radius. Input and output must be different buffers, as old samples are still read here.
      if (leave >= 0)
        for (int c = 0; c < 4; ++c) sum[c] -= in[base + leave * step + c];
      for (int c = 0; c < 4; ++c) out[base + i * step + c] = sum[c] * scale;
    }
  }
}

}  // namespace

// Picks odd box widths whose combined spread comes close to the Gaussian's. For sigma 2 and three
// boxes the ideal width is about 4.12, so lower is 3, upper is 5 and m rounds to 2, giving 3, 3,
// 5. An unusable sigma gives widths of 1, which blur nothing.
std::vector<int> boxesForGauss(double sigma, int count) {
  std::vector<int> sizes(static_cast<std::size_t>(std::max(count, 0)), 1);
  if (!(sigma > 0) || !std::isfinite(sigma) || count <= 0) return sizes;
  // Wider boxes than this cover any image a blur is run on; the bound keeps widths in int.
  sigma = std::min(sigma, 1e5);
  const double n = count;
  const double ideal = std::sqrt(12 * sigma * sigma / n + 1);
  int lower = static_cast<int>(std::floor(ideal));
  // An even width has no centre pixel and would shift the image.
  if (lower % 2 == 0) --lower;
  const int upper = lower + 2;
  const double l = lower;
  const double m = std::round((12 * sigma * sigma - n * l * l - 4 * n * l - 3 * n) / (-4 * l - 4));
  for (int i = 0; i < count; ++i) sizes[static_cast<std::size_t>(i)] = i < m ? lower : upper;
  return sizes;
}

void blurRGBA(std::vector<std::uint8_t>& pixels, int width, int height, double sigma) {
  if (width <= 0 || height <= 0) return;
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  // A buffer too short for the given size is left untouched.
  if (pixels.size() < count * 4) return;
  std::vector<int> boxes = boxesForGauss(sigma, 3);
  // A small sigma ends here: 0.5 yields three boxes of width 1.
  if (std::all_of(boxes.begin(), boxes.end(), [](int b) { return (b - 1) / 2 < 1; })) return;
  std::vector<float> a(count * 4), b(count * 4);
  for (std::size_t i = 0; i < count; ++i) {
    const float alpha = pixels[i * 4 + 3] / 255.0f;
    // Colours are weighted by alpha before blurring, so transparent pixels do not bleed their
    // hidden colour into visible ones.
    for (int c = 0; c < 3; ++c) a[i * 4 + c] = pixels[i * 4 + c] * alpha;
    a[i * 4 + 3] = pixels[i * 4 + 3];
  }
  for (int box : boxes) {
    const int radius = (box - 1) / 2;
    if (radius < 1) continue;
    // The row pass writes b and the column pass writes back to a, so the result is in a after each
    // box.
    boxPass(a, b, width, height, radius, true);
    boxPass(b, a, width, height, radius, false);
  }
  for (std::size_t i = 0; i < count; ++i) {
    const float alpha = a[i * 4 + 3];
    for (int c = 0; c < 3; ++c) {
      // Undoes the weighting: red 200 at alpha 51 was stored as 40, and 40 * 255 / 51 is 200
      // again. Fully transparent pixels become black instead of dividing by zero.
      const float v = alpha > 0 ? a[i * 4 + c] * 255.0f / alpha : 0.0f;
      pixels[i * 4 + c] = static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
    }
    pixels[i * 4 + 3] = static_cast<std::uint8_t>(std::clamp(std::lround(alpha), 0L, 255L));
  }
}

}  // namespace kovra
