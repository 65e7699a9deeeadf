// PNG and JPEG through the image codec: files built here byte by byte (zlib compresses, the
// chunks are assembled by hand) and JPEGs written by libjpeg's own encoder are read back,
// and damaged or oversized input is refused with a sentence.

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <zlib.h>

#include <cstdio>
#include <functional>
#include <string>

#include "kovra/canvas/image-codec.hpp"

namespace kovra {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes the most significant byte first, the order PNG uses for lengths, dimensions and
// checksums: 100000 (0x000186a0) goes out as 00 01 86 a0.
void put32(Bytes& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// The length field counts the data alone, while the checksum covers type and data but not the
// length. That is why type and data are joined in a body of their own before being appended. Only
// the first four characters of the type are used, so its terminating zero stays out of the file.
void chunk(Bytes& png, const char* type, const Bytes& data) {
  put32(png, static_cast<std::uint32_t>(data.size()));
  Bytes body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  png.insert(png.end(), body.begin(), body.end());
  put32(png, static_cast<std::uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
}

/// A PNG of the given header fields and already filtered scanlines (filter bytes included).
Bytes pngFile(std::uint32_t width, std::uint32_t height, int depth, int colourType, int interlace,
              const Bytes& scanlines, const std::vector<std::pair<const char*, Bytes>>& extra = {}) {
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  Bytes header;
  put32(header, width);
  put32(header, height);
  // The two zeros are the compression and filter methods; PNG defines no other value for either.
  header.insert(header.end(), {static_cast<std::uint8_t>(depth), static_cast<std::uint8_t>(colourType), 0, 0,
                               static_cast<std::uint8_t>(interlace)});
  chunk(png, "IHDR", header);
  // Extra chunks go between IHDR and IDAT, where PLTE and tRNS belong. They keep the caller's
  // order, so a palette must be listed before its tRNS.
  for (const auto& [type, data] : extra) chunk(png, type, data);
  // The bound is zlib's worst case, so compress cannot run out of room. It reads size as the
  // capacity and overwrites it with the real length, which the resize then trims to.
  uLongf size = compressBound(static_cast<uLong>(scanlines.size()));
  Bytes compressed(size);
  compress(compressed.data(), &size, scanlines.data(), static_cast<uLong>(scanlines.size()));
  compressed.resize(size);
  chunk(png, "IDAT", compressed);
  chunk(png, "IEND", {});
  return png;
}

TEST(ImageCodec, EncodesPngsThatDecodeToTheSamePixels) {
  RgbaPixels in{37, 11, {}};
  // The values run 0, 138, 25, 163 and so on, repeating only after 251 bytes, which does not line
  // up with the 148-byte rows. Alpha varies too, so a swapped row, a swapped channel or a colour
  // scaled by alpha would show up.
  for (int i = 0; i < 37 * 11 * 4; ++i) in.data.push_back(static_cast<std::uint8_t>((i * 7919) % 251));
  Bytes png = encodePng(in);
  EXPECT_TRUE(looksLikePng(png));
  RgbaPixels out = decodeImage(png);
  EXPECT_EQ(out.width, 37);
  EXPECT_EQ(out.height, 11);
  EXPECT_EQ(out.data, in.data);
}

TEST(ImageCodec, DecodesEveryColourTypeDepthAndInterlacing) {
  // Two by two pixels: grey 1-bit (a row is one byte), palette with transparency, 16-bit
  // RGBA interlaced (each Adam7 pass holds what it covers), grey and alpha, RGB keyed transparent.
  struct Case {
    const char* name;
    Bytes file;
    Bytes want;
  };
  Bytes interlaced;
  // Passes of a 2 × 2 image: 1 holds (0,0); 6 holds (1,0); 7 holds row 1.
  auto rgba16 = [](std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    // Samples are stored high byte first. The low bytes are deliberately not zero: 255 becomes
    // 0xff11, which scales to 254 rather than 255, hence the tolerance of 1 in the comparison
    // below.
    return Bytes{r, 0x11, g, 0x22, b, 0x33, a, 0x44};
  };
  auto append = [&](const Bytes& b) { interlaced.insert(interlaced.end(), b.begin(), b.end()); };
  // Every row in every pass starts with a filter byte, here 0 for no filtering. Passes 2 to 5
  // cover no pixel of this image and so add nothing, not even a filter byte. Pass 7 has one filter
  // byte followed by two pixels.
  append({0});
  append(rgba16(255, 0, 0, 255));
  append({0});
  append(rgba16(0, 255, 0, 128));
  append({0});
  append(rgba16(0, 0, 255, 255));
  append(rgba16(10, 20, 30, 0));
  // In the 1-bit case the leftmost pixel is the highest bit, so 0x80 reads white, black and 0x40
  // reads black, white. The one-byte tRNS gives palette entry 0 an alpha of 128 and leaves entry 1
  // opaque. In the keyed case tRNS holds three 16-bit samples, 4, 5 and 6, which match the second
  // pixel and make it transparent.
  const Case cases[] = {
      {"grey 1-bit", pngFile(2, 2, 1, 0, 0, {0, 0x80, 0, 0x40}), {255, 255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 255}},
      {"palette + tRNS",
       pngFile(2, 2, 8, 3, 0, {0, 0, 1, 0, 1, 0}, {{"PLTE", {255, 0, 0, 0, 0, 255}}, {"tRNS", {128}}}),
       {255, 0, 0, 128, 0, 0, 255, 255, 0, 0, 255, 255, 255, 0, 0, 128}},
      {"16-bit RGBA interlaced", pngFile(2, 2, 16, 6, 1, interlaced),
       {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 255, 10, 20, 30, 0}},
      {"grey + alpha", pngFile(2, 2, 8, 4, 0, {0, 100, 255, 200, 0, 0, 0, 50, 255, 128}),
       {100, 100, 100, 255, 200, 200, 200, 0, 0, 0, 0, 50, 255, 255, 255, 128}},
      {"RGB keyed", pngFile(2, 1, 8, 2, 0, {0, 1, 2, 3, 4, 5, 6}, {{"tRNS", {0, 4, 0, 5, 0, 6}}}),
       {1, 2, 3, 255, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RgbaPixels out = decodeImage(c.file);
    ASSERT_EQ(out.data.size(), c.want.size());
    // Fully transparent pixels may carry any colour; 16-bit samples round to 8 bits.
    for (std::size_t i = 0; i < c.want.size(); ++i) {
      // The index expression finds the alpha byte of the pixel that byte i belongs to: for i = 5
      // it is 5 - 1 + 3 = 7. The alpha byte itself is still compared when it is 0.
      if (c.want[i - i % 4 + 3] == 0 && i % 4 != 3) continue;
      EXPECT_NEAR(out.data[i], c.want[i], 1) << "byte " << i;
    }
  }
}

// Compresses the picture that sample(x, y, channel) describes, one row at a time, and returns the
// file bytes. Components must be 1 for grey or 3 for RGB.
Bytes encodeJpeg(int width, int height, int components, const std::function<std::uint8_t(int, int, int)>& sample) {
  jpeg_compress_struct info;
  jpeg_error_mgr error;
  // The error handler has to be in place before the compressor is created, because creation can
  // already report errors through it.
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // Starting from a null buffer makes libjpeg allocate the output itself and grow it as needed.
  // The caller then owns that memory and has to free it.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = components;
  info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  // The defaults depend on the input colour space, so that must be set first; the quality comes
  // after, or the defaults would overwrite it.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 95, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<unsigned char> row(static_cast<std::size_t>(width * components));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < components; ++c) row[static_cast<std::size_t>(x * components + c)] = sample(x, y, c);
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  // Buffer and size are final only once compression has finished. Destroying the compressor does
  // not release the buffer, so it is copied and freed separately.
  Bytes out(buffer, buffer + size);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return out;
}

TEST(ImageCodec, DecodesColourAndGreyJpegs) {
  // The largest values are 63 * 4 = 252 and 47 * 4 = 188, so nothing wraps around in a byte and
  // the picture stays smooth, which JPEG keeps well.
  auto gradient = [](int x, int y, int c) { return static_cast<std::uint8_t>(c == 0 ? x * 4 : c == 1 ? y * 4 : 128); };
  for (int components : {3, 1}) {
    SCOPED_TRACE(components);
    Bytes jpeg = encodeJpeg(64, 48, components, gradient);
    EXPECT_TRUE(looksLikeJpeg(jpeg));
    RgbaPixels out = decodeImage(jpeg);
    ASSERT_EQ(out.width, 64);
    ASSERT_EQ(out.height, 48);
    int worst = 0;
    for (int y = 0; y < 48; ++y) {
      for (int x = 0; x < 64; ++x) {
        const std::uint8_t* p = out.data.data() + (y * 64 + x) * 4;
        EXPECT_EQ(p[3], 255);
        // A grey file was written from channel 0 alone, so red, green and blue are all compared
        // with that channel. Keeping just the worst difference gives one failure instead of
        // thousands.
        for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(p[c] - gradient(x, y, components == 1 ? 0 : c)));
      }
    }
    EXPECT_LE(worst, 12);
  }
}

TEST(ImageCodec, RefusesDamagedAndOversizedInputWithASentence) {
  Bytes good = encodePng(RgbaPixels{4, 4, Bytes(64, 200)});
  Bytes badCrc = good;
  // The checksum starts at byte 29: 8 for the signature, 4 for the length, 4 for the type and 13
  // of header data.
  badCrc[29] ^= 0xff;  // the IHDR checksum
  Bytes truncated(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
  Bytes jpeg = encodeJpeg(16, 16, 3, [](int, int, int) { return std::uint8_t{7}; });
  // Twenty bytes cover the start marker (2) and the JFIF segment (18), so the data is recognised
  // as JPEG but ends before any frame header.
  Bytes jpegHead(jpeg.begin(), jpeg.begin() + 20);
  struct Case {
    const char* name;
    Bytes bytes;
    const char* message;
  };
  // The huge case breaks the pixel limit. The bomb is exactly 64000000 pixels, which the limit
  // still allows, so it must be refused for claiming far more than its few compressed bytes can
  // hold.
  const Case cases[] = {
      {"empty", {}, "The data is not a PNG or JPEG image."},
      {"text", {'h', 'e', 'l', 'l', 'o'}, "The data is not a PNG or JPEG image."},
      {"bad checksum", badCrc, "The PNG image could not be read"},
      {"truncated", truncated, "The PNG image could not be read"},
      {"huge", pngFile(100000, 100000, 8, 6, 0, {0}), "The PNG image is 100000×100000 pixels, more than the 64000000 allowed."},
      {"jpeg header only", jpegHead, "The JPEG image could not be read"},
      {"bomb", pngFile(8000, 8000, 8, 6, 0, Bytes(1000, 0)), "The PNG image claims to be 8000×8000 pixels, more than its"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      decodeImage(c.bytes);
      ADD_FAILURE() << "decoded";
    } catch (const ImageCodecError& e) {
      // Searching backwards from position 0 can match only at the start, so this is a prefix test;
      // some messages continue with details the table leaves out.
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
      EXPECT_EQ(std::string(e.what()).back(), '.');
    }
  }
  // A JPEG header claiming 8000 × 8000 pixels in a few hundred bytes.
  Bytes bigJpeg = jpeg;
  for (std::size_t i = 0; i + 8 < bigJpeg.size(); ++i) {
    if (bigJpeg[i] == 0xff && bigJpeg[i + 1] == 0xc0) {  // SOF0: length, precision, height, width
      // Height sits 5 bytes after the marker's first byte and width 7 bytes after it, high byte
      // first; 0x1f40 is 8000. The loop bound keeps the write at i + 8 inside the data.
      bigJpeg[i + 5] = 0x1f, bigJpeg[i + 6] = 0x40, bigJpeg[i + 7] = 0x1f, bigJpeg[i + 8] = 0x40;
      break;
    }
  }
  try {
    decodeImage(bigJpeg);
    ADD_FAILURE() << "decoded";
  } catch (const ImageCodecError& e) {
    EXPECT_EQ(std::string(e.what()), "The JPEG image claims to be 8000×8000 pixels, more than its " +
                                         std::to_string(bigJpeg.size()) + " bytes can hold.");
  }
  EXPECT_THROW(encodePng(RgbaPixels{}), ImageCodecError);
  // Two by two pixels need 16 bytes, so 15 is one short.
  EXPECT_THROW(encodePng(RgbaPixels{2, 2, Bytes(15)}), ImageCodecError);
}

}  // namespace
}  // namespace kovra
