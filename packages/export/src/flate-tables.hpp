#pragma once
// The fixed tables of RFC 1951 shared by the writers and the reader.

#include <array>
#include <cstdint>

namespace kovra::flate {

constexpr int WINDOW_SIZE = 32768;
constexpr int MIN_MATCH = 3;
constexpr int MAX_MATCH = 258;
constexpr int MAX_CODE_BITS = 15;
constexpr int LITLEN_SYMBOLS = 288;
constexpr int DISTANCE_SYMBOLS = 32;
constexpr int CODE_LENGTH_SYMBOLS = 19;
constexpr int END_OF_BLOCK = 256;

// Length codes 257..285: base length and extra bits.
constexpr std::array<std::uint16_t, 29> LENGTH_BASE = {
    3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31,
    35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> LENGTH_EXTRA = {
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};

// Distance codes 0..29: base distance and extra bits.
constexpr std::array<std::uint16_t, 30> DISTANCE_BASE = {
    1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193,
    257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<std::uint8_t, 30> DISTANCE_EXTRA = {
    0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// The order in which a dynamic block lists the code lengths of the code-length code.
constexpr std::array<std::uint8_t, CODE_LENGTH_SYMBOLS> CODE_LENGTH_ORDER = {
    16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

/// Code length of literal/length symbol `s` in the fixed code.
constexpr std::uint8_t fixedLitLenLength(int s) { return s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8; }
constexpr std::uint8_t FIXED_DISTANCE_LENGTH = 5;

/// Length code index (0..28) of each match length 3..258.
constexpr std::array<std::uint8_t, MAX_MATCH + 1> LENGTH_CODE_INDEX = [] {
  std::array<std::uint8_t, MAX_MATCH + 1> table{};
  for (int index = 0; index < 29; ++index) {
    int end = index < 28 ? LENGTH_BASE[index + 1] : MAX_MATCH + 1;
    for (int length = LENGTH_BASE[index]; length < end; ++length) table[length] = static_cast<std::uint8_t>(index);
  }
  return table;
}();

/// Distance code (0..29) of a distance 1..32768.
inline int distanceCode(int distance) {
  if (distance <= 4) return distance - 1;
  // Codes come in pairs per power of two: 2 × floor(log2(d − 1)) plus the next bit.
  unsigned d = static_cast<unsigned>(distance - 1);
  int log = 31 - __builtin_clz(d);
  return 2 * log + static_cast<int>((d >> (log - 1)) & 1);
}

/// The `length` low bits of `code` in reverse order: Huffman codes are sent first bit first.
inline std::uint32_t reverseBits(std::uint32_t code, int length) {
  std::uint32_t result = 0;
  for (int i = 0; i < length; ++i) {
    result = (result << 1) | (code & 1);
    code >>= 1;
  }
  return result;
}

}  // namespace kovra::flate
