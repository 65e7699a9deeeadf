// Native arena: one growable buffer; offsets are relative to its base, which moves
// when it grows (callers read `memory()` again after every call, as in wasm).

#include <cstdlib>
#include <cstring>

#include "arena.hpp"
#include "kovra-core-abi.h"

namespace kovra::core_arena {

namespace {

struct Arena {
  std::uint8_t* base = nullptr;
  std::size_t size = 0;
  std::size_t used = 8;  // offset 0 stays unused: it means "no result"
};

Arena& arena() {
  static Arena instance;
  return instance;
}

}  // namespace

void resetArena() { arena().used = 8; }

std::int32_t allocate(std::size_t bytes) {
  Arena& a = arena();
  bytes = (bytes + 7) & ~std::size_t{7};
  if (a.used + bytes > 0x7fffffff) return 0;
  if (a.used + bytes > a.size) {
    std::size_t size = a.size ? a.size : 1 << 16;
    while (size < a.used + bytes) size *= 2;
    void* grown = std::realloc(a.base, size);
    if (!grown) return 0;
    a.base = static_cast<std::uint8_t*>(grown);
    a.size = size;
  }
  const std::size_t offset = a.used;
  a.used += bytes;
  return static_cast<std::int32_t>(offset);
}

std::uint8_t* at(std::int32_t offset) { return arena().base + offset; }

}  // namespace kovra::core_arena

extern "C" std::uint8_t* memory(void) { return kovra::core_arena::arena().base; }
