// The Deflate codec and gzip streams: round trips, the writers' documented shapes, damage
// and limits, and (natively) zlib as an independent reader and writer.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "flate-inputs.hpp"
#include "flate-reference-writer.hpp"
#include "kovra/export/flate.hpp"

#if KOVRA_TEST_WITH_ZLIB
#include <zlib.h>
#endif

using namespace kovra;
using namespace kovra::flate_inputs;

namespace {

struct NamedInput {
  std::string name;
  Bytes bytes;
};

const std::vector<NamedInput>& inputs() {
  static const std::vector<NamedInput> table = [] {
    std::string text;
    for (int i = 0; i < 400; ++i) {
      text += "Frame " + std::to_string(i) + " holds a rectangle, an ellipse and a line of text. ";
    }
    Bytes large;
    for (int i = 0; large.size() < (3u << 19); ++i) {  // 1.5 MiB of mixed content
      Bytes part = i % 3 == 0 ? randomBytes(5000, static_cast<std::uint32_t>(i + 1)) : bytesOf(text);
      large.insert(large.end(), part.begin(), part.end());
    }
    return std::vector<NamedInput>{
        {"empty", {}},
        {"one byte", {0x2A}},
        {"text", bytesOf(text)},
        {"document json", documentJson(1500)},
        {"rgba pixels", rgbaPixels(200, 150)},
        {"random", randomBytes(100000)},
        {"repetitive", Bytes(300000, 'a')},
        {"over 64 KiB", bytesOf(text + text + text + text)},
        {"over 1 MiB", large},
    };
  }();
  return table;
}

std::string flateErrorOf(const std::function<void()>& run) {
  try {
    run();
  } catch (const FlateError& e) {
    return e.what();
  }
  return "(no error)";
}

}  // namespace

TEST(Flate, WritesTheDocumentedShapes) {
  EXPECT_EQ(deflate({}), (Bytes{0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}));

  // Incompressible input comes back as stored blocks of 65535 and 4465 bytes.
  Bytes random = randomBytes(70000);
  Bytes raw = deflateRaw(byteView(random));
  ASSERT_EQ(raw.size(), 70000u + 10);
  EXPECT_EQ(raw[0], 0x00);
  EXPECT_EQ(raw[1] | raw[2] << 8, 65535);
  EXPECT_EQ(raw[5 + 65535], 0x01);
  EXPECT_EQ(raw[6 + 65535] | raw[7 + 65535] << 8, 4465);

  // 1000 equal bytes: a literal, three 258-byte matches and one of 225, all at distance 1,
  // in one fixed block: 3 + 8 + 3 × 13 + 18 + 7 = 75 bits.
  Bytes run(1000, 'a');
  EXPECT_EQ(deflateRaw(byteView(run)).size(), 10u);
  EXPECT_EQ(inflateRaw(byteView(deflateRaw(byteView(run)))), run);
}

TEST(Flate, RoundTripsEveryInputAtBothLevels) {
  for (const auto& [name, bytes] : inputs()) {
    for (DeflateLevel level : {DeflateLevel::fast, DeflateLevel::compact}) {
      SCOPED_TRACE(name + (level == DeflateLevel::fast ? " fast" : " compact"));
      Bytes zlibStream = deflate(byteView(bytes), level);
      EXPECT_EQ(inflate(byteView(zlibStream)), bytes);
      EXPECT_EQ(inflateRaw(byteView(deflateRaw(byteView(bytes), level))), bytes);
      Bytes gz = gzipCompress(byteView(bytes), level);
      EXPECT_TRUE(isGzip(byteView(gz)));
      EXPECT_EQ(gzipDecompress(byteView(gz)), bytes);
      // Never larger than stored blocks.
      EXPECT_LE(zlibStream.size(), bytes.size() + 5 * (bytes.size() / 65535 + 1) + 6);
    }
  }
}

// The fast writer's choices are fixed by its format (the hash, 32 candidates in the window,
// every covered position inserted, greedy matching), so its output must equal the plain
// description's byte for byte; any shortcut that changed a choice shows up here.
TEST(Flate, FastWriterMatchesThePlainDescription) {
  std::vector<NamedInput> cases = inputs();
  // A three-byte pattern whose only earlier copy lies exactly 32768 or 32769 bytes back.
  for (std::size_t gap : {32768u, 32769u}) {
    Bytes far = randomBytes(gap + 200, 3);
    for (int i = 0; i < 40; ++i) far[gap + 100 + i] = far[100 + i];
    cases.push_back({"copy " + std::to_string(gap) + " back", far});
  }
  // Buckets with many more than 32 positions in the window, and prefixes that share a bucket.
  Bytes crowded;
  std::uint32_t seed = 11;
  while (crowded.size() < 200000) {
    std::uint32_t r = nextRandom(seed);
    crowded.push_back(static_cast<std::uint8_t>(r % 3 == 0 ? r >> 24 : "abab"[r % 4]));
  }
  cases.push_back({"crowded buckets", crowded});
  Bytes colliding;
  for (int i = 0; i < 60000; ++i) {
    std::uint32_t r = nextRandom(seed);
    // b0 with equal low five bits collides in the 15-bit hash.
    colliding.push_back(static_cast<std::uint8_t>((r >> 8 & 0xE0) | 0x05));
    colliding.push_back(static_cast<std::uint8_t>(r & 0x0F));
    colliding.push_back(0x33);
  }
  cases.push_back({"colliding prefixes", colliding});
  // Stretches where a fifth of the positions are searched (pixels) and where few are
  // (text), in turns: the writer changes its match finder both ways, rebuilding the
  // window each time, with matches reaching back across every change.
  Bytes turns;
  const Bytes pixels = rgbaPixels(160, 160), text = documentJson(400);
  for (int i = 0; i < 3; ++i) {
    turns.insert(turns.end(), pixels.begin(), pixels.end());
    turns.insert(turns.end(), text.begin(), text.end());
  }
  cases.push_back({"pixels and text in turns", turns});
  // Short matches over three bytes that differ only in bits 5 and 6: every prefix shares
  // its bucket with two others, and each bucket takes more than 65536 positions, so the
  // ranks wrap while the walk counts them.
  Bytes folded;
  for (int i = 0; i < 800000; ++i) folded.push_back(static_cast<std::uint8_t>(0x05 + 0x20 * (nextRandom(seed) % 3)));
  cases.push_back({"folded prefixes, wrapping ranks", folded});
  // A pattern used once, then not for more than 64 KiB, then again.
  Bytes sparse = randomBytes(140000, 17);
  for (int i = 0; i < 20; ++i) sparse[139000 + i] = sparse[10 + i];
  cases.push_back({"reused after 64 KiB", sparse});
  // Short inputs end in the middle of candidates and matches.
  for (std::size_t size = 0; size < 40; ++size) cases.push_back({"abcab of " + std::to_string(size), bytesOf(std::string("abcabcabcaabcabcabacabcabcabcabbcabcabcab").substr(0, size))});
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(deflateRaw(byteView(bytes)), flate_reference::deflateFast(bytes));
  }
}

TEST(Flate, ChecksumsMatchKnownValues) {
  EXPECT_EQ(adler32(byteView(std::string_view("Wikipedia"))), 0x11E60398u);
  EXPECT_EQ(adler32({}), 1u);
  EXPECT_EQ(crc32(byteView(std::string_view("123456789"))), 0xCBF43926u);
  // A running CRC over two halves equals the CRC of the whole.
  Bytes data = randomBytes(10007);
  ByteView view = byteView(data);
  EXPECT_EQ(crc32(view.substr(5000), crc32(view.substr(0, 5000))), crc32(view));
  // 0xFF bytes push both Adler sums to their largest before every reduction.
  Bytes ones(100000, 0xFF);
  std::uint32_t a = 1, b = 0;
  for (auto byte : ones) a = (a + byte) % 65521, b = (b + a) % 65521;
  EXPECT_EQ(adler32(byteView(ones)), b << 16 | a);
}

TEST(Flate, RefusesDamagedStreams) {
  auto fixedHeader = [] {
    StreamBuilder s;
    s.bits(1, 1);
    s.bits(1, 2);
    return s;
  };
  auto dynamicHeader = [](std::initializer_list<int> codeLengthLengths) {
    StreamBuilder s;
    s.bits(1, 1);
    s.bits(2, 2);
    s.bits(0, 5);
    s.bits(0, 5);
    s.bits(static_cast<std::uint32_t>(codeLengthLengths.size() - 4), 4);
    for (int len : codeLengthLengths) s.bits(static_cast<std::uint32_t>(len), 3);
    return s;
  };
  Bytes text = inputs()[2].bytes;
  Bytes whole = deflateRaw(byteView(text));
  Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2));

  StreamBuilder backRef = fixedHeader();
  backRef.fixed(257), backRef.code(0, 5);
  StreamBuilder length286 = fixedHeader();
  length286.fixed(286);
  StreamBuilder distance30 = fixedHeader();
  distance30.fixed('a'), distance30.fixed(257), distance30.code(30, 5);
  StreamBuilder repeatFirst = dynamicHeader({1, 0, 0, 1});  // 16 -> 1, 0 -> 0
  repeatFirst.code(1, 1);
  StreamBuilder unknownCode = dynamicHeader({0, 0, 0, 1});  // only 0, as code 0
  unknownCode.code(1, 1);
  StreamBuilder oversubscribed = dynamicHeader({1, 1, 1, 1});

  struct Case {
    const char* name;
    Bytes raw;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"empty input", {}, "the compressed stream ended in the middle of a code"},
      {"truncated", cut, "the compressed stream ended in the middle of a code"},
      {"reserved block type", {0x07}, "the stream contains a block of reserved type 3"},
      {"stored without length", {0x01, 0x05}, "a stored block has no length"},
      {"stored complement", {0x01, 5, 0, 0, 0, 'a'}, "a stored block's length and its complement disagree"},
      {"stored past the end", {0x01, 5, 0, 0xFA, 0xFF, 'a'}, "a stored block runs past the end"},
      {"distance before the start", backRef.pad(4).bytes, "the stream refers back further than it has written"},
      {"length code 286", length286.pad(4).bytes, "the stream uses a length code the format does not define"},
      {"distance code 30", distance30.pad(4).bytes, "the stream uses a distance code the format does not define"},
      {"repeat first", repeatFirst.pad(4).bytes, "a code length repeats before any code length"},
      {"unused code", unknownCode.pad(4).bytes, "a Huffman code in the stream is not in the table"},
      {"oversubscribed", oversubscribed.pad(4).bytes,
       "a Huffman table in the stream has more codes than its code lengths allow"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(flateErrorOf([&] { inflateRaw(byteView(c.raw)); }), c.message);
    // The same damage inside a gzip member is reported the same way.
    EXPECT_EQ(flateErrorOf([&] { gzipDecompress(byteView(gzipWrap(c.raw, 0, 0, false))); }), c.message);
  }
}

TEST(Flate, RefusesDamagedWrappers) {
  Bytes text = inputs()[2].bytes;
  Bytes z = deflate(byteView(text));
  Bytes zBadSum = z;
  zBadSum.back() ^= 1;
  Bytes gz = gzipCompress(byteView(text));
  auto altered = [&](std::size_t fromEnd) {
    Bytes copy = gz;
    copy[copy.size() - fromEnd] ^= 0x40;
    return copy;
  };
  Bytes gzCut(gz.begin(), gz.end() - 4);
  Bytes gzReserved = gz;
  gzReserved[3] = 0x20;
  Bytes gzMethod = gz;
  gzMethod[2] = 7;
  Bytes gzTrailing = gz;
  gzTrailing.push_back(0);
  gzTrailing.push_back(0);

  struct Case {
    const char* name;
    std::function<Bytes(ByteView)> read;
    Bytes input;
    const char* message;
  };
  auto zlibRead = [](ByteView v) { return inflate(v); };
  auto gzipRead = [](ByteView v) { return gzipDecompress(v); };
  const std::vector<Case> cases = {
      {"zlib short", zlibRead, {0x78, 0x9C, 0x03, 0x00}, "a zlib stream is shorter than its own header"},
      {"zlib method", zlibRead, {0x79, 0x9C, 3, 0, 0, 0, 0, 1}, "the zlib stream uses compression method 9, not DEFLATE"},
      {"zlib check bits", zlibRead, {0x78, 0x9D, 3, 0, 0, 0, 0, 1}, "the zlib header fails its own check bits"},
      {"zlib dictionary", zlibRead, {0x78, 0xBB, 3, 0, 0, 0, 0, 1},
       "the zlib stream uses a preset dictionary, which is not supported"},
      {"zlib checksum", zlibRead, zBadSum, "the decompressed data does not match the stream\u2019s own checksum"},
      {"not gzip", gzipRead, bytesOf("{\"version\":1}"), "the data is not a gzip stream"},
      {"gzip header cut", gzipRead, {0x1F, 0x8B, 8, 0}, "the gzip stream ended inside a member's header"},
      {"gzip method", gzipRead, gzMethod, "the gzip member uses compression method 7, not DEFLATE"},
      {"gzip reserved flags", gzipRead, gzReserved, "the gzip header sets reserved flag bits"},
      {"gzip trailer cut", gzipRead, gzCut, "the gzip stream ended before a member's CRC-32 and length"},
      {"gzip crc", gzipRead, altered(8), "the decompressed data does not match the gzip member's CRC-32"},
      {"gzip size", gzipRead, altered(4), "the decompressed size does not match the gzip member's stated length"},
      {"gzip trailing bytes", gzipRead, gzTrailing, "the bytes after a gzip member are not another gzip member"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(flateErrorOf([&] { c.read(byteView(c.input)); }), c.message);
  }
}

TEST(Flate, ReadsEveryGzipMemberAndHeaderField) {
  Bytes a = bytesOf("first member, "), b = inputs()[2].bytes;
  Bytes stream = gzipCompress(byteView(a));
  Bytes second = gzipCompress(byteView(b), DeflateLevel::fast);
  // Give the second member every optional header field: extra, name, comment, header CRC.
  Bytes header = {0x1F, 0x8B, 8, 0x1E, 0, 0, 0, 0, 0, 3, 3, 0, 'x', 'y', 'z', 'a', '.', 'k', 'o', 'v', 0, 'h', 'i', 0};
  std::uint32_t headerCrc = crc32(byteView(header));
  header.push_back(static_cast<std::uint8_t>(headerCrc));
  header.push_back(static_cast<std::uint8_t>(headerCrc >> 8));
  stream.insert(stream.end(), header.begin(), header.end());
  stream.insert(stream.end(), second.begin() + 10, second.end());
  Bytes expected = a;
  expected.insert(expected.end(), b.begin(), b.end());
  EXPECT_EQ(gzipDecompress(byteView(stream)), expected);

  stream[a.size() + 30] ^= 1;  // inside the second member's header fields
  EXPECT_NE(flateErrorOf([&] { gzipDecompress(byteView(stream)); }), "(no error)");
}

TEST(Flate, KeepsOutputWithinTheCallersLimit) {
  Bytes big = inputs().back().bytes;
  Bytes z = deflate(byteView(big));
  EXPECT_EQ(flateErrorOf([&] { inflate(byteView(z), 1000); }),
            "the stream decompresses to more than 1000 bytes, which is more than the caller allowed");
  EXPECT_EQ(inflate(byteView(z), big.size()), big);
  EXPECT_EQ(flateErrorOf([&] { gzipDecompress(byteView(gzipCompress(byteView(big))), big.size() - 1); }),
            "the stream decompresses to more than " + std::to_string(big.size() - 1) +
                " bytes, which is more than the caller allowed");

  // A 1 MiB stream that expands past 1 GiB. Stating its size honestly, it is refused by a
  // counting pass before any output is allocated; with a false size, at the limit.
  const std::size_t GIB = std::size_t{1} << 30;
  const std::size_t matches = GIB / 258 + 1;
  Bytes bomb = deflateBomb(matches);
  EXPECT_LT(bomb.size(), 1100000u);
  EXPECT_EQ(inflateRaw(byteView(deflateBomb(3))), Bytes(1 + 3 * 258, 0));
  const std::string overGib = "the stream decompresses to more than " + std::to_string(GIB) +
                              " bytes, which is more than the caller allowed";
  auto honest = gzipWrap(bomb, 0, static_cast<std::uint32_t>(1 + 258 * matches));
  EXPECT_EQ(flateErrorOf([&] { gzipDecompress(byteView(honest), GIB); }), overGib);
  auto lying = gzipWrap(bomb, 0, 1000);
  EXPECT_EQ(flateErrorOf([&] { gzipDecompress(byteView(lying), 1 << 20); }),
            "the stream decompresses to more than 1048576 bytes, which is more than the caller allowed");
  EXPECT_EQ(flateErrorOf([&] { inflateRaw(byteView(bomb), 64, 1 << 20); }),
            "the stream decompresses to more than 1048576 bytes, which is more than the caller allowed");

  // Many honest members of 16 MiB each: the last member's size says nothing about the
  // whole, so the members after the first are counted before any room is made for them.
  const std::size_t memberMatches = (std::size_t{16} << 20) / 258;
  const Bytes zeros(1 + 258 * memberMatches, 0);
  auto member = gzipWrap(deflateBomb(memberMatches), crc32(byteView(zeros)), static_cast<std::uint32_t>(zeros.size()));
  Bytes members;
  for (int i = 0; i < 65; ++i) members.insert(members.end(), member.begin(), member.end());
  EXPECT_EQ(flateErrorOf([&] { gzipDecompress(byteView(members), GIB); }), overGib);
}

#if KOVRA_TEST_WITH_ZLIB

namespace {

Bytes zlibCompress(const Bytes& input, int level, int windowBits, int strategy = Z_DEFAULT_STRATEGY) {
  z_stream zs{};
  EXPECT_EQ(deflateInit2(&zs, level, Z_DEFLATED, windowBits, 8, strategy), Z_OK);
  Bytes out(deflateBound(&zs, input.size()) + 32);
  zs.next_in = const_cast<Bytef*>(input.data());
  zs.avail_in = static_cast<uInt>(input.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(::deflate(&zs, Z_FINISH), Z_STREAM_END);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

Bytes zlibDecompress(const Bytes& input, int windowBits, std::size_t expected) {
  z_stream zs{};
  EXPECT_EQ(inflateInit2(&zs, windowBits), Z_OK);
  Bytes out(expected + 1);
  zs.next_in = const_cast<Bytef*>(input.data());
  zs.avail_in = static_cast<uInt>(input.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  int rc = ::inflate(&zs, Z_FINISH);
  EXPECT_EQ(rc, Z_STREAM_END);
  out.resize(zs.total_out);
  inflateEnd(&zs);
  return out;
}

}  // namespace

TEST(FlateAgainstZlib, EachReadsTheOthersStreams) {
  for (const auto& [name, bytes] : inputs()) {
    SCOPED_TRACE(name);
    for (DeflateLevel level : {DeflateLevel::fast, DeflateLevel::compact}) {
      EXPECT_EQ(zlibDecompress(deflate(byteView(bytes), level), 15, bytes.size()), bytes);
      EXPECT_EQ(zlibDecompress(gzipCompress(byteView(bytes), level), 31, bytes.size()), bytes);
    }
    for (int zlevel = 0; zlevel <= 9; ++zlevel) {
      EXPECT_EQ(inflate(byteView(zlibCompress(bytes, zlevel, 15))), bytes) << "zlib level " << zlevel;
    }
    for (int strategy : {Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED}) {
      EXPECT_EQ(gzipDecompress(byteView(zlibCompress(bytes, 6, 31, strategy))), bytes) << "strategy " << strategy;
    }
    // Small windows change the distances zlib uses.
    EXPECT_EQ(inflateRaw(byteView(zlibCompress(bytes, 9, -9))), bytes);
  }
}

TEST(FlateAgainstZlib, CompactLevelStaysWithinTwoPercentOfZlibLevel6) {
  for (const auto& [name, bytes] : inputs()) {
    if (bytes.size() < 1000) continue;
    SCOPED_TRACE(name);
    std::size_t ours = deflateRaw(byteView(bytes), DeflateLevel::compact).size();
    std::size_t theirs = zlibCompress(bytes, 6, -15).size();
    EXPECT_LE(static_cast<double>(ours), static_cast<double>(theirs) * 1.02) << ours << " vs " << theirs;
  }
}

#else

TEST(FlateAgainstZlib, SkippedWithoutZlib) {
  GTEST_SKIP() << "zlib cross-checks run in the native build only";
}

#endif
