// The asset store: format detection, intrinsic sizes, fingerprints, base64 and file entries.

#include <gtest/gtest.h>

#include <unordered_set>

#include "file-format-fixtures.hpp"
#include "kovra/document-model/assets.hpp"

using namespace kovra;
using kovra::test::fixture;

namespace {

// Taking ints lets callers write values above 127 without a narrowing error, and push_back keeps
// zero bytes that a C string would end at.
std::string bytesOf(std::initializer_list<int> values) {
  std::string bytes;
  for (int v : values) bytes.push_back(static_cast<char>(v));
  return bytes;
}

std::string be32(std::uint32_t v) { return bytesOf({int(v >> 24), int(v >> 16 & 255), int(v >> 8 & 255), int(v & 255)}); }

// An MP4 with ftyp, then moov > trak > tkhd whose last 8 bytes hold 16.16 width and height.
std::string mp4(std::uint32_t width, std::uint32_t height) {
  // The box is 8 bytes of size and type plus 76 zeros and two 4-byte fields, hence 8 + 84.
  // Shifting by 16 makes 16.16 fixed point, so 1920 becomes 0x07800000; a dimension of 65536 or
  // more would lose its high bits.
  std::string tkhd = be32(8 + 84) + "tkhd" + std::string(76, '\0') + be32(width << 16) + be32(height << 16);
  // Boxes are built from the inside out because each size counts the whole child plus its own
  // 8-byte header: tkhd is 92 bytes, trak 100 and moov 108.
  std::string trak = be32(8 + static_cast<std::uint32_t>(tkhd.size())) + "trak" + tkhd;
  std::string moov = be32(8 + static_cast<std::uint32_t>(trak.size())) + "moov" + trak;
  return be32(16) + "ftypisom" + be32(0) + moov;
}

// A WebM: EBML header, Segment (unknown size) > Tracks > TrackEntry > Video > PixelWidth/Height.
std::string webm(int width, int height) {
  // Width is stored in two bytes (640 gives 02 80) but height in one, so height must not exceed
  // 255.
  std::string video = bytesOf({0xB0, 0x82, width >> 8, width & 255, 0xBA, 0x81, height});
  // A one-byte EBML length is 0x80 plus the size, which works up to 126 because 0xFF means
  // unknown. Here video is 7 bytes (0x87), entry 9 (0x89) and tracks 11 (0x8B).
  std::string entry = bytesOf({0xE0, 0x80 | int(video.size())}) + video;
  std::string tracks = bytesOf({0xAE, 0x80 | int(entry.size())}) + entry;
  // An empty Cluster follows Tracks, so the unknown-size Segment has a further child after the
  // track data.
  std::string segmentBody = bytesOf({0x16, 0x54, 0xAE, 0x6B, 0x80 | int(tracks.size())}) + tracks +
                            bytesOf({0x1F, 0x43, 0xB6, 0x75, 0x80});
  // The length 01 followed by seven FF bytes is the eight-byte form of "unknown size", so a reader
  // cannot rely on it to find the end of the Segment.
  return bytesOf({0x1A, 0x45, 0xDF, 0xA3, 0x84, 0x42, 0x86, 0x81, 0x01}) +
         bytesOf({0x18, 0x53, 0x80, 0x67, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}) + segmentBody;
}

}  // namespace

// The SVG rows cover leading whitespace, an XML prolog, a fractional height and a size taken from
// viewBox when width and height are absent.
TEST(Assets, RecognisesFormatsAndReadsSizesLikeAnImageTool) {
  // Sizes of the image fixtures as ImageMagick's identify reports them.
  struct Case {
    std::string bytes;
    std::string_view mime;
    double width, height;
  } cases[] = {
      {std::string(fixture("a.png")), "image/png", 7, 5},
      {std::string(fixture("b.jpg")), "image/jpeg", 13, 9},
      {std::string(fixture("c.gif")), "image/gif", 3, 4},
      {std::string(fixture("d-lossless.webp")), "image/webp", 21, 17},
      {std::string(fixture("e-lossy.webp")), "image/webp", 33, 19},
      {std::string(fixture("f-alpha.webp")), "image/webp", 40, 30},
      {"  \n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"120\" height=\"80.5\"></svg>", "image/svg+xml", 120, 80.5},
      {"<?xml version=\"1.0\"?>\n<svg viewBox=\"0 0 64 48\"></svg>", "image/svg+xml", 64, 48},
      {mp4(1920, 1080), "video/mp4", 1920, 1080},
      {webm(640, 200), "video/webm", 640, 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mime);
    EXPECT_EQ(sniffFormat(c.bytes), c.mime);
    auto size = readIntrinsicSize(c.bytes, c.mime);
    // Must stop the test here, since the next lines dereference the optional.
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width, c.width);
    EXPECT_EQ(size->height, c.height);
  }
}

TEST(Assets, RefusesUnknownStillAndBrokenFiles) {
  AssetStore store;
  // Twenty bytes of PNG hold the signature and the width but not the height. A zero width counts
  // as unreadable too. The last row is 124 bytes over the limit, so its rounded size still reads
  // 100 MB.
  struct Case {
    std::string bytes;
    std::string message;
  } cases[] = {
      {"\0\0\0\x18" "ftypheic\0\0\0\0", "\"pic\" is not an image or a video this editor recognises. Supported: PNG, JPEG, GIF, WebP, SVG, MP4, WebM."},
      {"hello, world", "\"pic\" is not an image or a video this editor recognises. Supported: PNG, JPEG, GIF, WebP, SVG, MP4, WebM."},
      {std::string(fixture("a.png")).substr(0, 20), "Could not read the size of \"pic\". The file may be truncated or corrupt."},
      {mp4(0, 10), "Could not read the size of \"pic\". The file may be truncated or corrupt."},
      {mp4(10, 10) + std::string(VIDEO_BYTE_LIMIT, '\0'), "\"pic\" is 100 MB; a video in a design can be up to 100 MB."},
  };
  for (const auto& c : cases) {
    try {
      store.add(c.bytes, "pic");
      ADD_FAILURE() << "accepted: " << c.message;
    } catch (const AssetError& e) {
      EXPECT_EQ(e.what(), c.message);
    }
  }
  // A rejected file must leave no entry behind.
  EXPECT_EQ(store.size(), 0u);
}

TEST(Assets, FingerprintsAndBase64MatchReferenceValues) {
  // Reference values computed independently (Python's base64 module and a direct
  // transcription of the two-lane fingerprint).
  EXPECT_EQ(hashBytes(""), "811c9dc50100019300000000");
  EXPECT_EQ(hashBytes("abc"), "1a47e90b646bb1e300000003");
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  // The last eight hex digits are the input length, here 256 as 00000100.
  EXPECT_EQ(hashBytes(all), "90a458c519b4bb9300000100");
  EXPECT_EQ(toBase64("ab"), "YWI=");
  EXPECT_EQ(toBase64(all).substr(0, 20), "AAECAwQFBgcICQoLDA0O");
  // Lengths 0 to 5 meet each padding case twice, including empty input.
  for (std::size_t n = 0; n < 6; ++n) EXPECT_EQ(fromBase64(toBase64(all.substr(0, n))), all.substr(0, n));
  EXPECT_EQ(fromBase64("Y W\nI=\x01"), "ab");  // characters outside the alphabet are ignored
  EXPECT_EQ(fromBase64("YWJjZ"), "abc");      // a stray final character carries no byte
}

TEST(Assets, DeduplicatesAndRecomputesEntriesFromTheBytes) {
  AssetStore store;
  const Asset& first = store.add(std::string(fixture("a.png")), "red");
  // Copied so that later checks do not depend on the reference staying valid while the store
  // grows.
  std::string id = first.id;
  EXPECT_EQ(id, "sha-" + hashBytes(fixture("a.png")));
  // Identical bytes return the existing entry, which keeps its first name.
  EXPECT_EQ(store.add(std::string(fixture("a.png")), "again").name, "red");
  store.add(std::string(fixture("c.gif")));
  EXPECT_EQ(store.size(), 2u);

  // Stored ids, types and sizes are not trusted; unreadable entries are skipped.
  List entries = store.toJSON().asList();
  Record forged = entries[0].asRecord();
  forged.set("id", "sha-forged");
  forged.set("width", 9999);
  entries.set(0, Value(forged));
  // One bad entry decodes to bytes of no known format, the next has no data at all; both are
  // dropped, so four entries load as two.
  entries.push_back(Record{{"id", "x"}, {"data", toBase64("not a picture")}});
  entries.push_back(Record{{"id", "y"}});
  AssetStore read = AssetStore::fromJSON(Value(entries));
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read.all()[0].id, id);
  EXPECT_EQ(read.all()[0].width, 7);
  EXPECT_EQ(read.all()[1].name, "image");

  // The argument is the set of ids to keep, and the result lists the ids removed. The GIF's id
  // from the reloaded store matches because ids derive from the bytes.
  EXPECT_EQ(store.collectGarbage(std::unordered_set<std::string>{id}), std::vector<std::string>{read.all()[1].id});
  EXPECT_EQ(store.size(), 1u);
  EXPECT_EQ(assetDataUri(*store.get(id)).substr(0, 22), "data:image/png;base64,");
}
