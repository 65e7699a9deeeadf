#pragma once
// The two DEFLATE writers behind deflateRaw.

#include "kovra/export/flate.hpp"

namespace kovra::flate {

Bytes deflateFast(ByteView data);
Bytes deflateCompact(ByteView data);

/// Length of the common prefix of `a` and `b`, at most `limit` bytes.
std::uint32_t matchLength(const std::uint8_t* a, const std::uint8_t* b, std::uint32_t limit);

}  // namespace kovra::flate
