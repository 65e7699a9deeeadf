#pragma once
// The two match finders of the fast writer. Both find, at position p, the match its format
// prescribes: among the newest 32 earlier positions in the window whose three bytes share
// p's 15-bit hash, the longest match (at most `maxLen`), the nearer one on equal length.
// Every position with three bytes from it is inserted in order, whatever the matches are,
// so the bucket of p holds exactly the earlier positions with p's hash and either finder
// can take over from the other at any position by rebuilding the window behind it.
//
// `BucketChains` walks the bucket itself, as the format describes it: cheap to insert into,
// which suits text, where matches cover nearly every position and few are searched.
//
// `SubChains` suits pixels, where a fifth of the positions are searched and two thirds of
// a bucket's entries are other prefixes that the hash folds together (it keeps five bits of
// the first byte): each step along the bucket is a dependent load, mostly wasted. It splits
// every bucket into sub-chains by two more bits of the prefix and records each position's
// rank in its bucket. A candidate on p's sub-chain is one the bucket walk reaches exactly
// when at most 32 bucket entries lie between it and p (rank difference at most 32), so
// walking the sub-chain until that difference passes 32 or the window ends yields the same
// candidates in the same order, in a third of the steps on pixels. Its tables are larger
// and inserting costs more, so it is built ahead of the search, into a ring of 65536
// positions that keeps the whole window behind p while the build runs up to `BUILD_AHEAD`
// past it.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "flate-deflate.hpp"
#include "flate-tables.hpp"

namespace kovra::flate {

constexpr int FAST_HASH_BITS = 15;
constexpr std::uint32_t FAST_HASH_MASK = (1u << FAST_HASH_BITS) - 1;
constexpr int FAST_MAX_CHAIN = 32;

inline std::uint32_t fastHash(const std::uint8_t* p) {
  return ((static_cast<std::uint32_t>(p[0]) << 10) ^ (static_cast<std::uint32_t>(p[1]) << 5) ^ p[2]) & FAST_HASH_MASK;
}

struct Match {
  std::uint32_t length = MIN_MATCH - 1;  // below MIN_MATCH: none found
  std::uint32_t distance = 0;
};

/// Considers the candidate `distance` bytes behind `here`: a longer match replaces `best`.
/// True when the match reaches `maxLen`, after which no candidate can be longer.
inline bool tryCandidate(const std::uint8_t* here, std::uint32_t distance, std::uint32_t maxLen, Match& best) {
  const std::uint8_t* c = here - distance;
  if (c[best.length] != here[best.length]) return false;
  std::uint32_t len = matchLength(c, here, maxLen);
  if (len <= best.length) return false;
  best = {len, distance};
  return len >= maxLen;
}

/// The buckets as chains: per hash the newest position + 1, per position (a ring over the
/// window) the bucket's previous head.
struct BucketChains {
  std::vector<std::uint32_t> head = std::vector<std::uint32_t>(std::size_t{1} << FAST_HASH_BITS, 0);
  std::vector<std::uint32_t> link = std::vector<std::uint32_t>(WINDOW_SIZE, 0);
  std::size_t searches = 0;

  void clear() { std::fill(head.begin(), head.end(), 0); }

  /// The writer has moved past positions `from` .. `to` - 1.
  void passed(const std::uint8_t* in, std::size_t from, std::size_t to) { insert(in, from, to); }

  /// Inserts positions `from` .. `to` - 1; `to` leaves three bytes from each.
  void insert(const std::uint8_t* in, std::size_t from, std::size_t to) {
    if (from >= to) return;
    std::uint32_t* const heads = head.data();
    // The hash rolls: shifting by 5 drops the oldest byte's bits past the 15-bit mask.
    std::uint32_t h = fastHash(in + from);
    // Runs that do not wrap around the ring write the links in a row, one index for all
    // the arrays, unrolled: the loop runs for nearly every byte of text, and this form
    // runs 15 % fewer instructions than a pointer per array. The last position is apart
    // so that rolling never reads past the input.
    const std::size_t last = to - 1;
    while (from < last) {
      const std::size_t runEnd = std::min(last, (from | (WINDOW_SIZE - 1)) + 1);
      std::uint32_t* const l = link.data() + (from & (WINDOW_SIZE - 1));
      const std::uint8_t* const next = in + from + 3;
      const auto q = static_cast<std::uint32_t>(from + 1);  // position + 1
      const std::size_t count = runEnd - from;
#pragma GCC unroll 4
      for (std::size_t i = 0; i < count; ++i) {
        l[i] = heads[h];
        heads[h] = q + static_cast<std::uint32_t>(i);
        h = ((h << 5) ^ next[i]) & FAST_HASH_MASK;
      }
      from = runEnd;
    }
    link[last & (WINDOW_SIZE - 1)] = heads[h];
    heads[h] = static_cast<std::uint32_t>(last + 1);
  }

  /// The match at `p`, with positions before `p` inserted and `p` not yet.
  Match find(const std::uint8_t* in, std::size_t p, std::uint32_t maxLen) {
    ++searches;
    Match best;
    const std::uint8_t* const here = in + p;
    const std::size_t windowStart = p > WINDOW_SIZE ? p - WINDOW_SIZE : 0;
    std::uint32_t candidate = head[fastHash(here)];
    // Positions are stored plus one, so `candidate > windowStart` also ends the chain at 0.
    for (int tries = 0; candidate > windowStart && tries < FAST_MAX_CHAIN; ++tries) {
      if (tryCandidate(here, static_cast<std::uint32_t>(p - (candidate - 1)), maxLen, best)) break;
      candidate = link[(candidate - 1) & (WINDOW_SIZE - 1)];
    }
    return best;
  }
};

/// The buckets split into sub-chains. Per position (ring entry): the distance back to the
/// previous entry of its sub-chain in the low 16 bits (NO_LINK or more: none within the
/// window), and in the high 16 bits its rank in its bucket (the number of earlier positions
/// with its hash, modulo 2^16; ranks of window positions differ by at most 32768).
struct SubChains {
  static constexpr int SUB_BITS = 2;
  static constexpr std::size_t RING_SIZE = 2 * WINDOW_SIZE;
  static constexpr std::size_t BUILD_AHEAD = 8192;
  static constexpr std::uint32_t NO_LINK = 0xFFFF;
  static constexpr std::size_t KEY_BATCH = 512;

  std::vector<std::uint16_t> rank = std::vector<std::uint16_t>(std::size_t{1} << FAST_HASH_BITS, 0);
  std::vector<std::uint32_t> head = std::vector<std::uint32_t>(std::size_t{1} << (FAST_HASH_BITS + SUB_BITS), 0);
  std::unique_ptr<std::uint32_t[]> ring{new std::uint32_t[RING_SIZE]};
  std::size_t built = 0;  // positions before this are in the ring
  std::size_t end = 0;    // positions from this on have fewer than three bytes
  std::size_t searches = 0;

  /// Starts over at position `from`: no earlier position is in the sub-chains.
  void restart(std::size_t from) {
    std::fill(head.begin(), head.end(), 0);
    built = from;
  }

  void build(const std::uint8_t* in, std::size_t to) {
    std::uint16_t* const ranks = rank.data();
    std::uint32_t* const heads = head.data();
    std::uint32_t* const links = ring.get();
    // Keys first, a batch at a time: that loop has no stores to the tables and
    // vectorises, which leaves the table updates a short loop of their own.
    std::uint32_t keys[KEY_BATCH];
    for (std::size_t from = built; from < to; from += KEY_BATCH) {
      const std::size_t count = std::min<std::size_t>(KEY_BATCH, to - from);
      const std::uint8_t* const b = in + from;
      for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t b0 = b[i], b1 = b[i + 1], b2 = b[i + 2];
        // Bits 5 and 6 of the bytes are where prefixes that share a bucket differ most
        // often, in text and in pixels alike.
        keys[i] = (((b0 << 10) ^ (b1 << 5) ^ b2) & FAST_HASH_MASK) |
                  (((b0 ^ b1 ^ b2) >> 5) & ((1u << SUB_BITS) - 1)) << FAST_HASH_BITS;
      }
      for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t key = keys[i], h = key & FAST_HASH_MASK;
        const auto q = static_cast<std::uint32_t>(from + i + 1);  // position + 1
        const std::uint32_t r = ranks[h];
        ranks[h] = static_cast<std::uint16_t>(r + 1);
        const std::uint32_t back = std::min(q - heads[key], NO_LINK);
        heads[key] = q;
        links[(q - 1) & (RING_SIZE - 1)] = back | r << 16;
      }
    }
    built = to;
  }

  /// Positions are inserted by `build`, ahead of the writer.
  void passed(const std::uint8_t*, std::size_t, std::size_t) {}

  /// The match at `p` (below `end`); builds ahead as needed.
  Match find(const std::uint8_t* in, std::size_t p, std::uint32_t maxLen) {
    ++searches;
    if (p >= built) build(in, std::min(end, p + BUILD_AHEAD));
    Match best;
    const std::uint8_t* const here = in + p;
    const auto reach = static_cast<std::uint32_t>(std::min<std::size_t>(WINDOW_SIZE, p));
    const std::uint32_t* const links = ring.get();
    const std::uint32_t self = links[p & (RING_SIZE - 1)];
    const auto own = static_cast<std::uint16_t>(self >> 16);
    for (std::uint32_t distance = self & 0xFFFF; distance <= reach;) {
      const std::uint32_t entry = links[(p - distance) & (RING_SIZE - 1)];
      if (static_cast<std::uint16_t>(own - (entry >> 16)) > FAST_MAX_CHAIN) break;
      if (tryCandidate(here, distance, maxLen, best)) break;
      distance += entry & 0xFFFF;
    }
    return best;
  }
};

}  // namespace kovra::flate
