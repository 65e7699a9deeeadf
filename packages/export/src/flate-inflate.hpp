#pragma once
// The DEFLATE reader shared by inflateRaw, inflate and gzipDecompress.

#include <cstddef>

#include "kovra/export/flate.hpp"

namespace kovra::flate {

/// Output that grows by doubling, from max(64, min(expected, limit)) bytes, and refuses any
/// request that would pass `limit` before allocating for it.
///
/// A measuring output only counts: it allocates nothing and stores no bytes, so a stream
/// can be checked against the limit before any memory is spent on it.
struct InflateOutput {
  Bytes bytes;
  std::size_t size = 0;
  std::size_t limit = FLATE_UNLIMITED;
  bool measuring = false;

  InflateOutput(std::size_t expected, std::size_t limit);
  static InflateOutput measure(std::size_t limit);
  /// Makes room for `count` more bytes; throws the limit FlateError when that passes `limit`.
  void reserve(std::size_t count);
  /// Grows toward `count` more bytes without passing `limit`; false when the room stays short.
  bool reserveUpTo(std::size_t count);
  /// The bytes written, as the result.
  Bytes take();
};

/// The FlateError of a stream that decompresses to more than the caller allowed.
class FlateLimitError : public FlateError {
 public:
  explicit FlateLimitError(std::size_t limit);
};

/// Decodes one raw DEFLATE stream from `data` and appends it to `output`. Back-references
/// may reach only bytes written since `output.size` was `memberStart`. Returns the number
/// of input bytes the stream used (its last byte included).
std::size_t inflateStream(ByteView data, InflateOutput& output, std::size_t memberStart);

}  // namespace kovra::flate
