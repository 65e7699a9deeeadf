// Adler-32 (RFC 1950) and CRC-32 (RFC 1952).

#include <array>
#include <cstring>

#include "kovra/export/flate.hpp"

namespace kovra {

namespace {

constexpr std::uint32_t ADLER_MODULUS = 65521;
// The most bytes that can be summed before b may overflow 32 bits.
constexpr std::size_t ADLER_RUN = 5552;

// Eight tables for reading eight bytes a step ("slicing by 8"), about 4 times faster than
// one table a byte.
constexpr std::array<std::array<std::uint32_t, 256>, 8> CRC_TABLES = [] {
  std::array<std::array<std::uint32_t, 256>, 8> tables{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    tables[0][n] = c;
  }
  for (std::uint32_t n = 0; n < 256; ++n) {
    for (int t = 1; t < 8; ++t) tables[t][n] = (tables[t - 1][n] >> 8) ^ tables[0][tables[t - 1][n] & 0xFF];
  }
  return tables;
}();

}  // namespace

std::uint32_t adler32(ByteView data) {
  std::uint32_t a = 1, b = 0;
  const std::uint8_t* p = data.data();
  std::size_t left = data.size();
  while (left > 0) {
    std::size_t run = left < ADLER_RUN ? left : ADLER_RUN;
    left -= run;
    for (std::size_t i = 0; i < run; ++i) {
      a += p[i];
      b += a;
    }
    p += run;
    a %= ADLER_MODULUS;
    b %= ADLER_MODULUS;
  }
  return b << 16 | a;
}

std::uint32_t crc32(ByteView data, std::uint32_t crc) {
  const auto& t = CRC_TABLES;
  std::uint32_t c = ~crc;
  const std::uint8_t* p = data.data();
  std::size_t left = data.size();
  while (left >= 8) {
    std::uint32_t lo, hi;
    std::memcpy(&lo, p, 4);
    std::memcpy(&hi, p + 4, 4);
    lo ^= c;
    c = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
        t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
    p += 8;
    left -= 8;
  }
  while (left-- > 0) c = t[0][(c ^ *p++) & 0xFF] ^ (c >> 8);
  return ~c;
}

}  // namespace kovra
