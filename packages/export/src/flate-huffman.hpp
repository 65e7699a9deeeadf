#pragma once
// Length-limited Huffman code lengths for the compact writer.

#include <cstdint>
#include <vector>

namespace kovra::flate {

/// Code lengths (at most `maxBits`) for symbols with the given frequencies. The code is
/// complete: at least two symbols get a length (unused symbols are added when fewer are
/// used), as zlib's reader refuses incomplete literal/length codes.
std::vector<std::uint8_t> huffmanLengths(const std::vector<std::uint32_t>& frequencies, int maxBits);

/// Canonical codes of `lengths`, bit-reversed for an LSB-first writer.
std::vector<std::uint16_t> canonicalCodes(const std::vector<std::uint8_t>& lengths);

}  // namespace kovra::flate
