/*
 * Writes and reads gzip data whose deflate blocks are all stored, that is, uncompressed. The
 * writer cuts the input into blocks and ends with a checksum and length; the reader walks one or
 * more members through a bounds-checked cursor, verifies each trailer and joins the contents. Both
 * sides share crc32, and a block of any other type is refused as damage.
 */
#include "kovra/document-model/packed-gzip.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "kovra/document-model/errors.hpp"

namespace kovra {

namespace {

// Four tables, so that four bytes are folded in per step (slicing by four): a byte at a
// time, the check cost as much as copying the stored blocks.
using CrcTables = std::array<std::array<std::uint32_t, 256>, 4>;
// Table 0 is the usual byte-wise CRC table. Entry n of table k is the effect of byte n followed by
// k zero bytes, which lets crc32 combine four lookups with XOR.
constexpr CrcTables makeCrcTables() {
  CrcTables t{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[0][n] = c;
  }
  // Needs table 0 complete, since each step looks up an arbitrary entry of it.
  for (std::uint32_t n = 0; n < 256; ++n)
    for (int k = 1; k < 4; ++k) t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
  return t;
}
constexpr CrcTables CRC_TABLES = makeCrcTables();

void putLE32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

[[noreturn]] void damaged() { throw KovraError("The gzip data is damaged or uses compressed blocks."); }

// The position at must not pass in.size(), or the subtraction in skip would wrap. decompress also
// advances it directly, after its own check.
struct Reader {
  std::string_view in;
  std::size_t at = 0;
  std::uint8_t byte() {
    if (at >= in.size()) damaged();
    return static_cast<std::uint8_t>(in[at++]);
  }
  std::uint32_t le(int bytes) {
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= std::uint32_t(byte()) << (8 * i);
    return v;
  }
  void skip(std::size_t n) {
    if (in.size() - at < n) damaged();
    at += n;
  }
  void skipZeroTerminated() {
    while (byte() != 0) {
    }
  }
};

}  // namespace

std::string StoredGzipCodec::compress(std::string_view bytes) const {
  // The explicit length 10 is needed because the literal contains zero bytes.
  std::string out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10);
  constexpr std::size_t BLOCK = 65535;
  std::size_t at = 0;
  // Runs at least once, so empty input still gets a final block of length 0. For 70000 bytes the
  // blocks hold 65535 and 4465.
  do {
    std::size_t len = std::min(BLOCK, bytes.size() - at);
    bool last = at + len == bytes.size();
    out.push_back(last ? '\x01' : '\x00');
    auto len16 = static_cast<std::uint16_t>(len);
    out.push_back(static_cast<char>(len16 & 0xFF));
    out.push_back(static_cast<char>(len16 >> 8));
    out.push_back(static_cast<char>(~len16 & 0xFF));
    out.push_back(static_cast<char>((~len16 >> 8) & 0xFF));
    out.append(bytes.substr(at, len));
    at += len;
  } while (at < bytes.size());
  putLE32(out, crc32(bytes));
  putLE32(out, static_cast<std::uint32_t>(bytes.size()));
  return out;
}

std::string StoredGzipCodec::decompress(std::string_view gzip, std::uint64_t limit) const {
  Reader r{gzip};
  std::string out;
  // One pass per gzip member. Empty input fails on the first byte, and trailing bytes must form
  // another member.
  do {
    if (r.byte() != 0x1f || r.byte() != 0x8b || r.byte() != 8) damaged();
    std::uint8_t flags = r.byte();
    if (flags & 0xE0) damaged();
    r.skip(6);
    // The optional fields have to be skipped in this order, which is their order in the gzip
    // header.
    if (flags & 4) r.skip(r.le(2));
    if (flags & 8) r.skipZeroTerminated();
    if (flags & 16) r.skipZeroTerminated();
    if (flags & 2) r.skip(2);
    std::size_t memberStart = out.size();
    bool last = false;
    while (!last) {
      std::uint8_t header = r.byte();
      if ((header >> 1) != 0) damaged();  // stored blocks only, padding bits zero
      last = header & 1;
      std::uint32_t len = r.le(2), nlen = r.le(2);
      if ((len ^ 0xFFFF) != nlen) damaged();
      // The limit covers all members together. This test keeps out.size() within it, so the
      // subtraction cannot wrap.
      if (len > limit - out.size()) throw ExpandedFileLimitError();
      if (gzip.size() - r.at < len) damaged();
      out.append(gzip.substr(r.at, len));
      r.at += len;
    }
    std::string_view member(out.data() + memberStart, out.size() - memberStart);
    if (r.le(4) != crc32(member) || r.le(4) != static_cast<std::uint32_t>(member.size())) damaged();
  } while (r.at < gzip.size());
  return out;
}

// The inversion on entry undoes the one on exit, so passing an earlier result as crc continues
// that checksum over further bytes.
std::uint32_t crc32(std::string_view bytes, std::uint32_t crc) noexcept {
  crc = ~crc;
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  std::size_t n = bytes.size();
  for (; n >= 4; n -= 4, p += 4) {
    crc ^= std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
    // The first byte of the four still has three after it, hence table 3; the last has none, hence
    // table 0.
    crc = CRC_TABLES[3][crc & 0xFF] ^ CRC_TABLES[2][(crc >> 8) & 0xFF] ^ CRC_TABLES[1][(crc >> 16) & 0xFF] ^
          CRC_TABLES[0][crc >> 24];
  }
  for (; n > 0; --n, ++p) crc = CRC_TABLES[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

const GzipCodec& storedGzipCodec() noexcept {
  static const StoredGzipCodec codec;
  return codec;
}

}  // namespace kovra
