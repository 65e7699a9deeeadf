#pragma once
// LSB-first bit writer for the DEFLATE writers. Huffman codes are passed already reversed,
// so every field goes in with one call.

#include <cstring>

#include "kovra/export/flate.hpp"

namespace kovra::flate {

struct BitWriter {
  Bytes out;
  std::size_t pos = 0;
  std::uint64_t bits = 0;
  unsigned count = 0;

  explicit BitWriter(std::size_t initial) { out.resize(initial < 64 ? 64 : initial); }

  /// Appends the `n` (at most 32) low bits of `value`.
  void put(std::uint32_t value, unsigned n) {
    bits |= static_cast<std::uint64_t>(value) << count;
    count += n;
    if (count >= 32) {
      if (out.size() - pos < 8) out.resize(out.size() * 2);
      auto word = static_cast<std::uint32_t>(bits);
      std::memcpy(out.data() + pos, &word, 4);
      pos += 4;
      bits >>= 32;
      count -= 32;
    }
  }
  /// Pads with zero bits to a byte boundary.
  void alignToByte() {
    while (count > 0) {
      if (out.size() == pos) out.resize(out.size() * 2);
      out[pos++] = static_cast<std::uint8_t>(bits);
      bits >>= 8;
      count = count > 8 ? count - 8 : 0;
    }
  }
  /// Appends whole bytes; the writer must be at a byte boundary.
  void putBytes(const std::uint8_t* data, std::size_t n) {
    if (out.size() - pos < n) out.resize(std::max(out.size() * 2, pos + n));
    if (n > 0) std::memcpy(out.data() + pos, data, n);
    pos += n;
  }
  /// Bits written so far.
  std::size_t bitLength() const { return pos * 8 + count; }
  Bytes finish() {
    alignToByte();
    out.resize(pos);
    return std::move(out);
  }
};

/// The stored form: blocks of at most 65535 bytes, at least one.
void writeStoredBlocks(BitWriter& writer, ByteView data, bool last);

/// Size in bytes of the stored form of `size` bytes.
inline std::size_t storedSize(std::size_t size) {
  std::size_t blocks = size == 0 ? 1 : (size + 65534) / 65535;
  return size + 5 * blocks;
}

}  // namespace kovra::flate
