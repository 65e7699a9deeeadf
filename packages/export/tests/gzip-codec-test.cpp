// The codec inside the document file container and packed operation streams.

#include <gtest/gtest.h>

#include "flate-inputs.hpp"
#include "kovra/document-model/packed-ops.hpp"
#include "kovra/export/gzip-codec.hpp"

using namespace kovra;

namespace {

// Turns the outcome of a read into text, so a test can compare the exact wording with EXPECT_EQ.
// Only KovraError is caught; an exception of an unrelated type escapes and fails the test.
std::string readError(const std::string& bytes, const GzipCodec& codec) {
  try {
    readNativeFile(bytes, &codec);
  } catch (const KovraError& e) {
    return e.what();
  }
  return "(no error)";
}

}  // namespace

TEST(GzipCodec, StoresLargeDocumentFilesCompressedAndReadsThemBack) {
  FlateGzipCodec codec;
  Bytes json = flate_inputs::documentJson(3000);
  // ASSERT rather than EXPECT, because the compression checks below mean nothing if the sample
  // falls under the threshold.
  ASSERT_GE(json.size(), COMPRESSION_THRESHOLD);
  std::string text(json.begin(), json.end());
  std::string file = encodeNativeFile(text, &codec);
  EXPECT_TRUE(isGzipBytes(file));
  EXPECT_LT(file.size(), text.size() / 5);
  EXPECT_EQ(readNativeFile(file, &codec), text);

  // A text under the threshold stays as it is.
  std::string small = text.substr(0, COMPRESSION_THRESHOLD - 1);
  EXPECT_EQ(encodeNativeFile(small, &codec), small);
}

TEST(GzipCodec, ReportsDamageAndTheLimitAsTheFileReaderWordsThem) {
  FlateGzipCodec codec;
  std::string file = codec.compress(std::string(400000, 'k'));
  std::string cut = file.substr(0, file.size() / 2);
  EXPECT_EQ(readError(cut, codec),
            "Could not read the compressed Kovra file: The compressed stream ended in the middle of a code.");
  EXPECT_THROW(codec.decompress(file, 1000), ExpandedFileLimitError);

  // A 1 MiB file that would expand past 1 GiB.
  const std::size_t matches = (std::size_t{1} << 30) / 258 + 1;
  // 2^30 / 258 + 1 is 4161791 matches, so the size passed here is 1 + 258 * 4161791 = 1073742079,
  // just 255 bytes over 1 GiB.
  Bytes bomb = flate_inputs::gzipWrap(flate_inputs::deflateBomb(matches), 0, static_cast<std::uint32_t>(1 + 258 * matches));
  EXPECT_EQ(readError(std::string(bomb.begin(), bomb.end()), codec),
            "Could not read the compressed Kovra file: The expanded Kovra file exceeds the 1 GiB limit.");
  // The limit is inclusive: output of exactly 400000 bytes passes under a limit of 400000.
  EXPECT_EQ(codec.decompress(file, 400000), std::string(400000, 'k'));
}

TEST(GzipCodec, CarriesPackedOperationStreams) {
  FlateGzipCodec codec;
  Bytes json = flate_inputs::documentJson(500);
  KovraDocument doc = KovraDocument::fromJSON(parseJson(std::string_view(reinterpret_cast<const char*>(json.data()), json.size())));
  PackOptions pack;
  // Packing and unpacking each take the codec by pointer through their own options, so it has to
  // be set on both sides.
  pack.gzip = &codec;
  PackedOps packed = packDocumentOps(doc, pack);
  EXPECT_LT(packed.compressedBytes, packed.expandedBytes / 4);
  UnpackOptions unpack;
  unpack.gzip = &codec;
  EXPECT_EQ(unpackOps(packed, unpack).size(), packed.count);
}
