// DEFLATE reader. Decoding is table driven rather than one bit at a time: a primary table
// indexed by the next 10 (literal/length) or 8 (distance) bits of the stream, with
// subtables for longer codes, gives the same symbols several times faster. A fast loop
// runs while at least 8 input bytes and room for a longest match remain, so it needs no
// bounds checks; everything else goes through the checked path, which treats bits past
// the end of the input as missing.

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "flate-inflate.hpp"
#include "flate-tables.hpp"

namespace kovra::flate {

// Decodes raw DEFLATE data into a growing byte buffer, or only counts the bytes it would produce.
// inflateRaw sizes an output and hands it to inflateStream, which walks the blocks: stored bytes
// are copied, while both compressed types end up as a pair of lookup tables made by buildTable and
// share one symbol loop. BitReader carries the input position from block to block, and
// InflateOutput carries the write position and the size limit. The fast loop works on local copies
// of both positions and must write them back before the checked step runs. Bad input ends in a
// thrown FlateError.
static_assert(std::endian::native == std::endian::little, "the bit reader loads words little-endian");

namespace {

// A table entry: value (16 bits) | extra bits (4) | kind (4) | bits the code takes (8).
enum Kind : std::uint32_t { LITERAL, LENGTH, END, SUBTABLE, NO_CODE, BAD_LENGTH, DISTANCE, BAD_DISTANCE };

// A length entry of base 11 with 1 extra bit and a 7-bit code packs to 0x000B1107. `bits` may stay
// 0 here because buildTable ORs the code length in later.
constexpr std::uint32_t makeEntry(std::uint32_t value, std::uint32_t extra, Kind kind, std::uint32_t bits = 0) {
  return value << 16 | extra << 12 | static_cast<std::uint32_t>(kind) << 8 | bits;
}
inline std::uint32_t bitsOf(std::uint32_t e) { return e & 0xFF; }
inline Kind kindOf(std::uint32_t e) { return static_cast<Kind>((e >> 8) & 0xF); }
inline std::uint32_t extraOf(std::uint32_t e) { return (e >> 12) & 0xF; }
inline std::uint32_t valueOf(std::uint32_t e) { return e >> 16; }

constexpr int LITLEN_PRIMARY_BITS = 10;
constexpr int DISTANCE_PRIMARY_BITS = 8;
constexpr int CODE_LENGTH_PRIMARY_BITS = 7;
// Room the fast loop needs: a longest match plus the 16 bytes a chunked copy may overrun.
constexpr std::size_t FAST_OUTPUT_ROOM = MAX_MATCH + 16;

const char* const ENDED = "the compressed stream ended in the middle of a code";
const char* const NOT_IN_TABLE = "a Huffman code in the stream is not in the table";
const char* const OVERSUBSCRIBED = "a Huffman table in the stream has more codes than its code lengths allow";
const char* const BAD_LENGTH_CODE = "the stream uses a length code the format does not define";
const char* const BAD_DISTANCE_CODE = "the stream uses a distance code the format does not define";
const char* const TOO_FAR = "the stream refers back further than it has written";

// Primary slots come first in `entries`, followed by the subtables. A SUBTABLE entry holds the
// subtable's start index as its value and its index width in the extra field.
struct DecodeTable {
  std::vector<std::uint32_t> entries;
  int primaryBits = 0;
};

// Symbols above 285 can be given a code, as the fixed code does, so they get an entry of their own
// kind and fail only if the stream uses one.
std::uint32_t litLenEntry(int symbol) {
  if (symbol < 256) return makeEntry(static_cast<std::uint32_t>(symbol), 0, LITERAL);
  if (symbol == END_OF_BLOCK) return makeEntry(0, 0, END);
  if (symbol <= 285) return makeEntry(LENGTH_BASE[symbol - 257], LENGTH_EXTRA[symbol - 257], LENGTH);
  return makeEntry(0, 0, BAD_LENGTH);
}

std::uint32_t distanceEntry(int symbol) {
  if (symbol < 30) return makeEntry(DISTANCE_BASE[symbol], DISTANCE_EXTRA[symbol], DISTANCE);
  return makeEntry(0, 0, BAD_DISTANCE);
}

// Serves the code-length alphabet, where the symbol itself is the result: 0 to 15 are lengths and
// 16 to 18 are repeats.
std::uint32_t plainEntry(int symbol) { return makeEntry(static_cast<std::uint32_t>(symbol), 0, LITERAL); }

// Builds the canonical code of `lengths`. Incomplete codes are accepted: their unused
// patterns decode as NO_CODE, reported only when the stream uses one.
template <typename EntryOf>
void buildTable(DecodeTable& table, const std::uint8_t* lengths, int count, int primaryBits, EntryOf entryOf) {
  std::array<int, MAX_CODE_BITS + 1> counts{};
  for (int s = 0; s < count; ++s) ++counts[lengths[s]];
  counts[0] = 0;
  // `left` is the number of codes still free at each length. It doubles with every extra bit, so
  // three codes of length 1 give 2 - 3 = -1 and are refused. Passing this check means that no two
  // codes below can claim the same slot.
  int left = 1;
  for (int len = 1; len <= MAX_CODE_BITS; ++len) {
    left = (left << 1) - counts[len];
    if (left < 0) throw FlateError(OVERSUBSCRIBED);
  }
  std::array<std::uint32_t, MAX_CODE_BITS + 1> next{};
  std::uint32_t code = 0;
  for (int len = 1; len <= MAX_CODE_BITS; ++len) {
    // First code of each length. For lengths 2, 1, 3, 3 the first codes are 0 for length 1, 2 for
    // length 2 and 6 for length 3, so the symbols get 10, 0, 110 and 111.
    code = (code + static_cast<std::uint32_t>(counts[len - 1])) << 1;
    next[len] = code;
  }
  std::array<std::uint16_t, LITLEN_SYMBOLS> reversed{};
  const std::uint32_t primarySize = 1u << primaryBits;
  const std::uint32_t primaryMask = primarySize - 1;
  // Longest code length behind each primary index, or 0 where no code is longer than the primary
  // bits. Sized for the widest primary table, so `primaryBits` must not exceed
  // LITLEN_PRIMARY_BITS.
  std::array<std::uint8_t, 1u << LITLEN_PRIMARY_BITS> longest{};
  for (int s = 0; s < count; ++s) {
    int len = lengths[s];
    if (len == 0) continue;
    // Huffman codes arrive first bit first, and the reader holds the earliest bit lowest, so a
    // reversed code can be used directly as an index: 011 becomes 110, slot 6. Symbols must be
    // visited in increasing order, since `next` hands out codes in that order.
    reversed[s] = static_cast<std::uint16_t>(reverseBits(next[len]++, len));
    if (len > primaryBits) {
      auto& l = longest[reversed[s] & primaryMask];
      l = std::max<std::uint8_t>(l, static_cast<std::uint8_t>(len));
    }
  }
  table.primaryBits = primaryBits;
  table.entries.assign(primarySize, makeEntry(0, 0, NO_CODE));
  // Every subtable is allocated before any symbol is stored, so the data pointer taken further
  // down stays valid. With 8 primary bits and a longest code of 11, the subtable gets 3 index bits
  // and 8 slots.
  for (std::uint32_t p = 0; p < primarySize; ++p) {
    if (longest[p] == 0) continue;
    std::uint32_t subBits = longest[p] - static_cast<std::uint32_t>(primaryBits);
    auto offset = static_cast<std::uint32_t>(table.entries.size());
    table.entries[p] = makeEntry(offset, subBits, SUBTABLE, static_cast<std::uint32_t>(primaryBits));
    table.entries.resize(offset + (1u << subBits), makeEntry(0, 0, NO_CODE));
  }
  for (int s = 0; s < count; ++s) {
    std::uint32_t len = lengths[s];
    if (len == 0) continue;
    std::uint32_t rev = reversed[s];
    std::uint32_t e = entryOf(s);
    if (len <= static_cast<std::uint32_t>(primaryBits)) {
      // The bits above a short code belong to whatever follows it, so each slot whose low `len`
      // bits match must hold the entry. A 3-bit code fills 128 of 1024 slots.
      for (std::uint32_t i = rev; i < primarySize; i += 1u << len) table.entries[i] = e | len;
    } else {
      std::uint32_t sub = table.entries[rev & primaryMask];
      std::uint32_t subLen = len - static_cast<std::uint32_t>(primaryBits);
      std::uint32_t* base = table.entries.data() + valueOf(sub);
      // Subtable entries store only the bits beyond the primary ones. The lookup adds the primary
      // bits back, so the sum is the full code length.
      for (std::uint32_t i = rev >> primaryBits; i < (1u << extraOf(sub)); i += 1u << subLen) base[i] = e | subLen;
    }
  }
}

// LSB-first bit reader over the input. Bits past the end read as zero and are counted in
// `missing`, so the checked path can tell a code cut off by the end from a bad one.
struct BitReader {
  const std::uint8_t* in;
  const std::uint8_t* end;
  std::uint64_t buffer = 0;
  unsigned count = 0;
  unsigned missing = 0;

  // Loads whole bytes until at least 57 bits are held (56 when the word load is used).
  void refill() {
    if (end - in >= 8) {
      std::uint64_t word;
      std::memcpy(&word, in, 8);
      // The OR may meet bits left by an earlier load, which is harmless because they are the same
      // input bits. With 13 bits held, 6 whole bytes fit, giving 61, which is also 13 | 56.
      buffer |= word << count;
      in += (63 - count) >> 3;
      count |= 56;
      return;
    }
    while (count <= 56) {
      if (in < end) {
        buffer |= static_cast<std::uint64_t>(*in++) << count;
      } else {
        missing += 8;
      }
      count += 8;
    }
  }
  unsigned available() const { return count - missing; }
  void drop(unsigned n) {
    buffer >>= n;
    count -= n;
  }
  std::uint32_t bits(unsigned n) const { return static_cast<std::uint32_t>(buffer & ((std::uint64_t{1} << n) - 1)); }
  // A refill may count zero padding as held bits, so the test for the end uses available() rather
  // than `count`. Taking 0 bits returns 0 and cannot fail, which codes without extra bits rely on.
  std::uint32_t take(unsigned n) {
    if (count < n) refill();
    if (available() < n) throw FlateError(ENDED);
    std::uint32_t value = bits(n);
    drop(n);
    return value;
  }
  // Skips to the next byte boundary and hands the unread bytes back to `in`.
  void alignToByte() {
    // A first refill from 8 or more bytes loads 7 bytes, or 56 bits. After a 3-bit header 53
    // remain, 5 are dropped, and the other 48 send `in` back 6 bytes to the second input byte.
    drop(count & 7);
    in -= (count - missing) >> 3;
    // Must be cleared, not just counted as empty: the caller moves `in` past the stored data, and
    // stale high bits would then be ORed into the wrong input.
    buffer = 0;
    count = 0;
    missing = 0;
  }
  // Bytes used so far, counting a partly read byte as used.
  std::size_t usedFrom(const std::uint8_t* begin) const {
    // Whole bytes loaded but not consumed are given back. The shift rounds down, so a byte with a
    // few unread bits stays counted as used.
    return static_cast<std::size_t>(in - begin) - (available() >> 3);
  }
};

inline std::uint32_t lookup(const DecodeTable& table, std::uint64_t buffer) {
  const std::uint32_t* entries = table.entries.data();
  std::uint32_t e = entries[buffer & ((1u << table.primaryBits) - 1)];
  if (kindOf(e) == SUBTABLE) {
    std::uint32_t index = valueOf(e) + static_cast<std::uint32_t>((buffer >> table.primaryBits) & ((1u << extraOf(e)) - 1));
    // Adding to the whole entry touches only its low byte, as a code's total stays within 15 bits.
    e = entries[index] + static_cast<std::uint32_t>(table.primaryBits);
  }
  return e;
}

// Decodes one symbol with every check; the entry's code bits are consumed.
std::uint32_t decodeChecked(BitReader& reader, const DecodeTable& table) {
  if (reader.count < MAX_CODE_BITS) reader.refill();
  std::uint32_t e = lookup(table, reader.buffer);
  // An unused pattern is blamed on the table only when a full 15 real bits were there. With fewer,
  // zero padding may have formed the pattern, so the stream is reported as ended.
  if (kindOf(e) == NO_CODE) throw FlateError(reader.available() < MAX_CODE_BITS ? ENDED : NOT_IN_TABLE);
  if (bitsOf(e) > reader.available()) throw FlateError(ENDED);
  reader.drop(bitsOf(e));
  return e;
}

// Reads the code that describes the code lengths, then uses it to read the lengths themselves.
// `scratch` holds that first code and is free again on return.
void readDynamicTables(BitReader& reader, DecodeTable& litLen, DecodeTable& distance, DecodeTable& scratch) {
  int litCount = static_cast<int>(reader.take(5)) + 257;
  int distCount = static_cast<int>(reader.take(5)) + 1;
  int codeLengthCount = static_cast<int>(reader.take(4)) + 4;
  std::array<std::uint8_t, CODE_LENGTH_SYMBOLS> codeLengthLengths{};
  for (int i = 0; i < codeLengthCount; ++i) codeLengthLengths[CODE_LENGTH_ORDER[i]] = static_cast<std::uint8_t>(reader.take(3));
  buildTable(scratch, codeLengthLengths.data(), CODE_LENGTH_SYMBOLS, CODE_LENGTH_PRIMARY_BITS, plainEntry);

  // Both alphabets share one array because a repeat may run from the literal/length part into the
  // distance part. The split at `litCount` happens only after all lengths are read.
  std::array<std::uint8_t, LITLEN_SYMBOLS + DISTANCE_SYMBOLS> lengths{};
  const int total = litCount + distCount;
  int i = 0;
  while (i < total) {
    auto symbol = valueOf(decodeChecked(reader, scratch));
    if (symbol < 16) {
      lengths[i++] = static_cast<std::uint8_t>(symbol);
      continue;
    }
    std::uint8_t value = 0;
    int repeat;
    if (symbol == 16) {
      if (i == 0) throw FlateError("a code length repeats before any code length");
      // Only symbol 16 copies the previous length; 17 and 18 write zeros. Lengths 0, 7 followed by
      // symbol 16 with extra bits 2 add five more sevens.
      value = lengths[i - 1];
      repeat = 3 + static_cast<int>(reader.take(2));
    } else if (symbol == 17) {
      repeat = 3 + static_cast<int>(reader.take(3));
    } else {
      repeat = 11 + static_cast<int>(reader.take(7));
    }
    repeat = std::min(repeat, total - i);
    std::fill_n(lengths.begin() + i, repeat, value);
    i += repeat;
  }
  buildTable(litLen, lengths.data(), litCount, LITLEN_PRIMARY_BITS, litLenEntry);
  buildTable(distance, lengths.data() + litCount, distCount, DISTANCE_PRIMARY_BITS, distanceEntry);
}

void buildFixedTables(DecodeTable& litLen, DecodeTable& distance) {
  std::array<std::uint8_t, LITLEN_SYMBOLS> lengths{};
  for (int s = 0; s < LITLEN_SYMBOLS; ++s) lengths[s] = fixedLitLenLength(s);
  buildTable(litLen, lengths.data(), LITLEN_SYMBOLS, LITLEN_PRIMARY_BITS, litLenEntry);
  std::array<std::uint8_t, DISTANCE_SYMBOLS> distances{};
  distances.fill(FIXED_DISTANCE_LENGTH);
  buildTable(distance, distances.data(), DISTANCE_SYMBOLS, DISTANCE_PRIMARY_BITS, distanceEntry);
}

// Reached with any entry that is not a DISTANCE. The fast loop passes false because at least 36
// real bits remain there after a length code and its extra bits.
[[noreturn]] void failDistance(std::uint32_t e, bool outOfInput) {
  if (kindOf(e) == BAD_DISTANCE) throw FlateError(BAD_DISTANCE_CODE);
  throw FlateError(outOfInput ? ENDED : NOT_IN_TABLE);
}

// Copies `length` bytes from `distance` back; may write up to 16 bytes past the end.
inline void copyMatchFast(std::uint8_t* dst, std::uint32_t distance, std::uint32_t length) {
  const std::uint8_t* src = dst - distance;
  std::uint8_t* stop = dst + length;
  if (distance >= 16) {
    do {
      std::memcpy(dst, src, 16);
      dst += 16;
      src += 16;
    } while (dst < stop);
  } else if (distance >= 8) {
    do {
      std::memcpy(dst, src, 8);
      dst += 8;
      src += 8;
    } while (dst < stop);
  } else if (distance == 1) {
    std::memset(dst, *src, length);
  } else {
    while (dst < stop) *dst++ = *src++;
  }
}

}  // namespace

InflateOutput::InflateOutput(std::size_t expected, std::size_t limit) : limit(limit) {
  // The fast loop's room comes on top, so that an exact expected size is never regrown.
  std::size_t room = expected > FLATE_UNLIMITED - FAST_OUTPUT_ROOM ? FLATE_UNLIMITED : expected + FAST_OUTPUT_ROOM;
  // The floor of 64 gives the doubling in reserveUpTo a nonzero start. It can also make the buffer
  // larger than a small limit, so the limit has to be enforced through reserve and not through the
  // buffer size.
  bytes.resize(std::max<std::size_t>(64, std::min(room, limit)));
}

FlateLimitError::FlateLimitError(std::size_t limit)
    : FlateError("the stream decompresses to more than " + std::to_string(limit) +
                 " bytes, which is more than the caller allowed") {}

InflateOutput InflateOutput::measure(std::size_t limit) {
  InflateOutput output(0, limit);
  output.bytes = {};
  output.measuring = true;
  return output;
}

void InflateOutput::reserve(std::size_t count) {
  // Subtracting avoids the overflow that `size + count` could have. It relies on `size` never
  // passing `limit`, which holds because callers reserve before they advance `size`.
  if (count > limit - size) throw FlateLimitError(limit);
  if (!measuring) reserveUpTo(count);
}

// Must not be called on a measuring output, whose empty buffer could never double.
bool InflateOutput::reserveUpTo(std::size_t count) {
  if (bytes.size() - size >= count) return true;
  std::size_t target = size + std::min(count, limit - size);
  std::size_t capacity = bytes.size();
  while (capacity < target) capacity = capacity > FLATE_UNLIMITED / 2 ? FLATE_UNLIMITED : capacity * 2;
  // With 64 bytes held, 60 written, 274 asked and a limit of 300, doubling reaches 512, the limit
  // cuts it to 300, and the result is false because only 240 bytes are free. The outer max keeps
  // the buffer from shrinking.
  capacity = std::max(std::min(capacity, limit), bytes.size());
  if (capacity > bytes.size()) bytes.resize(capacity);
  return bytes.size() - size >= count;
}

Bytes InflateOutput::take() {
  bytes.resize(size);
  return std::move(bytes);
}

// `output.size` must be at least `memberStart` on entry, or the distance checks would wrap around.
// The dynamic tables are rebuilt for each block that needs them, while the fixed pair is built at
// most once per call.
std::size_t inflateStream(ByteView data, InflateOutput& output, std::size_t memberStart) {
  BitReader reader{data.data(), data.data() + data.size()};
  DecodeTable litLen, distance, scratch;
  bool fixedReady = false;
  DecodeTable fixedLitLen, fixedDistance;

  for (;;) {
    // The final flag is the lowest bit and the type the two above it: a header of 5 means the last
    // block, with type 2.
    std::uint32_t header = reader.take(3);
    bool final = header & 1;
    std::uint32_t type = header >> 1;
    const DecodeTable* lit = nullptr;
    const DecodeTable* dist = nullptr;
    if (type == 0) {
      // The reader may have loaded bytes of the stored block already, so they must go back to `in`
      // before it is read directly.
      reader.alignToByte();
      if (reader.end - reader.in < 4) throw FlateError("a stored block has no length");
      std::uint32_t len = reader.in[0] | reader.in[1] << 8;
      std::uint32_t nlen = reader.in[2] | reader.in[3] << 8;
      // The second field is the bitwise complement of the first: a length of 5 needs 0xFFFA.
      if (nlen != (len ^ 0xFFFF)) throw FlateError("a stored block's length and its complement disagree");
      reader.in += 4;
      if (static_cast<std::size_t>(reader.end - reader.in) < len) throw FlateError("a stored block runs past the end");
      output.reserve(len);
      if (len > 0 && !output.measuring) std::memcpy(output.bytes.data() + output.size, reader.in, len);
      output.size += len;
      reader.in += len;
      if (final) break;
      continue;
    }
    if (type == 1) {
      if (!fixedReady) buildFixedTables(fixedLitLen, fixedDistance);
      fixedReady = true;
      lit = &fixedLitLen;
      dist = &fixedDistance;
    } else if (type == 2) {
      readDynamicTables(reader, litLen, distance, scratch);
      lit = &litLen;
      dist = &distance;
    } else {
      throw FlateError("the stream contains a block of reserved type 3");
    }

    for (;;) {
      // Fast loop: one refill gives at least 56 bits, enough for a length code, its extra
      // bits, a distance code and its extra bits (at most 48).
      if (!output.measuring && output.bytes.size() - output.size < FAST_OUTPUT_ROOM) output.reserveUpTo(FAST_OUTPUT_ROOM);
      // Fetched after the growth above, which may move the buffer. The fast loop itself never
      // grows it, so the pointer holds until the loop ends.
      std::uint8_t* out = output.bytes.data();
      std::size_t pos = output.size;
      // Both size tests keep the subtractions below from wrapping. Small buffers, low limits and
      // measuring outputs decode through the checked step alone.
      if (!output.measuring && output.bytes.size() >= FAST_OUTPUT_ROOM && output.limit >= MAX_MATCH) {
        // At any position up to `fastEnd`, a longest match ends within the limit and its overrun
        // stays inside the buffer.
        const std::size_t fastEnd = std::min(output.bytes.size() - FAST_OUTPUT_ROOM, output.limit - MAX_MATCH);
        // The reader's state in locals, so that it stays in registers.
        std::uint64_t buffer = reader.buffer;
        unsigned count = reader.count;
        const std::uint8_t* in = reader.in;
        const std::uint8_t* const end = reader.end;
        const std::uint32_t* const litEntries = lit->entries.data();
        const std::uint32_t* const distEntries = dist->entries.data();
        auto decode = [&](const std::uint32_t* entries, int primaryBits) {
          std::uint32_t e = entries[buffer & ((1u << primaryBits) - 1)];
          if (kindOf(e) == SUBTABLE) {
            e = entries[valueOf(e) + ((buffer >> primaryBits) & ((1u << extraOf(e)) - 1))] + static_cast<std::uint32_t>(primaryBits);
          }
          return e;
        };
        auto drop = [&](unsigned n) {
          buffer >>= n;
          count -= n;
        };
        auto low = [&](unsigned n) { return static_cast<std::uint32_t>(buffer & ((std::uint64_t{1} << n) - 1)); };
        while (pos <= fastEnd && end - in >= 8) {
          std::uint64_t word;
          std::memcpy(&word, in, 8);
          buffer |= word << count;
          in += (63 - count) >> 3;
          count |= 56;
          std::uint32_t e = decode(litEntries, LITLEN_PRIMARY_BITS);
          Kind kind = kindOf(e);
          if (kind == LITERAL) {
            // A literal takes at most 15 of the 56 bits: a second one fits without a refill.
            drop(bitsOf(e));
            out[pos++] = static_cast<std::uint8_t>(valueOf(e));
            e = decode(litEntries, LITLEN_PRIMARY_BITS);
            // Nothing of this second symbol has been consumed, so the next round refills and
            // decodes it again with a full set of bits.
            if (kindOf(e) != LITERAL) continue;
            drop(bitsOf(e));
            out[pos++] = static_cast<std::uint8_t>(valueOf(e));
            continue;
          }
          // End of block, unused patterns and undefined length codes leave the loop with their
          // bits still in the buffer. The checked step decodes the same symbol again and either
          // ends the block or reports the error.
          if (kind != LENGTH) break;
          drop(bitsOf(e));
          std::uint32_t length = valueOf(e) + low(extraOf(e));
          drop(extraOf(e));
          std::uint32_t d = decode(distEntries, DISTANCE_PRIMARY_BITS);
          if (kindOf(d) != DISTANCE) failDistance(d, false);
          drop(bitsOf(d));
          std::uint32_t back = valueOf(d) + low(extraOf(d));
          drop(extraOf(d));
          // Measured from `memberStart`, so a match cannot reach bytes already in the output
          // before this stream. It has to come before the copy, which reads without checks.
          if (back > pos - memberStart) throw FlateError(TOO_FAR);
          copyMatchFast(out + pos, back, length);
          pos += length;
        }
        // The checked step reads from the reader, so the locals must be stored back first.
        reader.buffer = buffer;
        reader.count = count;
        reader.in = in;
      }
      output.size = pos;

      // Checked step: one symbol, with every bound tested.
      std::uint32_t e = decodeChecked(reader, *lit);
      Kind kind = kindOf(e);
      if (kind == LITERAL) {
        output.reserve(1);
        // Stored only after reserve succeeded, which both enforces the limit and grows the buffer.
        if (!output.measuring) output.bytes[output.size] = static_cast<std::uint8_t>(valueOf(e));
        ++output.size;
        continue;
      }
      if (kind == END) break;
      if (kind == BAD_LENGTH) throw FlateError(BAD_LENGTH_CODE);
      std::uint32_t length = valueOf(e) + reader.take(extraOf(e));
      // The extra length bits may have used up the held bits, so a full distance code has to be
      // made available before the lookup.
      if (reader.count < MAX_CODE_BITS) reader.refill();
      std::uint32_t d = lookup(*dist, reader.buffer);
      if (kindOf(d) != DISTANCE) failDistance(d, reader.available() < MAX_CODE_BITS);
      if (bitsOf(d) > reader.available()) throw FlateError(ENDED);
      reader.drop(bitsOf(d));
      std::uint32_t back = valueOf(d) + reader.take(extraOf(d));
      if (back > output.size - memberStart) throw FlateError(TOO_FAR);
      output.reserve(length);
      if (!output.measuring) {
        std::uint8_t* dst = output.bytes.data() + output.size;
        // Copied one byte at a time because the source may overlap the bytes being written:
        // distance 2 and length 5 after "ab" appends "ababa".
        for (std::uint32_t i = 0; i < length; ++i) dst[i] = dst[static_cast<std::ptrdiff_t>(i) - back];
      }
      output.size += length;
    }
    if (final) break;
  }
  return reader.usedFrom(data.data());
}

}  // namespace kovra::flate

namespace kovra {

Bytes inflateRaw(ByteView data, std::size_t expectedSize, std::size_t maxBytes) {
  // FLATE_UNLIMITED as the expected size means that no size is known, so four times the input is
  // the first guess. The division guards the multiplication against overflow. A wrong guess costs
  // only regrowth or spare room, as `maxBytes` alone decides what is refused.
  if (expectedSize == FLATE_UNLIMITED) expectedSize = data.size() > FLATE_UNLIMITED / 4 ? FLATE_UNLIMITED : data.size() * 4;
  flate::InflateOutput output(expectedSize, maxBytes);
  flate::inflateStream(data, output, 0);
  return output.take();
}

}  // namespace kovra
