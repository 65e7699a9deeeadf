// Feeds random bytes to the Deflate, zlib and gzip readers with a 1 MiB output limit: each
// must return bytes within the limit or refuse with FlateError, never crash or hang. What
// decodes must survive writing again with both writers, and the fast writer must write what
// the plain description of its format writes. The first byte picks the reader, or (3)
// hands the bytes straight to the writers.

#include <cstdio>
#include <cstdlib>

#include "../tests/flate-reference-writer.hpp"
#include "kovra/export/flate.hpp"

using namespace kovra;

namespace {

constexpr std::size_t LIMIT = 1 << 20;

void checkRoundTrip(const Bytes& out) {
  if (out.size() > LIMIT) {
    std::fprintf(stderr, "flate-fuzz: output passed the limit\n");
    std::abort();
  }
  if (deflateRaw(byteView(out)) != flate_reference::deflateFast(out)) {
    std::fprintf(stderr, "flate-fuzz: the fast writer chose differently from its plain description\n");
    std::abort();
  }
  for (DeflateLevel level : {DeflateLevel::fast, DeflateLevel::compact}) {
    if (inflate(byteView(deflate(byteView(out), level))) != out) {
      std::fprintf(stderr, "flate-fuzz: decoded bytes did not survive writing and reading\n");
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size == 0) return 0;
  ByteView data(bytes + 1, size - 1);
  try {
    switch (bytes[0] % 4) {
      case 0: checkRoundTrip(inflateRaw(data, FLATE_UNLIMITED, LIMIT)); break;
      case 1: checkRoundTrip(inflate(data, LIMIT)); break;
      case 2: checkRoundTrip(gzipDecompress(data, LIMIT)); break;
      default: checkRoundTrip(Bytes(data.begin(), data.end())); break;
    }
  } catch (const FlateError&) {
  }
  return 0;
}
