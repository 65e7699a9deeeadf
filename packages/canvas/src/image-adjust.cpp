// Image paint helpers: colour adjustments, their cache key, crops and pattern placement.

#include "kovra/canvas/image-adjust.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace kovra {
namespace {

// adjustmentKey writes its values in this order, so reordering the names changes the keys.
constexpr std::array<const char*, 7> ADJUSTMENT_NAMES = {"exposure",   "contrast",   "saturation", "temperature",
                                                         "tint",       "highlights", "shadows"};

// A missing or non-finite value becomes 0, which leaves colours unchanged in each step of
// adjustPixels.
double adjustment(const Value& adjustments, const char* name) {
  double v = adjustments[name].numberOr(0);
  return std::isfinite(v) ? v : 0;
}

// The upright placement of an image of size iw × ih in the box.
Matrix uprightMatrix(std::string_view mode, const Value& crop, double iw, double ih, double bw, double bh) {
  if (mode == "tile") return IDENTITY;
  if (mode == "crop") {
    CropRect c = effectiveCrop(crop);
    // The crop is given in fractions of the image and is stretched to fill the box. For a width of
    // 200, crop x 0.25 and crop width 0.5 in a box 300 wide, sx is 3 and the shift is -150, so
    // image columns 50 to 150 cover 0 to 300.
    double sx = bw / (iw * c.width), sy = bh / (ih * c.height);
    return Matrix{sx, 0, 0, sy, -c.x * iw * sx, -c.y * ih * sy};
  }
  double fx = bw / iw, fy = bh / ih;
  if (mode == "stretch") return Matrix{fx, 0, 0, fy, 0, 0};
  // "fit" takes the smaller scale and shows the whole image; the remaining modes take the larger
  // and cover the box. A 200 × 100 image in a 100 × 100 box gets 0.5 with 25 above and below, or 1
  // with 50 cut off left and right.
  double s = mode == "fit" ? std::min(fx, fy) : std::max(fx, fy);
  return Matrix{s, 0, 0, s, (bw - iw * s) / 2, (bh - ih * s) / 2};
}

}  // namespace

// Changes the colours in place and leaves the fourth byte of each pixel alone. The steps work on
// unclamped doubles and clamp only when storing, so a value pushed past 255 by one step can be
// brought back by a later one. Their order affects the result.
void adjustPixels(RgbaPixels& pixels, const Value& adjustments) {
  const double exposure = std::pow(2.0, adjustment(adjustments, "exposure"));
  const double contrast = adjustment(adjustments, "contrast");
  // Negative contrast is softened: -1 gives a factor of 0.1, so the picture does not turn into
  // flat grey.
  const double contrastFactor = contrast >= 0 ? 1 + contrast : 1 + 0.9 * contrast;
  const double saturation = 1 + adjustment(adjustments, "saturation");
  const double temperature = adjustment(adjustments, "temperature");
  const double tint = adjustment(adjustments, "tint");
  const double highlights = adjustment(adjustments, "highlights");
  const double shadows = adjustment(adjustments, "shadows");
  // Only whole pixels that both the buffer and the stated size cover are touched; a negative side
  // counts as 0.
  const std::size_t count = std::min(pixels.data.size() / 4, static_cast<std::size_t>(std::max(pixels.width, 0)) *
                                                                 static_cast<std::size_t>(std::max(pixels.height, 0)));
  for (std::size_t i = 0; i < count; ++i) {
    std::uint8_t* p = &pixels.data[i * 4];
    double r = p[0] * exposure, g = p[1] * exposure, b = p[2] * exposure;
    r = (r - 128) * contrastFactor + 128;
    g = (g - 128) * contrastFactor + 128;
    b = (b - 128) * contrastFactor + 128;
    double luma = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    r = luma + (r - luma) * saturation;
    g = luma + (g - luma) * saturation;
    b = luma + (b - luma) * saturation;
    r += 64 * temperature;
    b -= 64 * temperature;
    g += 64 * tint;
    r -= 32 * tint;
    b -= 32 * tint;
    // The clamp keeps both weights between 0 and 1. Highlights act mostly on bright pixels and
    // shadows on dark ones; at l = 0.5 either setting at 1 adds 24.
    double l = std::clamp((0.2126 * r + 0.7152 * g + 0.0722 * b) / 255, 0.0, 1.0);
    double lift = 96 * (highlights * l * l + shadows * (1 - l) * (1 - l));
    r += lift;
    g += lift;
    b += lift;
    p[0] = static_cast<std::uint8_t>(std::lround(std::clamp(r, 0.0, 255.0)));
    p[1] = static_cast<std::uint8_t>(std::lround(std::clamp(g, 0.0, 255.0)));
    p[2] = static_cast<std::uint8_t>(std::lround(std::clamp(b, 0.0, 255.0)));
  }
}

// Settings that agree to three decimals share a key. Exposure 0.5 alone gives
// "0.500,0.000,0.000,0.000,0.000,0.000,0.000".
std::string adjustmentKey(const Value& adjustments) {
  std::string key;
  char buffer[32];
  for (const char* name : ADJUSTMENT_NAMES) {
    double v = std::round(adjustment(adjustments, name) * 1000) / 1000;
    if (v == 0) v = 0;  // no "-0"
    std::snprintf(buffer, sizeof buffer, "%.3f", v);
    if (!key.empty()) key += ',';
    key += buffer;
  }
  return key;
}

CropRect effectiveCrop(const Value& crop) noexcept { return readCrop(crop); }

Matrix imagePatternMatrix(const Value& paint, double imageWidth, double imageHeight, double boxWidth,
                          double boxHeight) {
  std::string_view mode = paint["scaleMode"].stringOr("fill");
  const Value& crop = paint["crop"];
  const double w = imageWidth, h = imageHeight;
  // For odd quarter turns the placement is computed with width and height swapped, as the turned
  // image has those sides. The right-hand matrix acts first: it turns the image and shifts it back
  // to start at 0,0. In case 1 the image corner 0,0 goes to h,0.
  switch (quarterTurns(paint["rotation"])) {
    case 1:
      return multiply(uprightMatrix(mode, crop, h, w, boxWidth, boxHeight), Matrix{0, 1, -1, 0, h, 0});
    case 2:
      return multiply(uprightMatrix(mode, crop, w, h, boxWidth, boxHeight), Matrix{-1, 0, 0, -1, w, h});
    case 3:
      return multiply(uprightMatrix(mode, crop, h, w, boxWidth, boxHeight), Matrix{0, -1, 1, 0, 0, w});
    default:
      return uprightMatrix(mode, crop, w, h, boxWidth, boxHeight);
  }
}

}  // namespace kovra
