// Feeds random bytes to the Deflate, zlib and gzip readers with a 1 MiB output limit: each
// must return bytes within the limit or refuse with FlateError, never crash or hang. What
// decodes must survive writing again with both writers, and the fast writer must write what
// the plain description of its format writes. The first byte picks the reader, or (3)
// hands the bytes straight to the writers, or (4) reads them as a script for a longer
// input (see `expand`), long enough for the writer to change its match finder.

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

// Literals and copies, played over and over until the output passes 100 KB: a byte below
// 0x80 copies the next (its low four bits + 1) script bytes, one from 0x80 copies
// 3 + its low six bits bytes from as far back as the next two bytes say (modulo what
// exists). Each pass adds its number to the literals so passes differ.
Bytes expand(ByteView script) {
  Bytes out;
  if (script.empty()) return out;
  for (std::uint8_t pass = 0; out.size() < 100000; ++pass) {
    const std::size_t before = out.size();
    for (std::size_t i = 0; i < script.size() && out.size() < 300000;) {
      const std::uint8_t op = script[i++];
      if (op < 0x80) {
        for (int k = 0; k <= (op & 15) && i < script.size(); ++k) out.push_back(static_cast<std::uint8_t>(script[i++] + pass));
      } else if (!out.empty()) {
        std::size_t back = i + 1 < script.size() ? (script[i] | script[i + 1] << 8) + 1u : 1u;
        i += 2;
        back = (back - 1) % out.size() + 1;
        for (int k = 0; k < 3 + (op & 63); ++k) out.push_back(out[out.size() - back]);
      }
    }
    if (out.size() == before) out.push_back(pass);  // a script that writes nothing
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size == 0) return 0;
  ByteView data(bytes + 1, size - 1);
  try {
    switch (bytes[0] % 5) {
      case 0: checkRoundTrip(inflateRaw(data, FLATE_UNLIMITED, LIMIT)); break;
      case 1: checkRoundTrip(inflate(data, LIMIT)); break;
      case 2: checkRoundTrip(gzipDecompress(data, LIMIT)); break;
      case 3: checkRoundTrip(Bytes(data.begin(), data.end())); break;
      default: checkRoundTrip(expand(data)); break;
    }
  } catch (const FlateError&) {
  }
  return 0;
}
