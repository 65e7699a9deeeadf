// Three box blurs standing in for a Gaussian, on premultiplied bytes with integer running
// sums: the cost per pixel does not depend on the radius, and one pass reads each line once.

#include "box-blur.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include "kovra/canvas/soft-blur.hpp"

namespace kovra {
namespace {

constexpr int FRACTION_BITS = 24;

std::uint64_t reciprocalOf(int radius) {
  const std::uint64_t width = static_cast<std::uint64_t>(2 * radius + 1);
  return ((std::uint64_t{1} << FRACTION_BITS) + width / 2) / width;
}

std::uint8_t averaged(std::uint32_t sum, std::uint64_t reciprocal) {
  std::uint64_t value = (sum * reciprocal + (std::uint64_t{1} << (FRACTION_BITS - 1))) >> FRACTION_BITS;
  return static_cast<std::uint8_t>(std::min<std::uint64_t>(255, value));
}

// One box of radius r over `count` samples `step` bytes apart, from `in` into `out`. Division
// by the box width is a multiply by its reciprocal in 24 fraction bits, rounded.
void boxLine(const std::uint8_t* in, std::uint8_t* out, int count, std::ptrdiff_t step, int radius) {
  const std::uint64_t reciprocal = reciprocalOf(radius);
  std::uint32_t sum = 0;
  for (int i = 0; i < std::min(radius, count); ++i) sum += in[i * step];
  for (int i = 0; i < count; ++i) {
    if (i + radius < count) sum += in[(i + radius) * step];
    if (i - radius - 1 >= 0) sum -= in[(i - radius - 1) * step];
    out[i * step] = averaged(sum, reciprocal);
  }
}

}  // namespace

void boxBlurPremultiplied(std::uint8_t* data, int width, int height, int stride, int channels, double sigma) {
  if (!(sigma > 0) || width <= 0 || height <= 0 || !data) return;
  std::vector<int> radii;
  for (int size : boxesForGauss(sigma, 3)) {
    if (size >= 3) radii.push_back((size - 1) / 2);
  }
  if (radii.empty()) return;
  const std::size_t rowBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
  // Rows: each box reads a copy of the row and writes the row.
  std::vector<std::uint8_t> line(rowBytes);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = data + static_cast<std::ptrdiff_t>(y) * stride;
    for (int radius : radii) {
      std::memcpy(line.data(), row, rowBytes);
      for (int c = 0; c < channels; ++c) boxLine(line.data() + c, row + c, width, channels, radius);
    }
  }
  // Columns: rows are visited in order with one running sum per byte column, so that every
  // read and write goes along a row; a ring keeps the r + 1 rows whose originals are still
  // to leave the sums.
  std::vector<std::uint32_t> sums(rowBytes);
  std::vector<std::uint8_t> ring;
  for (int radius : radii) {
    const std::uint64_t reciprocal = reciprocalOf(radius);
    const std::size_t slots = static_cast<std::size_t>(radius) + 1;
    ring.assign(slots * rowBytes, 0);
    std::fill(sums.begin(), sums.end(), 0u);
    auto rowAt = [&](int y) { return data + static_cast<std::ptrdiff_t>(y) * stride; };
    for (int y = 0; y < std::min(radius, height); ++y) {
      const std::uint8_t* row = rowAt(y);
      for (std::size_t x = 0; x < rowBytes; ++x) sums[x] += row[x];
    }
    for (int y = 0; y < height; ++y) {
      std::uint8_t* row = rowAt(y);
      std::uint8_t* slot = ring.data() + (static_cast<std::size_t>(y) % slots) * rowBytes;
      if (y + radius < height) {
        const std::uint8_t* entering = rowAt(y + radius);
        for (std::size_t x = 0; x < rowBytes; ++x) sums[x] += entering[x];
      }
      if (y - radius - 1 >= 0) {
        for (std::size_t x = 0; x < rowBytes; ++x) sums[x] -= slot[x];
      }
      std::memcpy(slot, row, rowBytes);
      for (std::size_t x = 0; x < rowBytes; ++x) {
        row[x] = averaged(sums[x], reciprocal);
      }
    }
  }
}

}  // namespace kovra
