// Wasm arena: blocks come from chunks that never move, so offsets are plain addresses
// in linear memory and stay valid while the memory grows; reset frees the chunks.

#include <cstdlib>
#include <vector>

#include "arena.hpp"

namespace kovra::core_arena {

namespace {

constexpr std::size_t CHUNK = 1 << 20;

struct Chunk {
  std::uint8_t* base;
  std::size_t size;
  std::size_t used;
};

std::vector<Chunk>& chunks() {
  static std::vector<Chunk> list;
  return list;
}

}  // namespace

void resetArena() {
  for (Chunk& chunk : chunks()) std::free(chunk.base);
  chunks().clear();
}

std::int32_t allocate(std::size_t bytes) {
  bytes = (bytes + 7) & ~std::size_t{7};
  std::vector<Chunk>& list = chunks();
  if (list.empty() || list.back().size - list.back().used < bytes) {
    const std::size_t size = bytes > CHUNK ? bytes : CHUNK;
    void* base = std::aligned_alloc(8, size);
    if (!base) return 0;
    list.push_back({static_cast<std::uint8_t*>(base), size, 0});
  }
  Chunk& chunk = list.back();
  std::uint8_t* block = chunk.base + chunk.used;
  chunk.used += bytes;
  return static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(block));
}

std::uint8_t* at(std::int32_t offset) { return reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(offset)); }

}  // namespace kovra::core_arena
