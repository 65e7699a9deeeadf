#pragma once
// Inputs shared by the Deflate tests and benchmark: random bytes, document JSON as the file
// writer makes it, and RGBA pixels of a synthetic image.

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

}  // namespace kovra::flate_inputs
