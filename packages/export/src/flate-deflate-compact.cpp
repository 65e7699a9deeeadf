// The compact writer, for saved documents: hash chains with lazy matching (a match is
// taken only when the match at the next byte is not longer), and one Huffman block per
// run of symbols, each written with dynamic codes, fixed codes or stored bytes, whichever
// is smallest.

#include <algorithm>
#include <array>
#include <vector>

#include "flate-bit-writer.hpp"
#include "flate-deflate.hpp"
#include "flate-huffman.hpp"
#include "flate-tables.hpp"

namespace kovra::flate {

namespace {

constexpr int HASH_BITS = 15;
constexpr int HASH_SIZE = 1 << HASH_BITS;
// Search effort: at most MAX_CHAIN candidates, a quarter of that once the previous match
// is GOOD_LENGTH long; no search for a better match after one of LAZY_LENGTH; a match of
// NICE_LENGTH ends the search.
constexpr int MAX_CHAIN = 128;
constexpr std::uint32_t GOOD_LENGTH = 8;
constexpr std::uint32_t LAZY_LENGTH = 32;
constexpr std::uint32_t NICE_LENGTH = 258;
// A match of three bytes further back than this costs more than three literals.
constexpr std::uint32_t FAR_FOR_THREE = 4096;
// Counts symbols, not bytes: a full block covers between 16384 bytes (all literals) and 16384 ×
// 258 = 4227072 bytes (all longest matches).
constexpr std::size_t BLOCK_SYMBOLS = 16384;

// Sixteen bits hold both fields: a length is at most 258 and a distance at most the 32768-byte
// window. No match has distance 0, so that value is free to mark literals.
struct Symbol {
  std::uint16_t litLen;    // literal byte, or match length
  std::uint16_t distance;  // 0 for a literal
};

// Reads three bytes, so the caller must have them. Unequal prefixes can collide, as only five bits
// of the first byte survive the mask; a candidate therefore counts only after its bytes are
// compared.
inline std::uint32_t hashAt(const std::uint8_t* p) {
  return ((static_cast<std::uint32_t>(p[0]) << 10) ^ (static_cast<std::uint32_t>(p[1]) << 5) ^ p[2]) & (HASH_SIZE - 1);
}

struct Code {
  std::vector<std::uint8_t> lengths;
  std::vector<std::uint16_t> codes;
};

Code makeCode(const std::vector<std::uint32_t>& frequencies, int maxBits) {
  Code code;
  code.lengths = huffmanLengths(frequencies, maxBits);
  code.codes = canonicalCodes(code.lengths);
  return code;
}

Code fixedCode(bool distances) {
  Code code;
  if (distances) {
    code.lengths.assign(DISTANCE_SYMBOLS, FIXED_DISTANCE_LENGTH);
  } else {
    for (int s = 0; s < LITLEN_SYMBOLS; ++s) code.lengths.push_back(fixedLitLenLength(s));
  }
  code.codes = canonicalCodes(code.lengths);
  return code;
}

// Collects symbols and their frequencies until flush, which needs the complete counts to build the
// dynamic codes and price each block form before writing. Callers pass symbols in input order and
// flush adjoining slices of one input that outlives the writer, because stored blocks are held
// back as pointers into it. The last flush must come before finish.
class BlockWriter {
 public:
  // The size hint only sets the first buffer; BitWriter grows it when the output turns out larger.
  explicit BlockWriter(std::size_t sizeHint)
      : writer(std::max<std::size_t>(64, sizeHint / 3)), fixedLit(fixedCode(false)), fixedDist(fixedCode(true)) {
    symbols.reserve(BLOCK_SYMBOLS);
  }

  void literal(std::uint8_t byte) {
    symbols.push_back({byte, 0});
    ++litFreq[byte];
  }
  void match(std::uint32_t length, std::uint32_t distance) {
    symbols.push_back({static_cast<std::uint16_t>(length), static_cast<std::uint16_t>(distance)});
    ++litFreq[257 + LENGTH_CODE_INDEX[length]];
    ++distFreq[distanceCode(static_cast<int>(distance))];
  }
  bool full() const { return symbols.size() >= BLOCK_SYMBOLS; }

  // Writes the pending symbols, which encode `raw`, as one block.
  void flush(ByteView raw, bool last) {
    // Each block ends with exactly one end symbol. Counting it here, before the codes are built,
    // gives it a code even though no caller ever adds it.
    litFreq[END_OF_BLOCK] = 1;
    Code lit = makeCode(litFreq, MAX_CODE_BITS);
    Code dist = makeCode(distFreq, MAX_CODE_BITS);

    // The code lengths of both codes as one run-length coded sequence.
    int litCount = LITLEN_SYMBOLS - 2;
    while (litCount > 257 && lit.lengths[litCount - 1] == 0) --litCount;
    // Trailing unused codes are trimmed, but not below 257 and 1: the header stores these counts
    // minus 257 and minus 1, so smaller ones cannot be expressed.
    int distCount = 30;
    while (distCount > 1 && dist.lengths[distCount - 1] == 0) --distCount;
    // Joining the two lists lets a run continue from the last literal/length entries into the
    // first distance entries, which the format permits.
    std::vector<std::uint8_t> all(lit.lengths.begin(), lit.lengths.begin() + litCount);
    all.insert(all.end(), dist.lengths.begin(), dist.lengths.begin() + distCount);
    struct Run {
      std::uint8_t symbol, extra;
    };
    std::vector<Run> runs;
    std::vector<std::uint32_t> clFreq(CODE_LENGTH_SYMBOLS, 0);
    for (std::size_t i = 0; i < all.size();) {
      std::uint8_t len = all[i];
      std::size_t run = 1;
      while (i + run < all.size() && all[i + run] == len) ++run;
      i += run;
      // Zeros have their own repeat symbols: 18 covers 11 to 138 of them, 17 covers 3 to 10. A run
      // of 140 becomes 18 with extra 127 (138 zeros), then two plain zeros.
      if (len == 0) {
        while (run >= 11) {
          auto r = std::min<std::size_t>(run, 138);
          runs.push_back({18, static_cast<std::uint8_t>(r - 11)});
          run -= r;
        }
        if (run >= 3) {
          runs.push_back({17, static_cast<std::uint8_t>(run - 3)});
          run = 0;
        }
      } else {
        // Symbol 16 repeats the previous length, so the length itself must come first. Eight
        // lengths of 5 become 5, then 16 with extra 3 (six copies), then one plain 5.
        runs.push_back({len, 0});
        --run;
        while (run >= 3) {
          auto r = std::min<std::size_t>(run, 6);
          runs.push_back({16, static_cast<std::uint8_t>(r - 3)});
          run -= r;
        }
      }
      while (run-- > 0) runs.push_back({len, 0});
    }
    for (const Run& r : runs) ++clFreq[r.symbol];
    // Each of these lengths is sent in a 3-bit field, hence the limit of 7.
    Code cl = makeCode(clFreq, 7);
    int clCount = CODE_LENGTH_SYMBOLS;
    while (clCount > 4 && cl.lengths[CODE_LENGTH_ORDER[clCount - 1]] == 0) --clCount;

    // Extra bits that follow each code-length symbol; only the repeat symbols 16, 17 and 18 have
    // them. Pricing and writing both use this table and so stay in step.
    const std::array<std::uint8_t, 19> repeatExtra = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 7};
    std::size_t headerBits = 5 + 5 + 4 + 3 * static_cast<std::size_t>(clCount);
    for (const Run& r : runs) headerBits += cl.lengths[r.symbol] + repeatExtra[r.symbol];
    std::size_t dynamicBits = 3 + headerBits + bodyBits(lit, dist);
    std::size_t fixedBits = 3 + bodyBits(fixedLit, fixedDist);
    // A stored block pads to a byte, then takes 4 length bytes per 65535 data bytes.
    std::size_t storedBits = 3 + 7 + storedSize(raw.size()) * 8 - 8;

    // Stored bytes must be strictly smaller than both coded forms to be chosen. For 100 raw bytes
    // the price is 3 + 7 + 105 × 8 - 8 = 842 bits, assuming the worst padding.
    if (storedBits < dynamicBits && storedBits < fixedBits) {
      // Neighbouring stored blocks are joined, up to 65535 bytes each.
      if (storedEnd == nullptr) storedStart = raw.data();
      storedEnd = raw.data() + raw.size();
      // No later flush will come to write the held-back range, so it goes out now, with its final
      // block marked last.
      if (last) writePendingStored(true);
    } else if (fixedBits <= dynamicBits) {
      // Held-back stored bytes precede this block in the input and must be written first. They are
      // not marked last, since this block follows them.
      writePendingStored(false);
      // The lowest bit is the last-block flag and goes out first; the two above it are the type,
      // 01 for fixed codes and 10 for dynamic ones.
      writer.put(last ? 0b011 : 0b010, 3);
      writeBody(fixedLit, fixedDist);
    } else {
      writePendingStored(false);
      writer.put(last ? 0b101 : 0b100, 3);
      writer.put(static_cast<std::uint32_t>(litCount - 257), 5);
      writer.put(static_cast<std::uint32_t>(distCount - 1), 5);
      writer.put(static_cast<std::uint32_t>(clCount - 4), 4);
      for (int i = 0; i < clCount; ++i) writer.put(cl.lengths[CODE_LENGTH_ORDER[i]], 3);
      for (const Run& r : runs) {
        writer.put(cl.codes[r.symbol], cl.lengths[r.symbol]);
        if (repeatExtra[r.symbol]) writer.put(r.extra, repeatExtra[r.symbol]);
      }
      writeBody(lit, dist);
    }
    symbols.clear();
    std::fill(litFreq.begin(), litFreq.end(), 0);
    std::fill(distFreq.begin(), distFreq.end(), 0);
  }

  Bytes finish() { return writer.finish(); }

 private:
  void writePendingStored(bool last) {
    if (storedEnd == nullptr) return;
    writeStoredBlocks(writer, ByteView(storedStart, static_cast<std::size_t>(storedEnd - storedStart)), last);
    storedStart = storedEnd = nullptr;
  }

  // Works from the frequencies rather than the symbols, so each call takes the same few hundred
  // steps however long the block is, and the same counts price both the dynamic and the fixed
  // codes.
  std::size_t bodyBits(const Code& lit, const Code& dist) const {
    std::size_t bits = lit.lengths[END_OF_BLOCK];
    for (int s = 0; s < 286; ++s) {
      std::size_t extra = s > 256 ? LENGTH_EXTRA[s - 257] : 0;
      bits += litFreq[s] * (lit.lengths[s] + extra);
    }
    for (int d = 0; d < 30; ++d) bits += distFreq[d] * (dist.lengths[d] + DISTANCE_EXTRA[d]);
    return bits;
  }

  void writeBody(const Code& lit, const Code& dist) {
    for (const Symbol& s : symbols) {
      if (s.distance == 0) {
        writer.put(lit.codes[s.litLen], lit.lengths[s.litLen]);
        continue;
      }
      int index = LENGTH_CODE_INDEX[s.litLen];
      int symbol = 257 + index;
      // The extra bits sit above the code, so they leave the LSB-first writer after it. Length 14,
      // for example, is symbol 266 with base 13 and extra 1. Length and distance go in separate
      // calls because together they could exceed the 32 bits put accepts.
      writer.put(lit.codes[symbol] | static_cast<std::uint32_t>(s.litLen - LENGTH_BASE[index]) << lit.lengths[symbol],
                 lit.lengths[symbol] + LENGTH_EXTRA[index]);
      int d = distanceCode(s.distance);
      writer.put(dist.codes[d] | static_cast<std::uint32_t>(s.distance - DISTANCE_BASE[d]) << dist.lengths[d],
                 dist.lengths[d] + DISTANCE_EXTRA[d]);
    }
    writer.put(lit.codes[END_OF_BLOCK], lit.lengths[END_OF_BLOCK]);
  }

  BitWriter writer;
  Code fixedLit, fixedDist;
  std::vector<Symbol> symbols;
  // Range of input chosen for stored form but not yet written; both are null when there is none.
  // Later stored blocks only move the end, which is right because each flush starts where the one
  // before ended.
  const std::uint8_t* storedStart = nullptr;
  const std::uint8_t* storedEnd = nullptr;
  std::vector<std::uint32_t> litFreq = std::vector<std::uint32_t>(LITLEN_SYMBOLS, 0);
  std::vector<std::uint32_t> distFreq = std::vector<std::uint32_t>(DISTANCE_SYMBOLS, 0);
};

}  // namespace

// At each position the match found one byte earlier is still undecided. If the search here finds
// nothing longer, that match is written; otherwise the earlier byte becomes a literal and the new
// match waits in turn. Empty input skips the loop and still yields one final block holding just
// the end symbol.
Bytes deflateCompact(ByteView data) {
  const std::uint8_t* in = data.data();
  const std::size_t n = data.size();
  BlockWriter blocks(n);
  std::vector<std::uint32_t> head(HASH_SIZE, 0);  // position + 1; 0 is empty
  // A ring indexed by position modulo the window, holding the next older position + 1 with the
  // same hash. Entries are overwritten after WINDOW_SIZE positions, so a walk must check that a
  // candidate is still in the window.
  std::vector<std::uint32_t> link(WINDOW_SIZE, 0);
  // Needs three bytes from q. Returns the old head, so a position is never offered as its own
  // candidate.
  auto insert = [&](std::size_t q) {
    std::uint32_t h = hashAt(in + q);
    std::uint32_t previous = head[h];
    link[q & (WINDOW_SIZE - 1)] = previous;
    head[h] = static_cast<std::uint32_t>(q + 1);
    return previous;
  };
  // Longest match at p among the chain from `candidate`, longer than `best`.
  auto longest = [&](std::size_t p, std::uint32_t candidate, std::uint32_t best, std::uint32_t& distance) {
    const auto maxLen = static_cast<std::uint32_t>(std::min<std::size_t>(MAX_MATCH, n - p));
    const std::size_t windowStart = p > WINDOW_SIZE ? p - WINDOW_SIZE : 0;
    int chain = best >= GOOD_LENGTH ? MAX_CHAIN / 4 : MAX_CHAIN;
    std::uint32_t found = MIN_MATCH - 1;
    if (best < found) best = found;
    const std::uint32_t nice = std::min(NICE_LENGTH, maxLen);
    // A candidate exactly WINDOW_SIZE back shares its ring slot with p, whose insertion has just
    // replaced the link. The walk then returns to nearer candidates, and the chain count is what
    // ends it.
    while (candidate != 0 && candidate - 1 >= windowStart && chain-- > 0) {
      const std::uint8_t* c = in + (candidate - 1);
      // A longer match must agree at offset best, so this one comparison rejects most losers
      // cheaply. Testing best against maxLen first keeps the read inside the input.
      if (best < maxLen && c[best] == in[p + best] && c[0] == in[p]) {
        std::uint32_t len = matchLength(c, in + p, maxLen);
        if (len > best) {
          best = found = len;
          distance = static_cast<std::uint32_t>(p - (candidate - 1));
          if (len >= nice) break;
        }
      }
      candidate = link[(candidate - 1) & (WINDOW_SIZE - 1)];
    }
    // Stays at MIN_MATCH - 1 when no candidate beats best, so the caller sees either a strictly
    // longer match or none.
    return found;
  };

  std::size_t blockStart = 0;
  std::uint32_t prevLength = MIN_MATCH - 1, prevDistance = 0;
  bool pendingLiteral = false;
  std::size_t p = 0;
  auto afterSymbol = [&](std::size_t consumedTo) {
    if (blocks.full()) {
      blocks.flush(data.substr(blockStart, consumedTo - blockStart), false);
      blockStart = consumedTo;
    }
  };
  while (p < n) {
    std::uint32_t candidate = n - p >= MIN_MATCH ? insert(p) : 0;
    std::uint32_t length = MIN_MATCH - 1, distance = 0;
    if (candidate != 0 && prevLength < LAZY_LENGTH && p - (candidate - 1) <= WINDOW_SIZE) {
      length = longest(p, candidate, prevLength, distance);
      if (length == MIN_MATCH && distance > FAR_FOR_THREE) length = MIN_MATCH - 1;
    }
    if (prevLength >= MIN_MATCH && length <= prevLength) {
      // The match found at p - 1 is at least as good: take it.
      std::size_t start = p - 1;
      blocks.match(prevLength, prevDistance);
      std::size_t end = start + prevLength;
      std::size_t lastInsert = std::min(end, n >= MIN_MATCH - 1 ? n - (MIN_MATCH - 1) : 0);
      // Positions p - 1 and p are already inserted. For a match of 5 found at 10, p is 11, end is
      // 15, and 12 to 14 are added so later matches can start inside it. lastInsert leaves three
      // bytes for each hash.
      for (std::size_t q = p + 1; q < lastInsert; ++q) insert(q);
      p = end;
      pendingLiteral = false;
      prevLength = MIN_MATCH - 1;
      afterSymbol(p);
      continue;
    }
    if (pendingLiteral) {
      // Only the byte at p - 1 is settled here; the one at p stays pending, so a block flushed now
      // ends just before p.
      blocks.literal(in[p - 1]);
      afterSymbol(p);
    }
    pendingLiteral = true;
    prevLength = length;
    prevDistance = distance;
    ++p;
  }
  // A match needs three bytes, so a byte still pending at the end of the input can only be a
  // literal.
  if (pendingLiteral) blocks.literal(in[n - 1]);
  blocks.flush(data.substr(blockStart), true);
  return blocks.finish();
}

}  // namespace kovra::flate
