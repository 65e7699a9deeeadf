#pragma once
// The Deflate codec as the document model's gzip facility, the GzipCodec that document
// files (encodeNativeFile / readNativeFile) and packed operation streams take. It writes
// with the compact level and reads any valid gzip stream, every member included.

#include "kovra/document-model/file-container.hpp"

namespace kovra {

/// Refuses output past the limit with ExpandedFileLimitError before allocating it; other
/// damage is a KovraError whose message is one sentence naming what is wrong.
class FlateGzipCodec : public GzipCodec {
 public:
  std::string compress(std::string_view bytes) const override;
  std::string decompress(std::string_view bytes, std::uint64_t limit) const override;
};

}  // namespace kovra
