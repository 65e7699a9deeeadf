/*
 * Turns document text into the bytes of a native file and back, with gzip where it saves space. A
 * stored file can be plain or compressed, so reading looks at the first two bytes rather than at a
 * flag. Failures while expanding reach the caller as KovraError.
 */
#include "kovra/document-model/file-container.hpp"

#include <exception>

namespace kovra {
namespace {

// True when every byte sequence is well-formed UTF-8 (no overlongs, surrogates or values
// past U+10FFFF), as a strict text decoder requires.
bool isStrictUtf8(std::string_view text) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    if (*p < 0x80) {
      ++p;
      continue;
    }
    int length = 0;
    // These bounds apply to the second byte and narrow for four lead bytes. ED A0 80 would encode
    // the surrogate U+D800; lead ED lowers high to 0x9F, so A0 is refused.
    unsigned char low = 0x80, high = 0xBF;
    if (*p >= 0xC2 && *p <= 0xDF) length = 2;
    else if (*p >= 0xE0 && *p <= 0xEF) {
      length = 3;
      if (*p == 0xE0) low = 0xA0;
      if (*p == 0xED) high = 0x9F;
    } else if (*p >= 0xF0 && *p <= 0xF4) {
      length = 4;
      if (*p == 0xF0) low = 0x90;
      if (*p == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    // The length test comes first, so a sequence cut off at the end is refused before p[1] is
    // read.
    if (end - p < length || p[1] < low || p[1] > high) return false;
    for (int i = 2; i < length; ++i) {
      if (p[i] < 0x80 || p[i] > 0xBF) return false;
    }
    p += length;
  }
  return true;
}

}  // namespace

bool isGzipBytes(std::string_view bytes) noexcept {
  // The casts matter where char is signed: 0x8B would otherwise compare as a negative number.
  return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1F && static_cast<unsigned char>(bytes[1]) == 0x8B;
}

std::string encodeNativeFile(std::string text, const GzipCodec* codec) {
  if (!codec || text.size() < COMPRESSION_THRESHOLD) return text;
  std::string compressed = codec->compress(text);
  // On equal size the plain text wins.
  return compressed.size() < text.size() ? compressed : text;
}

std::string readNativeFile(std::string bytes, const GzipCodec* codec) {
  if (!isGzipBytes(bytes)) return bytes;
  if (!codec) throw KovraError("This browser cannot open compressed Kovra files. Update your browser.");
  std::string text;
  try {
    text = codec->decompress(bytes, EXPANDED_FILE_LIMIT);
  } catch (const std::exception& e) {
    throw KovraError(std::string("Could not read the compressed Kovra file: ") + e.what());
  }
  if (!isStrictUtf8(text)) {
    throw KovraError("Could not read the compressed Kovra file: The expanded text is not valid UTF-8.");
  }
  return text;
}

}  // namespace kovra
