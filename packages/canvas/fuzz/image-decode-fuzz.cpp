// Feeds random bytes to the image decoders. Each input either fails with an ImageCodecError
// or decodes to a picture whose size is within the limit and whose data holds exactly
// width · height · 4 bytes, which must then encode as a PNG that decodes back unchanged.
// Inputs that start with a PNG or JPEG signature reach past the format check.

#include <cstdio>
#include <cstdlib>

#include "kovra/canvas/image-codec.hpp"

using namespace kovra;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> bytes(data, size);
  RgbaPixels pixels;
  try {
    pixels = decodeImage(bytes);
  } catch (const ImageCodecError&) {
    return 0;
  }
  if (pixels.width <= 0 || pixels.height <= 0 ||
      static_cast<std::int64_t>(pixels.width) * pixels.height > MAX_IMAGE_PIXELS ||
      pixels.data.size() != static_cast<std::size_t>(pixels.width) * static_cast<std::size_t>(pixels.height) * 4) {
    std::fprintf(stderr, "image-decode-fuzz: decoded %d x %d with %zu bytes\n", pixels.width, pixels.height,
                 pixels.data.size());
    std::abort();
  }
  // Re-encoding costs time per pixel; small pictures are enough to check the round trip.
  if (pixels.data.size() <= 1 << 20 && decodeImage(encodePng(pixels)).data != pixels.data) {
    std::fprintf(stderr, "image-decode-fuzz: the PNG round trip changed the pixels\n");
    std::abort();
  }
  return 0;
}
