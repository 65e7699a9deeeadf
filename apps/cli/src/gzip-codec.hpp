#pragma once
// The tool's gzip codec for document files: the export package's Deflate codec.
#include "kovra/document-model/file-container.hpp"

namespace kovra::cli {
const GzipCodec& gzipCodec();
}  // namespace kovra::cli
