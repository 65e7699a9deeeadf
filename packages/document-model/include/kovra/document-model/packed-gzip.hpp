#pragma once
// The portable stand-in for the platform's gzip facility.
//
// Packed operation streams, like document files, are compressed by the GzipCodec the
// platform hands in (the browser's compression streams, or kovra::export's Deflate codec).
// Without one they use StoredGzipCodec: it writes valid RFC 1952 members whose deflate
// data is made of stored (uncompressed) blocks, and reads members made of stored blocks
// only, checking CRC-32 and ISIZE; compressed blocks are refused.

#include <cstdint>
#include <string>
#include <string_view>

#include "kovra/document-model/file-container.hpp"

namespace kovra {

class StoredGzipCodec final : public GzipCodec {
 public:
  std::string compress(std::string_view bytes) const override;
  std::string decompress(std::string_view bytes, std::uint64_t limit) const override;
};

/// One shared instance (it holds no state).
const GzipCodec& storedGzipCodec() noexcept;

/// CRC-32 (ISO 3309, as used by gzip) of bytes, continuing from crc.
std::uint32_t crc32(std::string_view bytes, std::uint32_t crc = 0) noexcept;

}  // namespace kovra
