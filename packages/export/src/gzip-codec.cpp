/*
 * Adapts the gzip functions to string input and output, and turns their FlateError failures into
 * the exceptions that callers of the codec expect.
 */
#include "kovra/export/gzip-codec.hpp"

#include <cctype>

#include "flate-inflate.hpp"

namespace kovra {

namespace {

std::string textOf(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// FlateError carries a lower-case clause; callers of these facilities expect a sentence.
KovraError sentenceOf(const FlateError& error) {
  std::string text = error.what();
  if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  return KovraError(text + ".");
}

std::size_t sizeLimit(std::uint64_t limit) {
  // Clamped before the cast, since a 64-bit limit would lose its high bits where size_t has 32.
  return limit > FLATE_UNLIMITED ? FLATE_UNLIMITED : static_cast<std::size_t>(limit);
}

}  // namespace

std::string FlateGzipCodec::compress(std::string_view bytes) const { return textOf(gzipCompress(byteView(bytes))); }

std::string FlateGzipCodec::decompress(std::string_view bytes, std::uint64_t limit) const {
  try {
    return textOf(gzipDecompress(byteView(bytes), sizeLimit(limit)));
  } catch (const flate::FlateLimitError&) {
    // This handler has to come first: FlateLimitError is also a FlateError, which the next one
    // catches.
    throw ExpandedFileLimitError();
  } catch (const FlateError& error) {
    throw sentenceOf(error);
  }
}

}  // namespace kovra
