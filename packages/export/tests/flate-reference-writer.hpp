#pragma once
// The fast writer as its format describes it, written plainly (one link per input
// position, one byte compared at a time, codes emitted bit by bit), for the tests and the
// fuzz target to compare the real writer against byte for byte.

#include <algorithm>
#include <vector>

#include "flate-inputs.hpp"

namespace kovra::flate_reference {

inline void putMatch(flate_inputs::StreamBuilder& s, int length, int distance) {
  static const int lengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                     31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
  static const int distanceBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                       193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
  int code = 28;
  while (lengthBase[code] > length) --code;
  s.fixed(257 + code);
  int lengthExtra = code < 8 || code == 28 ? 0 : (code - 4) / 4;
  s.bits(static_cast<std::uint32_t>(length - lengthBase[code]), lengthExtra);
  int dcode = 29;
  while (distanceBase[dcode] > distance) --dcode;
  s.code(static_cast<std::uint32_t>(dcode), 5);
  s.bits(static_cast<std::uint32_t>(distance - distanceBase[dcode]), dcode < 4 ? 0 : dcode / 2 - 1);
}

/// Raw DEFLATE output of the fast writer for `in`.
inline Bytes deflateFast(const Bytes& in) {
  const std::size_t n = in.size();
  auto hashAt = [&](std::size_t i) { return ((in[i] << 10) ^ (in[i + 1] << 5) ^ in[i + 2]) & 0x7FFF; };
  std::vector<long> head(32768, -1), previous(n, -1);
  auto insert = [&](std::size_t i) {
    if (n - i < 3) return;
    previous[i] = head[hashAt(i)];
    head[hashAt(i)] = static_cast<long>(i);
  };
  flate_inputs::StreamBuilder s;
  s.bits(1, 1);
  s.bits(1, 2);
  std::size_t p = 0;
  while (p < n) {
    std::size_t best = 2, bestDistance = 0;
    if (n - p >= 3) {
      const std::size_t maxLen = std::min<std::size_t>(258, n - p);
      long candidate = head[hashAt(p)];
      for (int tries = 0; candidate >= 0 && candidate >= static_cast<long>(p) - 32768 && tries < 32; ++tries) {
        const auto c = static_cast<std::size_t>(candidate);
        if (in[c + best] == in[p + best]) {
          std::size_t len = 0;
          while (len < maxLen && in[c + len] == in[p + len]) ++len;
          if (len > best) {
            best = len;
            bestDistance = p - c;
            // 258, or the end of the input: no later candidate can be longer (and the byte
            // at offset `best` would lie past the input).
            if (len == maxLen) break;
          }
        }
        candidate = previous[c];
      }
    }
    if (best >= 3) {
      putMatch(s, static_cast<int>(best), static_cast<int>(bestDistance));
      for (std::size_t i = p; i < p + best; ++i) insert(i);
      p += best;
    } else {
      s.fixed(in[p]);
      insert(p);
      ++p;
    }
  }
  s.fixed(256);
  // Stored blocks when those are shorter.
  const std::size_t blocks = n == 0 ? 1 : (n + 65534) / 65535;
  if (s.bytes.size() <= n + 5 * blocks) return s.bytes;
  Bytes out;
  for (std::size_t b = 0; b < blocks; ++b) {
    const std::size_t offset = b * 65535, len = std::min<std::size_t>(65535, n - offset);
    out.push_back(b + 1 == blocks ? 1 : 0);
    for (std::size_t v : {len, len ^ 0xFFFF}) {
      out.push_back(static_cast<std::uint8_t>(v));
      out.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    out.insert(out.end(), in.begin() + static_cast<long>(offset), in.begin() + static_cast<long>(offset + len));
  }
  return out;
}

}  // namespace kovra::flate_reference
