#pragma once
// Inputs shared by the Deflate tests and benchmark: random bytes, document JSON as the file
// writer makes it, RGBA pixels of a synthetic image, and streams built bit by bit.

#include <string>
#include <string_view>
#include <vector>

#include "kovra/document-model/document.hpp"
#include "kovra/document-model/json.hpp"
#include "kovra/export/flate.hpp"

namespace kovra::flate_inputs {

inline Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

inline std::uint32_t nextRandom(std::uint32_t& state) {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

inline Bytes randomBytes(std::size_t n, std::uint32_t seed = 12345) {
  Bytes out(n);
  for (auto& b : out) b = static_cast<std::uint8_t>(nextRandom(seed) >> 11);
  return out;
}

// A document of `count` shapes as the file writer makes it: real field names, ids and
// numbers, the text a saved .kov holds.
inline Bytes documentJson(int count) {
  KovraDocument doc;
  std::vector<Operation> batch;
  Node page("page-1", NodeType::page);
  page.set(Field::name, Value("Page 1"));
  batch.push_back(Operation::insert(std::move(page), std::nullopt));
  const NodeType types[] = {NodeType::rectangle, NodeType::ellipse, NodeType::text, NodeType::frame};
  std::uint32_t seed = 99;
  for (int i = 0; i < count; ++i) {
    Node node("shape-" + std::to_string(i), types[i % 4]);
    node.set(Field::name, Value("Layer " + std::to_string(i % 37)));
    node.set(Field::x, static_cast<double>(nextRandom(seed) % 4000) / 4);
    node.set(Field::y, static_cast<double>(nextRandom(seed) % 4000) / 4);
    node.set(Field::width, static_cast<double>(10 + nextRandom(seed) % 300));
    node.set(Field::height, static_cast<double>(10 + nextRandom(seed) % 300));
    batch.push_back(Operation::insert(std::move(node), std::optional<std::string>("page-1")));
  }
  doc.apply(std::move(batch), "Build");
  return bytesOf(toJson(doc.toJSON()));
}

// RGBA pixels with gradients, flat areas and a little noise, as exported images have.
inline Bytes rgbaPixels(int width, int height) {
  Bytes out;
  out.reserve(static_cast<std::size_t>(width) * height * 4);
  std::uint32_t seed = 7;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      bool flat = (x / 64 + y / 64) % 3 == 0;
      std::uint8_t noise = static_cast<std::uint8_t>(nextRandom(seed) % 3);
      out.push_back(flat ? 240 : static_cast<std::uint8_t>(x * 255 / width));
      out.push_back(flat ? 240 : static_cast<std::uint8_t>(y * 255 / height + noise));
      out.push_back(flat ? 250 : static_cast<std::uint8_t>((x + y) & 0xFF));
      out.push_back(255);
    }
  }
  return out;
}

// Writes bit fields LSB first and Huffman codes MSB first, to build streams by hand.
struct StreamBuilder {
  Bytes bytes;
  int used = 8;
  void bits(std::uint32_t value, int n) {
    for (int i = 0; i < n; ++i) {
      if (used == 8) {
        bytes.push_back(0);
        used = 0;
      }
      bytes.back() |= static_cast<std::uint8_t>(((value >> i) & 1) << used++);
    }
  }
  void code(std::uint32_t value, int length) {
    for (int i = length - 1; i >= 0; --i) bits((value >> i) & 1, 1);
  }
  // A literal/length symbol of the fixed code.
  void fixed(int s) {
    if (s < 144) code(0x30 + s, 8);
    else if (s < 256) code(0x190 + s - 144, 9);
    else if (s < 280) code(s - 256, 7);
    else code(0xC0 + s - 280, 8);
  }
  StreamBuilder& pad(std::size_t count) {
    bytes.insert(bytes.end(), count, 0xFF);
    used = 8;
    return *this;
  }
};

// A dynamic block whose codes make a 258-byte match cost two bits: one literal zero,
// then `matches` matches at distance 1, expanding to 1 + 258 × matches bytes.
inline Bytes deflateBomb(std::size_t matches) {
  StreamBuilder s;
  s.bits(1, 1);
  s.bits(2, 2);
  s.bits(29, 5);  // 286 literal/length codes
  s.bits(0, 5);   // one distance code
  s.bits(14, 4);  // 18 code-length code lengths
  // In the order 16 17 18 0 8 7 9 6 10 5 11 4 12 3 13 2 14 1: 18 gets 1 bit, 2 and 1 get 2.
  const int order[18] = {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2};
  for (int len : order) s.bits(static_cast<std::uint32_t>(len), 3);
  // Codes: 18 -> 0, 1 -> 10, 2 -> 11. Lengths: 0:2, 1..255:0, 256:2, 257..284:0, 285:1, dist 0:1.
  s.code(3, 2);
  s.code(0, 1), s.bits(127, 7);
  s.code(0, 1), s.bits(117 - 11, 7);
  s.code(3, 2);
  s.code(0, 1), s.bits(28 - 11, 7);
  s.code(2, 2);
  s.code(2, 2);
  // Literal/length codes: 285 -> 0, 0 -> 10, 256 -> 11; distance 0 -> 0.
  s.code(2, 2);
  for (std::size_t i = 0; i < matches; ++i) s.bits(0, 2);
  s.code(3, 2);
  return s.bytes;
}

// A gzip member around raw DEFLATE data; without `trailer`, the header and data only.
inline Bytes gzipWrap(const Bytes& raw, std::uint32_t crc, std::uint32_t size, bool trailer = true) {
  Bytes out = {0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 255};
  out.reserve(out.size() + raw.size() + 8);
  out.insert(out.end(), raw.begin(), raw.end());
  if (!trailer) return out;
  for (std::uint32_t v : {crc, size}) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
  }
  return out;
}

}  // namespace kovra::flate_inputs
