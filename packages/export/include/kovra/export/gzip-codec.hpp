#pragma once
// The Deflate codec as the document model's gzip facilities: GzipCodec for document files
// (encodeNativeFile / readNativeFile) and PackedGzip for packed operation streams. Both
// write with the compact level and read any valid gzip stream, every member included.

#include "kovra/document-model/file-container.hpp"
#include "kovra/document-model/packed-gzip.hpp"

namespace kovra {

/// Refuses output past the limit with ExpandedFileLimitError before allocating it; other
/// damage is a KovraError whose message is one sentence naming what is wrong.
class FlateGzipCodec : public GzipCodec {
 public:
  std::string compress(std::string_view bytes) const override;
  std::string decompress(std::string_view bytes, std::uint64_t limit) const override;
};

PackedGzip flateGzip();

}  // namespace kovra
