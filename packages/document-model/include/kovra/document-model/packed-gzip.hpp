#pragma once
// The portable stand-in for the platform's gzip facility.
//
// Packed operation streams, like document files, are compressed by the GzipCodec the
// platform hands in (the browser's compression streams, or kovra::export's Deflate codec).
// Without one they use StoredGzipCodec: it writes valid RFC 1952 members whose deflate
// data is made of stored (uncompressed) blocks, and reads members made of stored blocks
// only, checking CRC-32 and ISIZE; compressed blocks are refused.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "kovra/document-model/file-container.hpp"

namespace kovra {

class StoredGzipCodec final : public GzipCodec {
 public:
  std::string compress(std::string_view bytes) const override;
  std::string decompress(std::string_view bytes, std::uint64_t limit) const override;
};

/// One shared instance (it holds no state).
const GzipCodec& storedGzipCodec() noexcept;

/// A gzip facility given as two functions; FunctionGzipCodec makes it a GzipCodec.
struct PackedGzip {
  std::function<std::string(std::string_view bytes)> compress;
  /// Throws on damaged input or when the output would exceed limit bytes.
  std::function<std::string(std::string_view gzip, std::size_t limit)> decompress;
};

class FunctionGzipCodec final : public GzipCodec {
 public:
  explicit FunctionGzipCodec(PackedGzip functions) : functions_(std::move(functions)) {}
  std::string compress(std::string_view bytes) const override { return functions_.compress(bytes); }
  std::string decompress(std::string_view bytes, std::uint64_t limit) const override {
    return functions_.decompress(bytes, static_cast<std::size_t>(std::min<std::uint64_t>(limit, SIZE_MAX)));
  }

 private:
  PackedGzip functions_;
};

/// CRC-32 (ISO 3309, as used by gzip) of bytes, continuing from crc.
std::uint32_t crc32(std::string_view bytes, std::uint32_t crc = 0) noexcept;

}  // namespace kovra
