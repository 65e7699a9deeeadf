// The fast writer: one fixed-Huffman block with greedy matching (no lazy evaluation),
// or stored blocks when those are not larger.
//
// Matches come from hash chains over three-byte prefixes, at most 32 candidates a
// position, all within the 32 KiB window. Chain links live in a 32 KiB ring instead of
// one per input position: a link is only followed from candidates inside the window, and
// those links are never overwritten before the search leaves them, so the output is the
// same while the memory no longer grows with the input.

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <vector>

#include "flate-bit-writer.hpp"
#include "flate-deflate.hpp"
#include "flate-tables.hpp"

namespace kovra::flate {

namespace {

constexpr int HASH_BITS = 15;
constexpr int HASH_SIZE = 1 << HASH_BITS;
constexpr int MAX_CHAIN = 32;

struct FixedCode {
  std::array<std::uint16_t, LITLEN_SYMBOLS> code{};
  std::array<std::uint8_t, LITLEN_SYMBOLS> length{};
  std::array<std::uint8_t, 30> distanceCode{};
};

constexpr FixedCode FIXED = [] {
  FixedCode fixed{};
  std::array<int, 16> counts{};
  for (int s = 0; s < LITLEN_SYMBOLS; ++s) ++counts[fixedLitLenLength(s)];
  std::array<std::uint32_t, 16> next{};
  std::uint32_t code = 0;
  for (int len = 1; len < 16; ++len) {
    code = (code + static_cast<std::uint32_t>(counts[len - 1])) << 1;
    next[len] = code;
  }
  for (int s = 0; s < LITLEN_SYMBOLS; ++s) {
    int len = fixedLitLenLength(s);
    std::uint32_t c = next[len]++, r = 0;
    for (int i = 0; i < len; ++i) r = (r << 1) | ((c >> i) & 1);
    fixed.code[s] = static_cast<std::uint16_t>(r);
    fixed.length[s] = static_cast<std::uint8_t>(len);
  }
  for (std::uint32_t d = 0; d < 30; ++d) {
    std::uint32_t r = 0;
    for (int i = 0; i < 5; ++i) r = (r << 1) | ((d >> i) & 1);
    fixed.distanceCode[d] = static_cast<std::uint8_t>(r);
  }
  return fixed;
}();

inline std::uint32_t hashAt(const std::uint8_t* p) {
  return ((static_cast<std::uint32_t>(p[0]) << 10) ^ (static_cast<std::uint32_t>(p[1]) << 5) ^ p[2]) & (HASH_SIZE - 1);
}

}  // namespace

std::uint32_t matchLength(const std::uint8_t* a, const std::uint8_t* b, std::uint32_t limit) {
  std::uint32_t len = 0;
  while (len + 8 <= limit) {
    std::uint64_t x, y;
    std::memcpy(&x, a + len, 8);
    std::memcpy(&y, b + len, 8);
    if (x != y) return len + static_cast<std::uint32_t>(std::countr_zero(x ^ y) >> 3);
    len += 8;
  }
  while (len < limit && a[len] == b[len]) ++len;
  return len;
}

void writeStoredBlocks(BitWriter& writer, ByteView data, bool last) {
  std::size_t offset = 0;
  do {
    std::size_t len = std::min<std::size_t>(65535, data.size() - offset);
    bool final = last && offset + len == data.size();
    writer.put(final ? 1 : 0, 3);
    writer.alignToByte();
    writer.put(static_cast<std::uint32_t>(len | (len ^ 0xFFFF) << 16), 32);
    writer.putBytes(data.data() + offset, len);
    offset += len;
  } while (offset < data.size());
}

Bytes deflateFast(ByteView data) {
  const std::uint8_t* in = data.data();
  const std::size_t n = data.size();
  const std::size_t stored = storedSize(n);

  // The loop stops once the coded form passes the stored form, which it can then no
  // longer beat: a step adds at most 31 bits and `put` stores 8 bytes at a time, so this
  // room is never overrun. The buffer is not cleared; only the bytes written are used.
  std::unique_ptr<std::uint8_t[]> outBuffer(new std::uint8_t[stored + 32]);
  std::uint8_t* const outStart = outBuffer.get();
  std::uint8_t* dst = outStart;
  std::uint64_t bits = 0b011;  // BFINAL 1, BTYPE 01
  unsigned count = 3;
  // Appends up to 32 bits; whole bytes go out at once, at most 7 bits stay behind.
  auto put = [&](std::uint32_t value, unsigned length) {
    bits |= static_cast<std::uint64_t>(value) << count;
    count += length;
    std::memcpy(dst, &bits, 8);
    dst += count >> 3;
    bits >>= count & ~7u;
    count &= 7;
  };

  std::vector<std::uint32_t> headTable(HASH_SIZE, 0);  // position + 1; 0 is empty
  std::vector<std::uint32_t> linkTable(WINDOW_SIZE, 0);
  std::uint32_t* const head = headTable.data();
  std::uint32_t* const link = linkTable.data();
  auto insert = [&](std::size_t q, std::uint32_t h) {
    link[q & (WINDOW_SIZE - 1)] = head[h];
    head[h] = static_cast<std::uint32_t>(q + 1);
  };

  std::size_t p = 0;
  while (p < n && static_cast<std::size_t>(dst - outStart) <= stored) {
    std::uint32_t best = MIN_MATCH - 1, bestDistance = 0;
    const bool hashable = n - p >= MIN_MATCH;
    const std::uint32_t h = hashable ? hashAt(in + p) : 0;
    if (hashable) {
      const auto maxLen = static_cast<std::uint32_t>(std::min<std::size_t>(MAX_MATCH, n - p));
      const std::size_t windowStart = p > WINDOW_SIZE ? p - WINDOW_SIZE : 0;
      const std::uint8_t* const here = in + p;
      std::uint32_t candidate = head[h];
      // Positions are stored plus one, so `candidate > windowStart` also ends the chain at 0.
      for (int tries = 0; candidate > windowStart && tries < MAX_CHAIN; ++tries) {
        const std::uint8_t* c = in + (candidate - 1);
        if (c[best] == here[best]) {
          std::uint32_t len = matchLength(c, here, maxLen);
          if (len > best) {
            best = len;
            bestDistance = static_cast<std::uint32_t>(p - (candidate - 1));
            if (len >= maxLen) break;
          }
        }
        candidate = link[(candidate - 1) & (WINDOW_SIZE - 1)];
      }
    }
    if (best >= MIN_MATCH) {
      // Length code, its extra bits, distance code and its extra bits: 31 bits at most.
      const int index = LENGTH_CODE_INDEX[best];
      const int symbol = 257 + index;
      const int d = distanceCode(static_cast<int>(bestDistance));
      const unsigned lengthBits = FIXED.length[symbol] + LENGTH_EXTRA[index];
      put(FIXED.code[symbol] | (best - LENGTH_BASE[index]) << FIXED.length[symbol] |
              (FIXED.distanceCode[d] | (bestDistance - DISTANCE_BASE[d]) << 5) << lengthBits,
          lengthBits + 5u + DISTANCE_EXTRA[d]);
      std::size_t end = p + best;
      std::size_t lastInsert = std::min(end, n - (MIN_MATCH - 1));
      // The hash rolls: shifting by 5 drops the oldest byte's bits past the 15-bit mask.
      std::uint32_t rolled = h;
      for (std::size_t q = p; q < lastInsert; ++q) {
        insert(q, rolled);
        if (q + 1 < lastInsert) rolled = ((rolled << 5) ^ in[q + 3]) & (HASH_SIZE - 1);
      }
      p = end;
    } else {
      put(FIXED.code[in[p]], FIXED.length[in[p]]);
      if (hashable) insert(p, h);
      ++p;
    }
  }
  if (p >= n) {
    put(FIXED.code[END_OF_BLOCK], FIXED.length[END_OF_BLOCK]);
    if (count > 0) *dst++ = static_cast<std::uint8_t>(bits);
    if (static_cast<std::size_t>(dst - outStart) <= stored) return Bytes(outStart, dst);
  }
  BitWriter storedWriter(stored);
  writeStoredBlocks(storedWriter, data, true);
  return storedWriter.finish();
}

}  // namespace kovra::flate
