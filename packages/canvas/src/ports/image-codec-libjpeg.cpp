// JPEG files through libjpeg(-turbo). libjpeg reports errors by calling an exit function,
// which returns here with longjmp; the decoding function therefore keeps only plain data in
// its own frame and declares everything before setjmp.

#include <jerror.h>

#include <csetjmp>
#include <cstdio>
#include <string>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include "image-codec-internal.hpp"

namespace kovra::image_codec {
namespace {

struct ErrorExit {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void onError(j_common_ptr info) {
  auto* exit = reinterpret_cast<ErrorExit*>(info->err);
  (*info->err->format_message)(info, exit->message);
  std::longjmp(exit->jump, 1);
}

// Warnings (a damaged stream that still decodes, with grey filling what is missing) are
// not printed: the picture is shown as far as it goes, as browsers do.
void onMessage(j_common_ptr) {}

enum class Outcome { decoded, failed, tooLarge };

/// CMYK samples to RGB: Adobe's files store them inverted, others plainly.
void cmykToRgba(unsigned char* row, JDIMENSION width, bool inverted) {
  for (JDIMENSION x = 0; x < width; ++x) {
    unsigned char* p = row + static_cast<std::size_t>(x) * 4;
    unsigned c = p[0], m = p[1], y = p[2], k = p[3];
    if (!inverted) {
      c = 255 - c;
      m = 255 - m;
      y = 255 - y;
      k = 255 - k;
    }
    p[0] = static_cast<unsigned char>((c * k + 127) / 255);
    p[1] = static_cast<unsigned char>((m * k + 127) / 255);
    p[2] = static_cast<unsigned char>((y * k + 127) / 255);
    p[3] = 255;
  }
}

Outcome decodeInto(const unsigned char* data, unsigned long size, RgbaPixels& pixels, ErrorExit& error,
                   jpeg_decompress_struct& info) {
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = onError;
  error.manager.output_message = onMessage;
  error.message[0] = '\0';
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    return Outcome::failed;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data, size);
  jpeg_read_header(&info, TRUE);
  // A block of 8 × 8 samples takes at least two bits (a zero DC difference and an end of
  // block), so a file holds at most 256 pixels a byte; allowing 4096 refuses only headers
  // claiming far more than their data (a damaged file still decodes, grey where data is
  // missing), before the pixels are allocated.
  const std::int64_t pixelCount = static_cast<std::int64_t>(info.image_width) * info.image_height;
  if (pixelCount > MAX_IMAGE_PIXELS || pixelCount > 4096 * static_cast<std::int64_t>(size)) {
    pixels.width = static_cast<int>(info.image_width);
    pixels.height = static_cast<int>(info.image_height);
    jpeg_destroy_decompress(&info);
    return Outcome::tooLarge;
  }
  const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  jpeg_start_decompress(&info);
  pixels.width = static_cast<int>(info.output_width);
  pixels.height = static_cast<int>(info.output_height);
  pixels.data.resize(static_cast<std::size_t>(info.output_width) * info.output_height * 4);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = pixels.data.data() + static_cast<std::size_t>(info.output_scanline) * info.output_width * 4;
    jpeg_read_scanlines(&info, &row, 1);
    if (cmyk) cmykToRgba(row, info.output_width, info.saw_Adobe_marker);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return Outcome::decoded;
}

}  // namespace

RgbaPixels decodeJpeg(std::span<const std::uint8_t> bytes) {
  RgbaPixels pixels;
  ErrorExit error{};
  jpeg_decompress_struct info{};
  Outcome outcome = decodeInto(bytes.data(), static_cast<unsigned long>(bytes.size()), pixels, error, info);
  if (outcome == Outcome::tooLarge) {
    checkImageSize(pixels.width, pixels.height, "JPEG");
    throwCannotHold(pixels, "JPEG", bytes.size());
  }
  if (outcome == Outcome::failed) {
    std::string reason = error.message[0] ? error.message : "libjpeg gave no reason";
    throw ImageCodecError("The JPEG image could not be read: " + reason + ".");
  }
  checkImageSize(pixels.width, pixels.height, "JPEG");
  return pixels;
}

}  // namespace kovra::image_codec
