#pragma once
// A small, dependency-free DEFLATE (RFC 1951), zlib (RFC 1950) and gzip (RFC 1952) codec.
//
// Writers never fail. `deflateRaw` favours speed: one fixed-Huffman block with greedy
// matching, or stored blocks when those are not larger. `DeflateLevel::compact` is the
// slower, better writer used for saved documents: lazy matching and dynamic-Huffman blocks,
// each block falling back to fixed codes or stored bytes when those are smaller.
//
// Readers decode every valid stream (stored, fixed and dynamic blocks) and refuse damaged
// ones with a `FlateError`. They read only inside the given bytes, never allocate more
// output than `maxBytes`, and always finish: each decoded symbol consumes input.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "kovra/document-model/errors.hpp"

namespace kovra {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::basic_string_view<std::uint8_t>;

inline ByteView byteView(const Bytes& bytes) { return {bytes.data(), bytes.size()}; }
inline ByteView byteView(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

constexpr std::size_t FLATE_UNLIMITED = std::numeric_limits<std::size_t>::max();

/// Raised by the readers. The message is a lower-case clause ("the compressed stream ended
/// in the middle of a code") that callers put into their own sentences.
class FlateError : public KovraError {
 public:
  explicit FlateError(const std::string& clause) : KovraError(clause) {}
  static constexpr const char* name = "FlateError";
};

enum class DeflateLevel {
  fast,     ///< one fixed-Huffman block, greedy matching, at most 32 candidates a position
  compact,  ///< lazy matching over longer chains and dynamic-Huffman blocks
};

/// Raw DEFLATE bytes of `data`.
Bytes deflateRaw(ByteView data, DeflateLevel level = DeflateLevel::fast);

/// A zlib stream: 0x78 0x9C, the raw DEFLATE data, the Adler-32 of `data` big-endian.
Bytes deflate(ByteView data, DeflateLevel level = DeflateLevel::fast);

/// The bytes of a raw DEFLATE stream. `expectedSize` only sizes the first output buffer
/// (default 4 × the input length); bytes after the final block are ignored.
Bytes inflateRaw(ByteView data, std::size_t expectedSize = FLATE_UNLIMITED,
                 std::size_t maxBytes = FLATE_UNLIMITED);

/// The bytes of a zlib stream after its header and Adler-32 checksum were verified.
Bytes inflate(ByteView data, std::size_t maxBytes = FLATE_UNLIMITED);

std::uint32_t adler32(ByteView data);

/// CRC-32 of ISO 3309 / ITU-T V.42 (the one of gzip and PNG); `crc` continues a running value.
std::uint32_t crc32(ByteView data, std::uint32_t crc = 0);

/// One gzip member (RFC 1952) holding `data`, written with `level`.
Bytes gzipCompress(ByteView data, DeflateLevel level = DeflateLevel::compact);

/// The concatenated data of every member of a gzip stream, each checked against its CRC-32
/// and ISIZE. Output beyond `maxBytes` in all is refused before it is allocated.
Bytes gzipDecompress(ByteView data, std::size_t maxBytes = FLATE_UNLIMITED);

/// True when `data` starts with the gzip magic bytes 0x1F 0x8B.
bool isGzip(ByteView data);

}  // namespace kovra
