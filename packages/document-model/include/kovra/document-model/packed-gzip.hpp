#pragma once
// The gzip facility packed operation streams go through.
//
// The document model does not compress by itself: the editor hands in the platform's
// gzip (the browser's compression streams, or the Deflate codec of kovra::export) as a
// PackedGzip. storedGzip() is the portable stand-in used when none is given: it writes
// valid RFC 1952 members whose deflate data is made of stored (uncompressed) blocks, and
// reads members made of stored blocks only, checking CRC-32 and ISIZE.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kovra {

struct PackedGzip {
  /// bytes → one gzip member.
  std::function<std::string(std::string_view bytes)> compress;
  /// gzip members → bytes. Throws (any exception) on damaged input or when the output
  /// would exceed limit bytes, before producing more than limit bytes.
  std::function<std::string(std::string_view gzip, std::size_t limit)> decompress;
};

PackedGzip storedGzip();

/// CRC-32 (ISO 3309, as used by gzip) of bytes, continuing from crc.
std::uint32_t crc32(std::string_view bytes, std::uint32_t crc = 0) noexcept;

}  // namespace kovra
