// Feeds random bytes to the packed stream reader, which reads outside input.
//
// The first byte picks the road: 0 reads the bytes as stored text (header, base64, digest
// checks); 1 and 2 take them as the decompressed content of a version 1 or 2 stream and
// give it a correct header, so the line, dictionary and size rules are reached past the
// digest; 3 reads them as a packed document snapshot. Every road must either return or
// refuse with exactly the invalid-history sentence; a returned list must pack again.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kovra/document-model/json.hpp"
#include "kovra/document-model/packed-ops.hpp"
#include "kovra/document-model/sha256.hpp"

using namespace kovra;

namespace {

PackedOps withHeader(std::string_view text, int version, std::uint64_t count) {
  PackedOps packed;
  packed.version = version;
  packed.count = count;
  packed.expandedBytes = text.size();
  packed.encodedBytes = version == 2 ? text.size() : 0;
  packed.data = storedGzipCodec().compress(text);
  packed.compressedBytes = packed.data.size();
  packed.sha256 = sha256Hex(packed.data);
  return packed;
}

std::uint64_t lineCount(std::string_view text) {
  std::uint64_t lines = 0;
  for (char c : text) lines += c == '\n';
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size == 0) return 0;
  std::string_view text(reinterpret_cast<const char*>(bytes) + 1, size - 1);
  try {
    switch (bytes[0] % 4) {
      case 0:
        packOps(readStoredOps(Value(text)));
        break;
      case 1:
        packOps(unpackOps(withHeader(text, 1, lineCount(text))));
        break;
      case 2: {
        // The header takes the text size as the logical size too: streams that share values
        // are refused at the end, after every line and dictionary rule has run.
        PackedOps packed = withHeader(text, 2, lineCount(text));
        unpackCompactOps(packed);
        break;
      }
      default:
        readDocumentSnapshot(Value(text));
        break;
    }
  } catch (const PackedOpsError&) {
  } catch (const KovraError& error) {
    if (std::string_view(error.what()) != PACKED_OPS_INVALID) {
      std::fprintf(stderr, "packed-ops-fuzz: unexpected sentence: %s\n", error.what());
      std::abort();
    }
  }
  return 0;
}
