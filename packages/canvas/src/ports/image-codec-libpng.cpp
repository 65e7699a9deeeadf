// PNG files through libpng, and the dispatch of decodeImage by the file's first bytes.
// libpng reports errors by calling an error function, which returns here with longjmp; the
// functions that call libpng therefore keep only plain data in their own frames and get
// everything they fill from their callers.

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

#include "image-codec-internal.hpp"

namespace kovra {
namespace image_codec {
namespace {

void onWarning(png_structp, png_const_charp) {}

/// Where libpng's error function jumps back to, with its message.
struct PngErrors {
  std::jmp_buf jump;
  char message[200] = {};
};

void onError(png_structp png, png_const_charp message) {
  auto* errors = static_cast<PngErrors*>(png_get_error_ptr(png));
  std::snprintf(errors->message, sizeof errors->message, "%s", message ? message : "");
  std::longjmp(errors->jump, 1);
}

/// What one decoding fills; lives in the caller's frame, outside the longjmp.
struct PngRead : PngErrors {
  const std::uint8_t* bytes = nullptr;
  std::size_t size = 0;
  std::size_t at = 0;
  bool pixelsRead = false;
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::vector<png_bytep> rows;
};

/// What one encoding fills.
struct PngWrite : PngErrors {
  std::vector<std::uint8_t> bytes;
  png_structp png = nullptr;
  png_infop info = nullptr;
};

void writeBytes(png_structp png, png_bytep data, png_size_t count) {
  auto* write = static_cast<PngWrite*>(png_get_io_ptr(png));
  write->bytes.insert(write->bytes.end(), data, data + count);
}

void flushNothing(png_structp) {}

bool encodeInto(PngWrite& write, const RgbaPixels& pixels) {
  write.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &write, onError, onWarning);
  if (!write.png) return false;
  write.info = png_create_info_struct(write.png);
  if (!write.info || setjmp(write.jump)) {
    png_destroy_write_struct(&write.png, &write.info);
    return false;
  }
  png_set_write_fn(write.png, &write, writeBytes, flushNothing);
  png_set_IHDR(write.png, write.info, static_cast<png_uint_32>(pixels.width), static_cast<png_uint_32>(pixels.height),
               8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // The "up" filter alone: on rendered designs (flat areas, gradients, text) the files are
  // within 1-2 % of libpng's adaptive choice among all five filters, written in half the
  // time (1920 × 1504 render: 125 ms against 235 ms, zlib level 6 both).
  png_set_filter(write.png, 0, PNG_FILTER_UP);
  png_set_compression_level(write.png, 6);
  png_write_info(write.png, write.info);
  const std::size_t stride = static_cast<std::size_t>(pixels.width) * 4;
  for (int y = 0; y < pixels.height; ++y) {
    png_write_row(write.png, pixels.data.data() + static_cast<std::size_t>(y) * stride);
  }
  png_write_end(write.png, nullptr);
  png_destroy_write_struct(&write.png, &write.info);
  return true;
}

void readBytes(png_structp png, png_bytep out, png_size_t count) {
  auto* read = static_cast<PngRead*>(png_get_io_ptr(png));
  if (count > read->size - read->at) png_error(png, "the file ends before the image does");
  std::memcpy(out, read->bytes + read->at, count);
  read->at += count;
}

enum class Outcome { decoded, failed, tooLarge };

constexpr std::uint64_t DEFLATE_MOST_RATIO = 1032;

Outcome decodeInto(PngRead& read, RgbaPixels& pixels) {
  read.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &read, onError, onWarning);
  if (!read.png) return Outcome::failed;
  read.info = png_create_info_struct(read.png);
  if (!read.info || setjmp(read.jump)) {
    png_destroy_read_struct(&read.png, &read.info, nullptr);
    // Damage after the last pixel row (a missing end chunk) does not lose the picture.
    return read.pixelsRead ? Outcome::decoded : Outcome::failed;
  }
  png_set_read_fn(read.png, &read, readBytes);
  png_read_info(read.png, read.info);
  pixels.width = static_cast<int>(png_get_image_width(read.png, read.info));
  pixels.height = static_cast<int>(png_get_image_height(read.png, read.info));
  // Deflate packs at most 1032 bytes into one, so the pixel rows a header claims must fit
  // in that many times the file: a few bytes claiming a huge picture are refused before
  // its pixels are allocated.
  const std::uint64_t rawBytes = (png_get_rowbytes(read.png, read.info) + 1) * static_cast<std::uint64_t>(pixels.height);
  if (static_cast<std::int64_t>(pixels.width) * pixels.height > MAX_IMAGE_PIXELS ||
      rawBytes > DEFLATE_MOST_RATIO * static_cast<std::uint64_t>(read.size)) {
    png_destroy_read_struct(&read.png, &read.info, nullptr);
    return Outcome::tooLarge;
  }
  // Everything becomes 8-bit RGBA: palettes and low depths expanded, transparency keys
  // turned into alpha, 16-bit samples cut to their high byte (they are taken as sRGB, as
  // browsers take untagged files), grey spread to RGB, opaque alpha added where there is none.
  png_set_expand(read.png);
  png_set_strip_16(read.png);
  png_set_gray_to_rgb(read.png);
  png_set_filler(read.png, 0xff, PNG_FILLER_AFTER);
  png_set_interlace_handling(read.png);
  png_read_update_info(read.png, read.info);
  const std::size_t stride = static_cast<std::size_t>(pixels.width) * 4;
  if (png_get_rowbytes(read.png, read.info) != stride) png_error(read.png, "the rows do not expand to RGBA");
  pixels.data.resize(stride * static_cast<std::size_t>(pixels.height));
  read.rows.resize(static_cast<std::size_t>(pixels.height));
  for (std::size_t y = 0; y < read.rows.size(); ++y) read.rows[y] = pixels.data.data() + y * stride;
  png_read_image(read.png, read.rows.data());
  read.pixelsRead = true;
  png_read_end(read.png, nullptr);
  png_destroy_read_struct(&read.png, &read.info, nullptr);
  return Outcome::decoded;
}

std::string reasonOf(const PngErrors& errors) {
  return errors.message[0] ? errors.message : "libpng gave no reason";
}

}  // namespace

void checkImageSize(std::int64_t width, std::int64_t height, const char* format) {
  if (width <= 0 || height <= 0) throw ImageCodecError(std::string("The ") + format + " image has no area.");
  if (width * height > MAX_IMAGE_PIXELS) {
    throw ImageCodecError(std::string("The ") + format + " image is " + std::to_string(width) + "×" +
                          std::to_string(height) + " pixels, more than the " + std::to_string(MAX_IMAGE_PIXELS) +
                          " allowed.");
  }
}

void throwCannotHold(const RgbaPixels& claimed, const char* format, std::size_t bytes) {
  throw ImageCodecError(std::string("The ") + format + " image claims to be " + std::to_string(claimed.width) + "×" +
                        std::to_string(claimed.height) + " pixels, more than its " + std::to_string(bytes) +
                        " bytes can hold.");
}

RgbaPixels decodePng(std::span<const std::uint8_t> bytes) {
  PngRead read;
  read.bytes = bytes.data();
  read.size = bytes.size();
  RgbaPixels pixels;
  Outcome outcome = decodeInto(read, pixels);
  if (outcome == Outcome::failed) throw ImageCodecError("The PNG image could not be read: " + reasonOf(read) + ".");
  checkImageSize(pixels.width, pixels.height, "PNG");
  if (outcome == Outcome::tooLarge) throwCannotHold(pixels, "PNG", bytes.size());
  return pixels;
}

}  // namespace image_codec

std::vector<std::uint8_t> encodePng(const RgbaPixels& pixels) {
  image_codec::checkImageSize(pixels.width, pixels.height, "PNG");
  const std::size_t needed = static_cast<std::size_t>(pixels.width) * static_cast<std::size_t>(pixels.height) * 4;
  if (pixels.data.size() < needed) {
    throw ImageCodecError("The picture holds " + std::to_string(pixels.data.size()) + " bytes, and " +
                          std::to_string(pixels.width) + "×" + std::to_string(pixels.height) + " RGBA needs " +
                          std::to_string(needed) + ".");
  }
  image_codec::PngWrite write;
  // Room for a well-compressed picture, so that libpng's output callback rarely reallocates.
  write.bytes.reserve(needed / 8 + 1024);
  if (!image_codec::encodeInto(write, pixels)) {
    throw ImageCodecError("The PNG image could not be written: " + image_codec::reasonOf(write) + ".");
  }
  return std::move(write.bytes);
}

bool looksLikePng(std::span<const std::uint8_t> bytes) noexcept {
  static constexpr std::uint8_t SIGNATURE[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  return bytes.size() >= sizeof SIGNATURE && std::memcmp(bytes.data(), SIGNATURE, sizeof SIGNATURE) == 0;
}

bool looksLikeJpeg(std::span<const std::uint8_t> bytes) noexcept {
  return bytes.size() >= 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff;
}

RgbaPixels decodeImage(std::span<const std::uint8_t> bytes) {
  if (looksLikePng(bytes)) return image_codec::decodePng(bytes);
  if (looksLikeJpeg(bytes)) return image_codec::decodeJpeg(bytes);
  throw ImageCodecError("The data is not a PNG or JPEG image.");
}

}  // namespace kovra
