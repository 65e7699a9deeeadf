// Feeds random bytes to the JSON reader: it must either refuse them with JsonError or
// return a value that writes back to text which reads as an equal value; the value is
// then offered to the store, which must refuse damage with KovraError and never crash.

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "kovra/document-model/document.hpp"
#include "kovra/document-model/json.hpp"

using namespace kovra;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(bytes), size);
  Value value;
  try {
    value = parseJson(text);
  } catch (const JsonError&) {
    return 0;
  }
  std::string written = toJson(value);
  Value again = parseJson(written);
  // NaN cannot appear in JSON, so equality must hold exactly.
  if (!deepEqual(value, again) || toJson(again) != written) {
    std::fprintf(stderr, "json-fuzz: the value did not survive writing and reading\n");
    std::abort();
  }
  try {
    KovraDocument doc = KovraDocument::fromJSON(value);
    if (!doc.checkInvariants().empty()) std::abort();
  } catch (const KovraError&) {
  }
  return 0;
}
