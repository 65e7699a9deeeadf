// gzip members (RFC 1952) over the DEFLATE codec.

#include <algorithm>

#include "flate-inflate.hpp"

namespace kovra {

namespace {

constexpr std::uint8_t FLAG_HEADER_CRC = 0x02, FLAG_EXTRA = 0x04, FLAG_NAME = 0x08, FLAG_COMMENT = 0x10;
constexpr std::uint8_t FLAG_RESERVED = 0xE0;
// DEFLATE cannot expand data more than 1032-fold (a 258-byte match in two bits, at best).
constexpr std::size_t MAX_EXPANSION = 1032;

std::uint32_t readLittle32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void putLittle32(Bytes& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Returns the offset of the member's DEFLATE data.
std::size_t readHeader(ByteView data, std::size_t start) {
  const char* const ended = "the gzip stream ended inside a member's header";
  ByteView member = data.substr(start);
  if (member.size() >= 2 && !isGzip(member)) {
    throw FlateError(start == 0 ? "the data is not a gzip stream"
                                : "the bytes after a gzip member are not another gzip member");
  }
  if (member.size() < 10) throw FlateError(ended);
  if (member[2] != 8) {
    throw FlateError("the gzip member uses compression method " + std::to_string(member[2]) + ", not DEFLATE");
  }
  const std::uint8_t flags = member[3];
  if (flags & FLAG_RESERVED) throw FlateError("the gzip header sets reserved flag bits");
  std::size_t pos = 10;
  if (flags & FLAG_EXTRA) {
    if (member.size() - pos < 2) throw FlateError(ended);
    std::size_t extra = member[pos] | member[pos + 1] << 8;
    pos += 2;
    if (member.size() - pos < extra) throw FlateError(ended);
    pos += extra;
  }
  for (std::uint8_t field : {FLAG_NAME, FLAG_COMMENT}) {
    if (!(flags & field)) continue;
    auto zero = std::find(member.begin() + static_cast<std::ptrdiff_t>(pos), member.end(), 0);
    if (zero == member.end()) throw FlateError(ended);
    pos = static_cast<std::size_t>(zero - member.begin()) + 1;
  }
  if (flags & FLAG_HEADER_CRC) {
    if (member.size() - pos < 2) throw FlateError(ended);
    std::uint32_t stated = member[pos] | member[pos + 1] << 8;
    if (stated != (crc32(member.substr(0, pos)) & 0xFFFF)) throw FlateError("the gzip header fails its own CRC-16 check");
    pos += 2;
  }
  return start + pos;
}

}  // namespace

bool isGzip(ByteView data) { return data.size() >= 2 && data[0] == 0x1F && data[1] == 0x8B; }

Bytes gzipCompress(ByteView data, DeflateLevel level) {
  Bytes body = deflateRaw(data, level);
  // No name, no modification time, operating system unknown (255).
  Bytes out = {0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 255};
  out.reserve(out.size() + body.size() + 8);
  out.insert(out.end(), body.begin(), body.end());
  putLittle32(out, crc32(data));
  putLittle32(out, static_cast<std::uint32_t>(data.size()));
  return out;
}

Bytes gzipDecompress(ByteView data, std::size_t maxBytes) {
  // Decodes the members from `pos` on into `output`, or only the first of them; a
  // measuring output skips the checksums. Returns where decoding stopped.
  auto decodeMembers = [&](flate::InflateOutput& output, std::size_t pos, bool firstOnly) {
    do {
      pos = readHeader(data, pos);
      const std::size_t memberStart = output.size;
      pos += flate::inflateStream(data.substr(pos), output, memberStart);
      if (data.size() - pos < 8) throw FlateError("the gzip stream ended before a member's CRC-32 and length");
      if (!output.measuring) {
        ByteView produced(output.bytes.data() + memberStart, output.size - memberStart);
        if (readLittle32(data.data() + pos) != crc32(produced)) {
          throw FlateError("the decompressed data does not match the gzip member's CRC-32");
        }
        if (readLittle32(data.data() + pos + 4) != static_cast<std::uint32_t>(produced.size())) {
          throw FlateError("the decompressed size does not match the gzip member's stated length");
        }
      }
      pos += 8;
    } while (pos < data.size() && !firstOnly);
    return pos;
  };
  // Measures what the members from `pos` on expand to, without keeping it. A stream over the
  // limit is refused here; damage is left for the real pass to report in stream order.
  auto measureFrom = [&](std::size_t pos, std::size_t limit) -> std::size_t {
    flate::InflateOutput counter = flate::InflateOutput::measure(limit);
    try {
      decodeMembers(counter, pos, false);
    } catch (const flate::FlateLimitError&) {
      throw flate::FlateLimitError(maxBytes);  // the caller's limit, not the room left
    } catch (const FlateError&) {
      return 0;
    }
    return counter.size;
  };
  auto possibleExpansion = [](std::size_t bytes) {
    return bytes > FLATE_UNLIMITED / MAX_EXPANSION ? FLATE_UNLIMITED : bytes * MAX_EXPANSION;
  };

  // The last member's stated size (modulo 2^32) sizes the first buffer, within what the
  // input could possibly expand to. A stated size over the limit means the stream is
  // either too large or damaged: a measuring pass tells which without allocating, so an
  // honest bomb is refused before any memory is spent on it, and a false size can make the
  // reader allocate no more than the limit.
  std::size_t expected = data.size() * 4;
  if (data.size() >= 18) {
    std::size_t stated = readLittle32(data.data() + data.size() - 4);
    expected = std::min(stated, possibleExpansion(data.size()));
    if (stated > maxBytes) measureFrom(0, maxBytes);
  }
  flate::InflateOutput output(expected, maxBytes);
  std::size_t pos = decodeMembers(output, 0, true);
  if (pos < data.size()) {
    // More members follow (a file written in chunks, or a bomb of many small members): the
    // last member's size says nothing about the whole, and growing the buffer by doubling
    // would hold up to one and a half times the limit before refusing. When the rest could
    // pass the limit, measure it first, refuse it without allocating if it does, and
    // otherwise make room for exactly what it needs.
    const std::size_t room = maxBytes - output.size;
    if (possibleExpansion(data.size() - pos) > room) {
      std::size_t rest = measureFrom(pos, room);
      if (output.bytes.size() < output.size + rest) output.bytes.resize(output.size + rest);
    }
    decodeMembers(output, pos, false);
  }
  return output.take();
}

}  // namespace kovra
