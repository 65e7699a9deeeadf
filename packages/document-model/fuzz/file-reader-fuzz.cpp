// Seeds: corpus/file-reader.
// Feeds random bytes to the document file reader, as text and (when they start with the
// gzip magic) through the file container with a small expansion limit. Every input must
// either be refused with a KovraError sentence or load into a store that keeps every
// invariant and survives writing and reading back; the one-pass reader and the ordinary
// one (through a parsed value) and the cooperative one must agree. Text that parses as JSON is also
// pasted as a clipboard fragment: refused with a sentence, or inserted by operations the
// store accepts.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "kovra/document-model/file-container.hpp"
#include "kovra/document-model/fragment.hpp"
#include "kovra/document-model/json.hpp"
#include "kovra/document-model/serialize.hpp"
#include "kovra/export/gzip-codec.hpp"

using namespace kovra;

namespace {

// The export package's codec, with the expansion capped at 16 MiB so the fuzzer stays fast.
class FuzzCodec final : public GzipCodec {
 public:
  std::string compress(std::string_view bytes) const override { return codec_.compress(bytes); }
  std::string decompress(std::string_view bytes, std::uint64_t limit) const override {
    return codec_.decompress(bytes, std::min<std::uint64_t>(limit, 16u << 20));
  }

 private:
  FlateGzipCodec codec_;
};

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "file-reader-fuzz: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const FuzzCodec codec;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  try {
    std::string text = readNativeFile(bytes, &codec);
    DeserializeResult result = deserialize(std::string_view(text));
    // The one-pass reader of current compact files must agree with the ordinary one.
    DeserializeResult ordinary = deserialize(parseJson(text));
    check(ordinary.warnings == result.warnings, "the two readers warned differently");
    // (A file without a document id gets a fresh one each time, so the ids are not compared.)
    auto content = [](const DeserializeResult& read) {
      Value file = serialize(read.document, {.assets = &read.assets});
      return toJson(file["document"]["nodes"]) + toJson(file["document"]["pageOrder"]) + toJson(file["assets"]);
    };
    check(content(ordinary) == content(result), "the two readers built different stores");
    // So must the cooperative reader, pausing at every look at its clock.
    double clock = 0;
    DeserializeResult paced = deserializeAsync(std::string_view(text), {nullptr, true, {[] {}, [] {}, [&] { return clock += 7; }}});
    check(paced.warnings == result.warnings, "the cooperative reader warned differently");
    check(content(paced) == content(result), "the cooperative reader built a different store");
    check(result.document.checkInvariants().empty(), "a loaded store breaks an invariant");
    std::string written = toJSONString(result.document, {.assets = &result.assets});
    DeserializeResult again = deserialize(std::string_view(written));
    check(again.warnings.empty(), "a written file needed repair");
    check(toJSONString(again.document, {.assets = &again.assets}) == written, "a written file did not read back");
  } catch (const KovraError&) {
  }
  try {
    Value fragment = parseJson(bytes);
    KovraDocument doc;
    std::string page = doc.createPage().id;
    FragmentImport pasted = importFragment(doc, fragment, page, {3, 4});
    doc.apply(std::move(pasted.ops), "Paste");
    check(doc.checkInvariants().empty(), "a pasted fragment broke an invariant");
  } catch (const JsonError&) {
  } catch (const KovraError&) {
  }
  return 0;
}
