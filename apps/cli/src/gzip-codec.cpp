#include "gzip-codec.hpp"

#include "kovra/export/flate.hpp"

namespace kovra::cli {
namespace {

class FlateGzipCodec final : public GzipCodec {
 public:
  std::string compress(std::string_view bytes) const override {
    Bytes out = gzipCompress(byteView(bytes));
    return {reinterpret_cast<const char*>(out.data()), out.size()};
  }

  std::string decompress(std::string_view bytes, std::uint64_t limit) const override {
    try {
      Bytes out = gzipDecompress(byteView(bytes), static_cast<std::size_t>(limit));
      return {reinterpret_cast<const char*>(out.data()), out.size()};
    } catch (const FlateError& e) {
      // The codec refuses output past the limit with this clause; it is the file's own limit.
      if (std::string_view(e.what()).rfind("the stream decompresses to more than", 0) == 0) {
        throw ExpandedFileLimitError();
      }
      std::string sentence = e.what();
      if (!sentence.empty()) sentence[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(sentence[0])));
      throw KovraError(sentence + ".");
    }
  }
};

}  // namespace

const GzipCodec& gzipCodec() {
  static const FlateGzipCodec codec;
  return codec;
}

}  // namespace kovra::cli
