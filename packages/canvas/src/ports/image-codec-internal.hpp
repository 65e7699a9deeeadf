#pragma once
// The decoders behind decodeImage, one per file format.

#include <span>

#include "kovra/canvas/image-codec.hpp"

namespace kovra::image_codec {

RgbaPixels decodePng(std::span<const std::uint8_t> bytes);
RgbaPixels decodeJpeg(std::span<const std::uint8_t> bytes);
/// Throws when a picture of that size may not be decoded or encoded.
void checkImageSize(std::int64_t width, std::int64_t height, const char* format);
/// Throws for a header that claims more pixels than the file's bytes could encode.
[[noreturn]] void throwCannotHold(const RgbaPixels& claimed, const char* format, std::size_t bytes);

}  // namespace kovra::image_codec
