// The zlib (RFC 1950) wrapper and the public entry points of the writers.

#include "flate-deflate.hpp"
#include "flate-inflate.hpp"

namespace kovra {

Bytes deflateRaw(ByteView data, DeflateLevel level) {
  return level == DeflateLevel::compact ? flate::deflateCompact(data) : flate::deflateFast(data);
}

Bytes deflate(ByteView data, DeflateLevel level) {
  Bytes body = deflateRaw(data, level);
  Bytes out;
  // Two header bytes before the body and a four-byte Adler-32 after it.
  out.reserve(body.size() + 6);
  // Deflate with a 32 KiB window, default level, no dictionary; 0x789C is a multiple of 31.
  out.push_back(0x78);
  out.push_back(0x9C);
  out.insert(out.end(), body.begin(), body.end());
  std::uint32_t check = adler32(data);
  // The checksum covers the uncompressed data and goes out high byte first, unlike the
  // little-endian gzip trailer.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(check >> shift));
  return out;
}

Bytes inflate(ByteView data, std::size_t maxBytes) {
  // Two header and four checksum bytes, so the reads and the size subtraction below stay in range.
  if (data.size() < 6) throw FlateError("a zlib stream is shorter than its own header");
  if ((data[0] & 0x0F) != 8) {
    throw FlateError("the zlib stream uses compression method " + std::to_string(data[0] & 0x0F) + ", not DEFLATE");
  }
  // The two bytes are read as one big-endian number: 0x789C is 30876, or 31 × 996.
  if (((data[0] << 8) | data[1]) % 31 != 0) throw FlateError("the zlib header fails its own check bits");
  if (data[1] & 0x20) throw FlateError("the zlib stream uses a preset dictionary, which is not supported");
  ByteView body = data.substr(2, data.size() - 6);
  // Four times the body size is a first guess at the output, guarded so that the multiplication
  // cannot overflow; maxBytes is the actual limit.
  Bytes out = inflateRaw(body, body.size() > FLATE_UNLIMITED / 4 ? FLATE_UNLIMITED - 1 : body.size() * 4, maxBytes);
  const std::uint8_t* tail = data.data() + data.size() - 4;
  std::uint32_t stated = static_cast<std::uint32_t>(tail[0]) << 24 | tail[1] << 16 | tail[2] << 8 | tail[3];
  if (stated != adler32(byteView(out))) {
    throw FlateError("the decompressed data does not match the stream\u2019s own checksum");
  }
  return out;
}

}  // namespace kovra
