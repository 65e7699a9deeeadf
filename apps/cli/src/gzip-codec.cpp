/*
 * Hands every caller the same codec, built on first use.
 */
#include "gzip-codec.hpp"

#include "kovra/export/gzip-codec.hpp"

namespace kovra::cli {

const GzipCodec& gzipCodec() {
  static const FlateGzipCodec codec;
  return codec;
}

}  // namespace kovra::cli
