#pragma once
// Scratch memory of the core module, one port per platform (arena-wasm.cpp,
// arena-native.cpp). Offsets are what the exports hand out: absolute in the wasm
// linear memory, relative to the arena's base natively.

#include <cstddef>
#include <cstdint>

namespace kovra::core_arena {

void resetArena();
/// 0 when the block cannot be had.
std::int32_t allocate(std::size_t bytes);
/// The address of an offset; valid until the next allocate.
std::uint8_t* at(std::int32_t offset);

}  // namespace kovra::core_arena
