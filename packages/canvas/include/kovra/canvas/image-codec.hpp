#pragma once
// Image files to and from straight RGBA pixels (native builds only): PNG through libpng,
// JPEG decoding through libjpeg.

#include <kovra/canvas/drawing-surface.hpp>

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace kovra {

/// No decoded image, surface or encoded picture may hold more pixels than this.
inline constexpr std::int64_t MAX_IMAGE_PIXELS = 64000000;

/// A picture that cannot be encoded or decoded; the message is one sentence.
class ImageCodecError : public std::runtime_error {
 public:
  explicit ImageCodecError(const std::string& message) : std::runtime_error(message) {}
};

/// An 8-bit RGBA PNG of the pixels. Throws for an empty picture, one over MAX_IMAGE_PIXELS or
/// one whose data is shorter than width · height · 4 bytes.
std::vector<std::uint8_t> encodePng(const RgbaPixels& pixels);

/// True when the bytes begin like a PNG or a JPEG file.
bool looksLikePng(std::span<const std::uint8_t> bytes) noexcept;
bool looksLikeJpeg(std::span<const std::uint8_t> bytes) noexcept;

/// Decodes a PNG (any colour type and depth, interlaced or not, with transparency) or a
/// JPEG (greyscale, colour or CMYK) to straight RGBA, recognised by content. Throws an
/// ImageCodecError saying what is wrong for anything else: not an image, truncated or
/// damaged data, no area, or more than MAX_IMAGE_PIXELS.
RgbaPixels decodeImage(std::span<const std::uint8_t> bytes);

}  // namespace kovra
