// The fast writer: one fixed-Huffman block with greedy matching (no lazy evaluation),
// or stored blocks when those are not larger. Matches come from the finders in
// flate-fast-chains.hpp, which give the same matches; the writer picks one per stretch of
// input by how often it searches there.

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <vector>

#include "flate-bit-writer.hpp"
#include "flate-deflate.hpp"
#include "flate-fast-chains.hpp"
#include "flate-tables.hpp"

namespace kovra::flate {

namespace {

// The input is measured in stretches of this many bytes. Sub-chains pay off where more
// than one position in ENTER_SUB is searched; back below one in LEAVE_SUB, bucket chains
// (the gap keeps a mixed input from switching at every stretch: each switch rebuilds the
// window behind it).
constexpr std::size_t STRETCH = 65536;
constexpr std::size_t ENTER_SUB = 8;
constexpr std::size_t LEAVE_SUB = 16;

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

// The fixed-code form being written. `put` appends up to 32 bits; whole bytes go out at
// once (8 bytes are stored each time), at most 7 bits stay behind.
struct CodedOutput {
  std::uint8_t* dst;
  std::uint64_t bits = 0b011;  // BFINAL 1, BTYPE 01
  unsigned count = 3;

  void put(std::uint32_t value, unsigned length) {
    bits |= static_cast<std::uint64_t>(value) << count;
    count += length;
    std::memcpy(dst, &bits, 8);
    dst += count >> 3;
    bits >>= count & ~7u;
    count &= 7;
  }
};

struct Input {
  const std::uint8_t* bytes;
  std::size_t size;
  std::size_t hashable;  // positions before this have three bytes from them
};

// Codes positions from `p` until `end` (or until the output passes `limit`) with one
// finder; returns where it stopped. A function per finder keeps each loop's state in
// registers (one loop over both spilled the walk's counters to the stack).
template <class Finder>
std::size_t writeStretch(const Input& input, Finder& finder, std::size_t p, std::size_t end, CodedOutput& out,
                         const std::uint8_t* limit) {
  const std::uint8_t* const in = input.bytes;
  while (p < end && out.dst <= limit) {
    Match match;
    if (p < input.hashable) {
      const auto maxLen = static_cast<std::uint32_t>(std::min<std::size_t>(MAX_MATCH, input.size - p));
      match = finder.find(in, p, maxLen);
    }
    const std::uint32_t best = match.length, distance = match.distance;
    if (best >= MIN_MATCH) {
      // Length code, its extra bits, distance code and its extra bits: 31 bits at most.
      const int index = LENGTH_CODE_INDEX[best];
      const int symbol = 257 + index;
      const int d = distanceCode(static_cast<int>(distance));
      const unsigned lengthBits = FIXED.length[symbol] + LENGTH_EXTRA[index];
      out.put(FIXED.code[symbol] | (best - LENGTH_BASE[index]) << FIXED.length[symbol] |
                  (FIXED.distanceCode[d] | (distance - DISTANCE_BASE[d]) << 5) << lengthBits,
              lengthBits + 5u + DISTANCE_EXTRA[d]);
      finder.passed(in, p, std::min(p + best, input.hashable));
      p += best;
    } else {
      out.put(FIXED.code[in[p]], FIXED.length[in[p]]);
      if (p < input.hashable) finder.passed(in, p, p + 1);
      ++p;
    }
  }
  return p;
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
  const Input input{in, n, n >= MIN_MATCH ? n - (MIN_MATCH - 1) : 0};

  // The loop stops once the coded form passes the stored form, which it can then no
  // longer beat: a step adds at most 31 bits and `put` stores 8 bytes at a time, so this
  // room is never overrun. The buffer is not cleared; only the bytes written are used.
  std::unique_ptr<std::uint8_t[]> outBuffer(new std::uint8_t[stored + 32]);
  std::uint8_t* const outStart = outBuffer.get();
  CodedOutput out{outStart};
  const std::uint8_t* const limit = outStart + stored;

  BucketChains bucket;
  std::unique_ptr<SubChains> sub;  // made on the first switch
  bool useSub = false;
  std::size_t p = 0;
  while (p < n && out.dst <= limit) {
    const std::size_t stretchStart = p, searchesBefore = (useSub ? sub->searches : bucket.searches);
    p = useSub ? writeStretch(input, *sub, p, std::min(n, p + STRETCH), out, limit)
               : writeStretch(input, bucket, p, std::min(n, p + STRETCH), out, limit);
    const std::size_t span = p - stretchStart, searches = (useSub ? sub->searches : bucket.searches) - searchesBefore;
    const bool wantSub = searches * (useSub ? LEAVE_SUB : ENTER_SUB) > span;
    if (p >= n || wantSub == useSub) continue;
    const std::size_t windowStart = std::min(p > WINDOW_SIZE ? p - WINDOW_SIZE : 0, input.hashable);
    if (wantSub) {
      if (!sub) {
        sub = std::make_unique<SubChains>();
        sub->end = input.hashable;
      }
      sub->restart(windowStart);
    } else {
      bucket.clear();
      bucket.insert(in, windowStart, std::min(p, input.hashable));
    }
    useSub = wantSub;
  }
  if (p >= n) {
    out.put(FIXED.code[END_OF_BLOCK], FIXED.length[END_OF_BLOCK]);
    std::uint8_t* dst = out.dst;
    if (out.count > 0) *dst++ = static_cast<std::uint8_t>(out.bits);
    if (static_cast<std::size_t>(dst - outStart) <= stored) return Bytes(outStart, dst);
  }
  BitWriter storedWriter(stored);
  writeStoredBlocks(storedWriter, data, true);
  return storedWriter.finish();
}

}  // namespace kovra::flate
