#pragma once
// SHA-256 (FIPS 180-4), portable: no platform library, same result natively and in wasm.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kovra {

class Sha256 {
 public:
  Sha256() noexcept;
  void update(std::string_view bytes) noexcept;
  /// The digest; the object must not be updated afterwards.
  std::array<std::uint8_t, 32> finish() noexcept;

 private:
  void block(const std::uint8_t* data) noexcept;
  std::array<std::uint32_t, 8> state_;
  std::array<std::uint8_t, 64> buffer_{};
  std::size_t buffered_ = 0;
  std::uint64_t length_ = 0;
};

/// 64 lower-case hex digits of the SHA-256 of bytes.
std::string sha256Hex(std::string_view bytes);

}  // namespace kovra
