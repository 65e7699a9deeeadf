#pragma once
// The bytes of a document file on disk or in a download.
//
// A file that starts with 0x1F 0x8B is gzip; anything else is UTF-8 JSON text. Texts of
// 256 KiB or more are stored compressed when that is smaller. Reading a compressed file
// is capped at 1 GiB of expanded text and checks that the text is strict UTF-8.
//
// The core has no compressor of its own: the platform hands one in as a GzipCodec.

#include <cstdint>
#include <string>
#include <string_view>

#include "kovra/document-model/errors.hpp"

namespace kovra {

constexpr std::size_t COMPRESSION_THRESHOLD = 262144;          // 256 KiB
constexpr std::uint64_t EXPANDED_FILE_LIMIT = 1073741824;      // 1 GiB

/// Raised by codecs whose output would pass the caller's limit.
class ExpandedFileLimitError : public KovraError {
 public:
  ExpandedFileLimitError() : KovraError("The expanded Kovra file exceeds the 1 GiB limit.") {}
};

class GzipCodec {
 public:
  virtual ~GzipCodec() = default;
  virtual std::string compress(std::string_view bytes) const = 0;
  /// Throws ExpandedFileLimitError when the output would pass `limit` bytes, and any
  /// other exception, with its sentence, for a damaged stream.
  virtual std::string decompress(std::string_view bytes, std::uint64_t limit) const = 0;
};

bool isGzipBytes(std::string_view bytes) noexcept;

/// The text as file bytes: gzip when it is at least COMPRESSION_THRESHOLD long, a codec is
/// given and the compressed form is smaller; the text itself otherwise.
std::string encodeNativeFile(std::string text, const GzipCodec* codec);

/// The text of file bytes. Compressed input that cannot be expanded or is not UTF-8 fails
/// with "Could not read the compressed Kovra file: <cause>"; without a codec it fails with
/// "This browser cannot open compressed Kovra files. Update your browser.".
std::string readNativeFile(std::string bytes, const GzipCodec* codec);

}  // namespace kovra
