#pragma once
// Byte-level helpers shared by the JSON reader and writer. Private to the package.
//
// Strings are scanned eight bytes at a time: a word with no quote, backslash, control
// character or non-ASCII byte is skipped whole, which is most of a document file's text.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kovra::detail {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the word-at-a-time scans read bytes little-endian");

constexpr std::uint64_t EVERY_BYTE = 0x0101010101010101u;
constexpr std::uint64_t HIGH_BITS = 0x8080808080808080u;

inline std::uint64_t loadWord(const char* p) noexcept {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

/// The high bit of every byte of `word` that is '"', '\\', below 0x20 or above 0x7F. Bytes
/// after the first one marked may be marked falsely (borrows); the first one is exact.
inline std::uint64_t specialStringBytes(std::uint64_t word) noexcept {
  std::uint64_t quote = word ^ (EVERY_BYTE * '"');
  std::uint64_t backslash = word ^ (EVERY_BYTE * '\\');
  std::uint64_t marks = ((quote - EVERY_BYTE) & ~quote) | ((backslash - EVERY_BYTE) & ~backslash) |
                        ((word - EVERY_BYTE * 0x20) & ~word) | word;
  return marks & HIGH_BITS;
}

/// True when all eight bytes of `word` are ASCII digits.
inline bool isEightDigits(std::uint64_t word) noexcept {
  return (((word & 0xF0F0F0F0F0F0F0F0u) | (((word + 0x0606060606060606u) & 0xF0F0F0F0F0F0F0F0u) >> 4)) ^
          0x3333333333333333u) == 0;
}

/// The number the eight digits of `word` spell (first byte most significant), in three
/// multiplications instead of eight.
inline std::uint32_t eightDigitsValue(std::uint64_t word) noexcept {
  word = ((word & 0x0F0F0F0F0F0F0F0Fu) * 2561) >> 8;
  word = ((word & 0x00FF00FF00FF00FFu) * 6553601) >> 16;
  return static_cast<std::uint32_t>(((word & 0x0000FFFF0000FFFFu) * 42949672960001u) >> 32);
}

/// Index of the first byte marked in a non-zero result of specialStringBytes.
inline std::size_t firstMarkedByte(std::uint64_t marks) noexcept {
  return static_cast<std::size_t>(__builtin_ctzll(marks)) >> 3;
}

inline bool isSpecialStringByte(unsigned char c) noexcept { return c == '"' || c == '\\' || c < 0x20 || c >= 0x80; }

/// Length of the valid UTF-8 sequence (no encoded surrogates) starting at p, or 0.
inline std::size_t utf8SequenceLength(const char* p, const char* end) noexcept {
  auto byte = [&](std::ptrdiff_t i) { return static_cast<unsigned char>(p[i]); };
  auto available = end - p;
  unsigned char b0 = byte(0);
  if (b0 < 0x80) return 1;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    return available >= 2 && (byte(1) & 0xC0) == 0x80 ? 2 : 0;
  }
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    if (available < 3 || (byte(1) & 0xC0) != 0x80 || (byte(2) & 0xC0) != 0x80) return 0;
    if (b0 == 0xE0 && byte(1) < 0xA0) return 0;
    if (b0 == 0xED && byte(1) >= 0xA0) return 0;  // encoded surrogate
    return 3;
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    if (available < 4 || (byte(1) & 0xC0) != 0x80 || (byte(2) & 0xC0) != 0x80 || (byte(3) & 0xC0) != 0x80) return 0;
    if (b0 == 0xF0 && byte(1) < 0x90) return 0;
    if (b0 == 0xF4 && byte(1) >= 0x90) return 0;
    return 4;
  }
  return 0;
}

/// The 1 to 7 bytes at p as the low bytes of a word (the rest zero), read without touching
/// anything past them.
inline std::uint64_t loadPartialWord(const char* p, std::size_t count) noexcept {
  auto byte = [&](std::size_t i) { return std::uint64_t(static_cast<unsigned char>(p[i])) << (8 * i); };
  if (count >= 4) {
    std::uint32_t low, high;
    std::memcpy(&low, p, 4);
    std::memcpy(&high, p + count - 4, 4);
    return low | (std::uint64_t(high) << (8 * (count - 4)));
  }
  return byte(0) | byte(count / 2) | byte(count - 1);
}

/// The first byte at or after p (before end) that specialStringBytes would mark, or end.
inline const char* skipPlainStringBytes(const char* p, const char* end) noexcept {
  while (end - p >= 8) {
    std::uint64_t marks = specialStringBytes(loadWord(p));
    if (marks) return p + firstMarkedByte(marks);
    p += 8;
  }
  while (p != end && !isSpecialStringByte(static_cast<unsigned char>(*p))) ++p;
  return p;
}

}  // namespace kovra::detail
