// The file container and the editor's file commands: when files are compressed, how
// reading fails, progress and cancellation, names, and saves that fail half way.

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <random>

#include "disk.hpp"
#include "kovra/document-model/json.hpp"
#include "kovra/document-model/serialize.hpp"
#include "kovra/export/flate.hpp"
#include "native-file-codec.hpp"
#include "persistence.hpp"

#ifdef KOVRA_TEST_WITH_ZLIB
#include <sys/resource.h>
#include <zlib.h>
#endif

using namespace kovra;
using namespace kovra::web;

namespace {

constexpr std::string_view COMPRESSED_PREFIX = "Could not read the compressed Kovra file: ";

// Text that compresses well but not to nothing: numbered JSON-like lines.
std::string compressibleText(std::size_t size) {
  std::string text;
  // An entry is about 23 characters. The product i * 7919 fits an int up to i = 271,181, which is
  // roughly 6 million characters of text.
  for (int i = 0; text.size() < size; ++i) text += "{\"id\":\"n" + std::to_string(i * 7919 % 100003) + "\",\"x\":12},";
  text.resize(size);
  return text;
}

// Bytes that gzip cannot make smaller.
std::string randomBytes(std::size_t size) {
  // A fixed seed gives the same bytes on each run, so the sizes and outcomes of the tests repeat.
  std::mt19937 random(7);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

std::string gzip(std::string_view text) {
  Bytes bytes = gzipCompress(byteView(text), DeflateLevel::fast);
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Returns the message of what the action throws. The fixed answer when nothing is thrown makes a
// missing exception fail as a plain text difference.
std::string messageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

// Progress reports as "stage loaded/total" lines; reporting `cancelAt` (a whole line or a
// stage) raises the signal, as a Cancel button pressed at that moment would.
struct ProgressLog {
  std::vector<std::string> lines;
  AbortSignal signal;
  std::string cancelAt;
  // The callback holds this log's address and the transfer points at its signal, so the log must
  // stay in place while the transfer is in use.
  FileTransfer transfer() {
    return FileTransfer{[this](const TransferProgress& p) {
                          lines.push_back(std::string(p.stage) + " " + std::to_string(p.loaded) + "/" +
                                          std::to_string(p.total));
                          // The line is logged before the signal goes up, so the report that
                          // cancels is itself in the log. An empty cancelAt never cancels.
                          if (!cancelAt.empty() && (lines.back() == cancelAt || p.stage == cancelAt)) {
                            signal.aborted = true;
                          }
                        },
                        &signal};
  }
};

// A file handle in memory: bytes become the file's content only on close.
class MemoryHandle : public disk::FileHandle {
 public:
  // failingWrite is the 0-based index of the write that throws. The default −1 equals no index, so
  // no write fails.
  explicit MemoryHandle(std::string name, int failingWrite = -1, bool failingClose = false)
      : name_(std::move(name)), failingWrite_(failingWrite), failingClose_(failingClose) {}

  std::string name() const override { return name_; }
  std::unique_ptr<disk::WritableFile> createWritable() override { return std::make_unique<Writable>(*this); }
  std::unique_ptr<FileSource> getFile() const override { return std::make_unique<MemoryFile>(name_, content); }

  std::string content = "previous contents";
  std::vector<std::size_t> writes;
  int closed = 0, aborted = 0;

 private:
  // Gathers the written bytes in pending and replaces the handle's content only in close(), so an
  // aborted save leaves the previous contents. It refers to the handle, which must outlive it.
  struct Writable : disk::WritableFile {
    explicit Writable(MemoryHandle& handle) : handle(handle) {}
    void write(std::string_view bytes) override {
      // The number of writes so far is the index of this one: with failingWrite 1 the first slice
      // is recorded, the second throws and is not.
      if (static_cast<int>(handle.writes.size()) == handle.failingWrite_) throw std::runtime_error("No space left on device");
      handle.writes.push_back(bytes.size());
      pending.append(bytes);
    }
    void close() override {
      if (handle.failingClose_) throw std::runtime_error("Input/output error");
      ++handle.closed;
      handle.content = pending;
    }
    void abort() noexcept override { ++handle.aborted; }
    MemoryHandle& handle;
    std::string pending;
  };
  std::string name_;
  int failingWrite_;
  bool failingClose_;
};

// A document with `shapes` rectangles whose file text is grown to exactly `length`
// characters through the document name (each ASCII letter of a name adds one).
KovraDocument documentOfLength(std::size_t length, int shapes = 100) {
  // The name starts empty so that the length measured below counts everything but the name.
  KovraDocument doc(Value(Record{{"id", "doc"}, {"name", ""}, {"createdAt", 1}, {"updatedAt", 2}}));
  std::string page = doc.createPage("Page 1").id;
  std::vector<Operation> ops;
  for (int i = 0; i < shapes; ++i) {
    ops.push_back(KovraDocument::insertOp(
        createNode("r" + std::to_string(i), NodeType::rectangle,
                   Value(Record{{"name", "Layer " + std::to_string(i * 7919 % 100003)}, {"x", i % 977}})),
        page));
  }
  doc.apply(std::move(ops));
  std::size_t base = toJSONString(doc).size();
  // The subtraction below is unsigned, so the shapes must fit within the length; that is why a
  // caller asking for 2000 characters passes 3 shapes.
  EXPECT_LE(base, length);
  // A text of, say, 20,000 characters before naming needs a name of 242,143 letters to reach
  // 262,143.
  doc.meta.name = std::string(length - base, 'a');
  EXPECT_EQ(toJSONString(doc).size(), length);
  return doc;
}

// ---- encodeNativeFile ----

TEST(NativeFileCodec, CompressesFrom256KiBAndOnlyWhenSmaller) {
  // The limit is 256 · 1024 = 262,144, and that size itself is compressed. Above it the text still
  // stays plain when gzip does not make it smaller or when there is no codec.
  struct Case {
    const char* name;
    std::string text;
    const GzipCodec* codec;
    std::string_view mimeType;
  } cases[] = {
      {"one byte short", compressibleText(262143), &platformGzipCodec(), JSON_MIME_TYPE},
      {"at the threshold", compressibleText(262144), &platformGzipCodec(), GZIP_MIME_TYPE},
      {"several chunks", compressibleText(3 * FILE_CHUNK_BYTES + 5), &platformGzipCodec(), GZIP_MIME_TYPE},
      {"incompressible", randomBytes(262144 * 2), &platformGzipCodec(), JSON_MIME_TYPE},
      {"no compressor", compressibleText(262144), nullptr, JSON_MIME_TYPE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FileBlob blob = encodeNativeFile(c.text, {}, c.codec);
    EXPECT_EQ(blob.mimeType, c.mimeType);
    if (c.mimeType == JSON_MIME_TYPE) {
      // Compared inside EXPECT_TRUE so that a mismatch does not print hundreds of kilobytes.
      EXPECT_TRUE(blob.bytes == c.text);
      continue;
    }
    EXPECT_TRUE(isGzipBytes(blob.bytes));
    EXPECT_LT(blob.bytes.size(), c.text.size());
    EXPECT_TRUE(readNativeFile(MemoryFile("a.kov", blob.bytes)) == c.text);
  }
}

#ifdef KOVRA_TEST_WITH_ZLIB
// Every member of a gzip stream through zlib, 64 KiB at a time; the expanded bytes go to sink.
bool zlibGunzip(std::string_view bytes, const std::function<void(std::string_view)>& sink) {
  z_stream stream{};
  // 16 added to the window bits makes zlib expect a gzip header and trailer.
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return false;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  std::string buffer(1 << 16, '\0');
  int status = Z_OK;
  while (status != Z_STREAM_END || stream.avail_in > 0) {
    // A member has ended with input left over, so the next one begins. inflateReset clears the
    // decoding state but keeps the input position.
    if (status == Z_STREAM_END && inflateReset(&stream) != Z_OK) break;
    stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
    stream.avail_out = static_cast<uInt>(buffer.size());
    status = inflate(&stream, Z_NO_FLUSH);
    // Truncated input ends here too: inflate then makes no progress and returns Z_BUF_ERROR, which
    // leaves the loop.
    if (status != Z_OK && status != Z_STREAM_END) break;
    sink(std::string_view(buffer.data(), buffer.size() - stream.avail_out));
  }
  inflateEnd(&stream);
  // Succeeds only when the last member is complete and no bytes follow it.
  return status == Z_STREAM_END && stream.avail_in == 0;
}

TEST(NativeFileCodec, ZlibReadsEveryChunkOfACompressedFile) {
  std::string text = compressibleText(2 * FILE_CHUNK_BYTES + 1234);
  FileBlob blob = encodeNativeFile(text);
  ASSERT_EQ(blob.mimeType, GZIP_MIME_TYPE);
  std::string expanded;
  EXPECT_TRUE(zlibGunzip(blob.bytes, [&](std::string_view part) { expanded += part; }));
  EXPECT_TRUE(expanded == text);
}
#endif

TEST(NativeFileCodec, ReportsCompressionPerChunk) {
  // Two chunks of 1,048,576 bytes and one of 100, so three reports, which count bytes of text out
  // of 2,097,252.
  const std::size_t size = 2 * FILE_CHUNK_BYTES + 100;
  ProgressLog log;
  encodeNativeFile(compressibleText(size), log.transfer());
  EXPECT_EQ(log.lines, (std::vector<std::string>{"compressing 1048576/2097252", "compressing 2097152/2097252",
                                                 "compressing 2097252/2097252"}));
}

TEST(NativeFileCodec, CancellingStopsBetweenChunks) {
  ProgressLog log;
  log.cancelAt = "compressing";
  // EXPECT_THROW checks the type, and the catch inside checks the sentence before passing the
  // exception on.
  EXPECT_THROW(
      {
        try {
          encodeNativeFile(compressibleText(3 * FILE_CHUNK_BYTES), log.transfer());
        } catch (const AbortError& e) {
          EXPECT_STREQ(e.what(), "File save cancelled");
          throw;
        }
      },
      AbortError);
  EXPECT_EQ(log.lines.size(), 1u);

  // A signal raised before the save stops even a small one.
  EXPECT_EQ(messageOf([&] { encodeNativeFile("{}", FileTransfer{{}, &log.signal}); }), "File save cancelled");
}

// ---- readNativeFile ----

// CRC-32 of `count` zero bytes without touching them: the update for one zero byte is
// linear over GF(2), so it is raised to the count-th power by squaring.
std::uint32_t crc32OfZeros(std::uint64_t count) {
  using Matrix = std::array<std::uint32_t, 32>;
  // Applies a matrix to a register: XORs the columns picked by the set bits of v, so v = 5 gives
  // m[0] ^ m[2].
  auto times = [](const Matrix& m, std::uint32_t v) {
    std::uint32_t out = 0;
    for (int i = 0; v; ++i, v >>= 1) {
      if (v & 1) out ^= m[i];
    }
    return out;
  };
  auto square = [&](const Matrix& m) {
    Matrix out{};
    // Column i of m · m is m applied to its own column i.
    for (int i = 0; i < 32; ++i) out[i] = times(m, m[i]);
    return out;
  };
  Matrix zeroByte{};  // column i: the register after one zero byte from register 1 << i
  for (int i = 0; i < 32; ++i) {
    std::uint32_t crc = 1u << i;
    // Eight single-bit steps of the reflected CRC-32 amount to one zero byte.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1) ? 0xEDB88320u : 0);
    zeroByte[i] = crc;
  }
  std::uint32_t crc = 0xFFFFFFFFu;
  // The matrix stands for 1, 2, 4 and so on zero bytes in turn, and the set bits of count pick
  // which to apply: 5 zero bytes are one step of 1 and one of 4. So 31 rounds cover just over a
  // gibibyte.
  for (Matrix power = zeroByte; count; count >>= 1, power = square(power)) {
    if (count & 1) crc = times(power, crc);
  }
  return ~crc;
}

// A gzip member of about 1 MB that expands to `1 + 258 · matches` zero bytes: one
// dynamic-Huffman block where a 258-byte match at distance 1 costs two bits.
std::string zeroBomb(std::uint64_t matches) {
  // The ten-byte gzip header. Its flag byte is 0, so the deflate data follows at once.
  std::string out = {'\x1F', '\x8B', 8, 0, 0, 0, 0, 0, 0, '\xFF'};
  std::uint32_t pending = 0;
  int count = 0;
  auto bits = [&](std::uint32_t value, int n) {  // fields, least significant bit first
    for (int i = 0; i < n; ++i) {
      // The byte fills from its lowest bit and is written out when it holds 8.
      pending |= ((value >> i) & 1) << count;
      if (++count == 8) {
        out += static_cast<char>(pending);
        pending = 0;
        count = 0;
      }
    }
  };
  auto code = [&](std::uint32_t value, int n) {  // Huffman codes, most significant bit first
    // Sends one bit at a time from the top, which turns the order of bits() around.
    for (int i = n - 1; i >= 0; --i) bits((value >> i) & 1, 1);
  };
  bits(1, 1);   // final block
  bits(2, 2);   // dynamic Huffman codes
  bits(29, 5);  // 286 literal/length codes
  bits(1, 5);   // 2 distance codes
  bits(14, 4);  // 18 code length codes
  // Code length code lengths in their stored order: 18 → 1 bit, 1 and 2 → 2 bits.
  for (int symbol : {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1}) {
    // Lengths 1, 2 and 2 use up the code space exactly (1/2 + 1/4 + 1/4), as a complete code must.
    bits(symbol == 18 ? 1 : symbol == 1 || symbol == 2 ? 2 : 0, 3);
  }
  // Canonical codes: 18 = 0, 1 = 10, 2 = 11. Literal 0 and end of block take 2 bits,
  // length 258 (symbol 285) 1 bit; distance codes 0 and 1 take 1 bit each.
  // Then the code lengths, with "18" (a run of 11 to 138 zeros) for the unused symbols.
  auto zeros = [&](int run) {
    code(0, 1);
    // The 7 extra bits hold the run less 11, so 138 is sent as 127, the largest value they can
    // carry.
    bits(run - 11, 7);
  };
  code(3, 2);  // literal 0: 2 bits
  // 138 + 117 = 255 zeros, which takes two runs because one reaches only 138.
  zeros(138);  // literals 1 to 255
  zeros(117);
  code(3, 2);  // end of block: 2 bits
  zeros(28);   // lengths 257 to 284
  // Completes the 286 + 2 = 288 lengths: 1 + 255 + 1 + 28 + 1 literal/length codes and 2 distance
  // codes.
  for (int i = 0; i < 3; ++i) code(2, 2);  // length 258 (symbol 285) and both distances: 1 bit
  // The data: literal 0 is code 10, end of block 11, symbol 285 and distance 0 each code 0.
  code(2, 2);
  // Each match is code 0 (length 258) then distance code 0: two zero bits.
  std::uint64_t zeroBits = 2 * matches;
  while (count != 0 && zeroBits > 0) bits(0, 1), --zeroBits;
  // The writer is at a byte boundary if any bits remain here, so they can go in as whole zero
  // bytes, four matches in each, instead of bit by bit through millions of calls.
  out.append(static_cast<std::size_t>(zeroBits / 8), '\0');
  bits(0, static_cast<int>(zeroBits % 8));
  code(3, 2);  // end of block
  if (count) out += static_cast<char>(pending);
  const std::uint64_t size = 1 + 258 * matches;
  // The gzip trailer: the checksum, then the expanded size modulo 2^32, both with the lowest byte
  // first.
  for (std::uint32_t value : {crc32OfZeros(size), static_cast<std::uint32_t>(size)}) {
    for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>(value >> shift);
  }
  return out;
}

TEST(NativeFileCodec, ABombPastOneGibibyteIsRefusedWithoutExpandingIt) {
  // For a limit of 1,073,741,824 bytes this is 4,161,791 matches, which expand to 1,073,742,079
  // bytes, 255 over the limit, from about 1,040,000 bytes of input.
  const std::uint64_t matches = EXPANDED_FILE_LIMIT / 258 + 1;
  std::string bomb = zeroBomb(matches);
  EXPECT_LT(bomb.size(), 1100000u);
#ifdef KOVRA_TEST_WITH_ZLIB
  // zlib agrees the fixture is a valid file of just over 1 GiB (streaming, 64 KiB at a time).
  std::uint64_t expanded = 0;
  EXPECT_TRUE(zlibGunzip(bomb, [&](std::string_view part) { expanded += part.size(); }));
  EXPECT_EQ(expanded, 1 + 258 * matches);
  EXPECT_GT(expanded, EXPANDED_FILE_LIMIT);
#endif
  EXPECT_EQ(messageOf([&] { readNativeFile(MemoryFile("bomb.kov", bomb)); }),
            std::string(COMPRESSED_PREFIX) + "The expanded Kovra file exceeds the 1 GiB limit.");
#ifdef KOVRA_TEST_WITH_ZLIB
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // Linux counts ru_maxrss in kilobytes, so the bound is 512 MiB, half of what the bomb expands
  // to. It is the peak of the whole process, earlier tests included.
  EXPECT_LT(usage.ru_maxrss, 512 * 1024) << "peak resident kilobytes";
#endif

  // Just under the limit a small bomb of the same build reads.
  EXPECT_TRUE(readNativeFile(MemoryFile("small.kov", zeroBomb(1000))) == std::string(1 + 258 * 1000, '\0'));
}

TEST(NativeFileCodec, DamagedCompressedFilesFailWithOneSentence) {
  std::string good = gzip("{\"format\":\"kovra-document\"}");
  // The bad checksum case overwrites the fifth byte from the end, the last of the four checksum
  // bytes, and keeps the four size bytes after it. The surrogate case has the form of a three-byte
  // UTF-8 sequence but encodes a surrogate, which UTF-8 does not allow.
  struct Case {
    const char* name;
    std::string bytes;
    std::string message;  // a prefix for the truncated case
  } cases[] = {
      {"truncated", good.substr(0, good.size() / 2), std::string(COMPRESSED_PREFIX)},
      {"latin-1", gzip("{\"name\":\"caf\xe9\"}"),
       std::string(COMPRESSED_PREFIX) + "The expanded text is not valid UTF-8."},
      {"surrogate", gzip("\"\xED\xA0\x80\""), std::string(COMPRESSED_PREFIX) + "The expanded text is not valid UTF-8."},
      {"bad checksum", good.substr(0, good.size() - 5) + std::string("\x01") + good.substr(good.size() - 4),
       std::string(COMPRESSED_PREFIX)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string message = messageOf([&] { readNativeFile(MemoryFile("f.kov", c.bytes)); });
    EXPECT_EQ(message.substr(0, c.message.size()), c.message);
    // The prefix alone is not enough: a cause has to follow it.
    EXPECT_GT(message.size(), COMPRESSED_PREFIX.size());
    EXPECT_EQ(message.back(), '.');
  }
  EXPECT_EQ(messageOf([&] { readNativeFile(MemoryFile("f.kov", good), nullptr, nullptr); }),
            "This browser cannot open compressed Kovra files. Update your browser.");
  // Without a compressor a plain file still reads.
  EXPECT_EQ(readNativeFile(MemoryFile("f.json", "{}"), nullptr, nullptr), "{}");
}

TEST(NativeFileCodec, DecidesByContentAndDropsAByteOrderMark) {
  std::string text = "{\"name\":\"caf\xC3\xA9\"}";
  EXPECT_EQ(readNativeFile(MemoryFile("a.json", text)), text);
  EXPECT_EQ(readNativeFile(MemoryFile("a.json", gzip(text))), text);  // a compressed ".json" still reads
  // The mark is dropped whether it is found in the plain bytes or only after expanding.
  EXPECT_EQ(readNativeFile(MemoryFile("a.kov", "\xEF\xBB\xBF" + text)), text);
  EXPECT_EQ(readNativeFile(MemoryFile("a.kov", gzip("\xEF\xBB\xBF" + text))), text);
  // Half of the two-byte gzip signature is not enough, so this one byte is read as text.
  EXPECT_EQ(readNativeFile(MemoryFile("a.kov", "\x1F")), "\x1F");
  EXPECT_EQ(readNativeFile(MemoryFile("empty.kov", "")), "");
}

// A file that raises the signal once a slice past the first has been read.
class CancellingFile : public MemoryFile {
 public:
  CancellingFile(std::string bytes, AbortSignal& signal) : MemoryFile("big.kov", std::move(bytes)), signal_(signal) {}
  std::string read(std::uint64_t offset, std::size_t length) const override {
    // The first slice passes untouched, so the read is under way when the signal goes up.
    if (offset > 0) signal_.aborted = true;
    return MemoryFile::read(offset, length);
  }

 private:
  AbortSignal& signal_;
};

TEST(NativeFileCodec, CancellingAReadRethrowsTheSignalsReason) {
  AbortSignal signal{false, "A newer file is being opened."};
  // The random chunk does not shrink, so the compressed file is longer than one chunk and is read
  // past offset 0.
  std::string compressed = encodeNativeFile(randomBytes(FILE_CHUNK_BYTES) + compressibleText(4 * FILE_CHUNK_BYTES)).bytes;
  ASSERT_TRUE(isGzipBytes(compressed));
  CancellingFile file(compressed, signal);
  EXPECT_THROW(
      {
        try {
          readNativeFile(file, &signal);
        } catch (const AbortError& e) {
          EXPECT_STREQ(e.what(), "A newer file is being opened.");
          throw;
        }
      },
      AbortError);
}

// ---- names ----

TEST(FileNames, DownloadAndSaveDialogNames) {
  // In a download name each run of characters other than ASCII letters, digits, "_" and "-"
  // becomes one "-", so "Q3/Q4: plan?" gives "Q3-Q4-plan-". The dialog name keeps spaces and
  // non-ASCII letters, replaces runs such as "<>|" and is trimmed, so a blank name falls back to
  // "untitled". The literal before "Doc" is split because the "D" would otherwise extend the hex
  // escape.
  struct Case {
    std::string document;
    std::string download;
    std::string dialog;
  } cases[] = {
      {"Landing page", "Landing-page.kov", "Landing page.kov"},
      {"", "untitled.kov", "untitled.kov"},
      {"a  b", "a-b.kov", "a  b.kov"},
      {"Q3/Q4: plan?", "Q3-Q4-plan-.kov", "Q3-Q4- plan-.kov"},
      {"a<>|b", "a-b.kov", "a-b.kov"},
      {"snake_case-name", "snake_case-name.kov", "snake_case-name.kov"},
      {"Caf\xC3\xA9 \xE2\x80\x94 menu", "Caf-menu.kov", "Caf\xC3\xA9 \xE2\x80\x94 menu.kov"},
      {"   ", "-.kov", "untitled.kov"},
      {" \t\xC2\xA0" "Doc\xE3\x80\x80\n", "-Doc-.kov", "Doc.kov"},
      {"\xEF\xBB\xBF\xE2\x80\x8A x \xE2\x80\x8B", "-x-.kov", "x \xE2\x80\x8B.kov"},  // U+200B is not white space
      {"***", "-.kov", "-.kov"},
      {"old.kov", "old-kov.kov", "old.kov.kov"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.document);
    EXPECT_EQ(kovraFileName(c.document), c.download);
    EXPECT_EQ(disk::suggestedName(c.document), c.dialog);
  }
}

// ---- persistence ----

const Value DESIGN_SYSTEM = Value(Record{{"tokens", Record{{"color.brand", "#0055FF"}}},
                                         {"tokenSets", List{Value(Record{{"id", "light"}})}}});

TEST(Persistence, AFileCarriesTheDocumentItsTokensAndItsName) {
  KovraDocument doc = documentOfLength(2000, 3);
  doc.meta.name = "Brand kit";
  KovraFile file = toKovraFile(doc, nullptr, DESIGN_SYSTEM);
  EXPECT_EQ(file.name, "Brand-kit.kov");
  // A match at position 0 pins the start of the text, version and key order included.
  EXPECT_EQ(file.text.rfind(R"({"format":"kovra-document","version":55,"compact":true,"document":)", 0), 0u);
  EXPECT_EQ(file.text, toJSONString(doc, {.designSystem = DESIGN_SYSTEM}));

  ImportedFile imported = importFromFile(MemoryFile(file.name, file.text));
  EXPECT_EQ(toJSONString(imported.document), toJSONString(doc));
  EXPECT_EQ(imported.tokens, DESIGN_SYSTEM["tokens"]);
  EXPECT_EQ(imported.tokenSets, DESIGN_SYSTEM["tokenSets"]);
  EXPECT_TRUE(imported.warnings.empty());

  ImportedFile plain = importFromFile(MemoryFile("a.kov", toKovraFile(doc, nullptr, Value()).text));
  EXPECT_TRUE(plain.tokens.isUndefined());
  EXPECT_TRUE(plain.tokenSets.isUndefined());
}

TEST(Persistence, ReadsTokensOfTheWorkspaceService) {
  // The service nests its tokens one level deeper, under tokens.tokens, than the editor's own
  // extension does.
  Value file = parseJson(R"({"extensions":{"workspaceNative":{"tokens":{"tokens":{"a":1},"tokenSets":[]}}}})");
  NativeDesignSystem found = nativeDesignSystem(file);
  EXPECT_EQ(found.tokens, parseJson(R"({"a":1})"));
  EXPECT_EQ(found.tokenSets, Value(List{}));
  // The editor's own extension wins.
  Value both = parseJson(R"({"extensions":{"designSystem":{"tokens":{"b":2}},"workspaceNative":{"tokens":{"tokens":{}}}}})");
  EXPECT_EQ(nativeDesignSystem(both).tokens, parseJson(R"({"b":2})"));
  EXPECT_TRUE(nativeDesignSystem(both).tokenSets.isUndefined());
  EXPECT_TRUE(nativeDesignSystem(parseJson("{}")).tokens.isUndefined());
}

TEST(Persistence, ImportRefusesWhatIsNotADocument) {
  // A file that expands well but holds broken JSON gets the JSON sentence, not the compression
  // one. In the fragment and list cases the JSON is sound and the document reader refuses it.
  struct Case {
    const char* name;
    std::string bytes;
    std::string message;
  } cases[] = {
      {"notes.kov", "{oops", "\"notes.kov\" is not valid JSON, so it is not a Kovra document."},
      {"caf\xC3\xA9.json", "{\"format\":\"kovra-document\",\"name\":\"caf\xe9\"}",
       "\"caf\xC3\xA9.json\" is not valid JSON, so it is not a Kovra document."},
      {"empty.pel", "", "\"empty.pel\" is not valid JSON, so it is not a Kovra document."},
      {"zipped.kov", gzip("[1,"), "\"zipped.kov\" is not valid JSON, so it is not a Kovra document."},
      {"clip.json", R"({"format":"kovra-fragment","version":55})", "Not a Kovra document: format was kovra-fragment"},
      {"list.json", "[1]", "Not a Kovra document: expected an object or the text of one"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(messageOf([&] { importFromFile(MemoryFile(c.name, c.bytes)); }), c.message) << c.name;
  }
}

TEST(Persistence, ImportStopsWhenSuperseded) {
  KovraDocument doc = documentOfLength(2000, 3);
  std::string text = toKovraFile(doc, nullptr, Value()).text;
  int calls = 0;
  // Counts how often the check runs on a full import; the loop then repeats the import and throws
  // at each of those calls in turn.
  importFromFile(MemoryFile("a.kov", text), ImportOptions{nullptr, [&] { ++calls; }, [] {}});
  EXPECT_GT(calls, 3);  // before and after reading, and at every phase of the document reader
  for (int failAt = 1; failAt <= calls; ++failAt) {
    int seen = 0;
    ImportOptions options{nullptr, [&] {
                            if (++seen == failAt) throw KovraError("superseded");
                          }, {}};
    EXPECT_EQ(messageOf([&] { importFromFile(MemoryFile("a.kov", text), options); }), "superseded") << failAt;
  }
}

// A download; "yield" and "download" go into `events` beside the progress lines.
struct Download {
  std::vector<std::string>* events = nullptr;
  std::string name;
  FileBlob blob;
  DownloadHooks hooks() {
    // The hooks hold this object's address, so the download must outlive the export. A null events
    // pointer turns logging off.
    return DownloadHooks{[this] { log("yield"); },
                         [this](const FileBlob& b, const std::string& n) {
                           log("download");
                           blob = b;
                           name = n;
                         }};
  }
  void log(const char* event) {
    if (events) events->push_back(event);
  }
};

TEST(Persistence, ExportDownloadsPlainJsonBelow256KiCharacters) {
  struct Case {
    std::size_t length;
    std::string_view mimeType;
  } cases[] = {{262143, JSON_MIME_TYPE}, {262144, GZIP_MIME_TYPE}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    KovraDocument doc = documentOfLength(c.length);
    ProgressLog log;
    Download download;
    download.events = &log.lines;
    exportToFile(doc, nullptr, Value(), log.transfer(), download.hooks());
    EXPECT_EQ(download.blob.mimeType, c.mimeType);
    EXPECT_EQ(download.name, kovraFileName(doc.meta.name));
    EXPECT_TRUE(readNativeFile(MemoryFile(download.name, download.blob.bytes)) == toJSONString(doc));
    std::vector<std::string> expected = {"preparing 0/0", "yield"};
    if (c.mimeType == GZIP_MIME_TYPE) expected.push_back("compressing 262144/262144");
    expected.insert(expected.end(), {"finishing 0/0", "download"});
    EXPECT_EQ(log.lines, expected);
  }

  // Characters, not bytes: 262,143 characters of which many take two bytes stay plain.
  KovraDocument doc = documentOfLength(262143);
  std::string wide;
  // Each letter becomes "é", one character in two bytes, so the count stays at 262,143 while the
  // bytes pass the limit.
  for (std::size_t i = 0; i < doc.meta.name.size(); ++i) wide += "\xC3\xA9";
  doc.meta.name = wide;
  Download download;
  exportToFile(doc, nullptr, Value(), {}, download.hooks());
  EXPECT_GE(download.blob.bytes.size(), 262144u);
  EXPECT_EQ(download.blob.mimeType, JSON_MIME_TYPE);
}

TEST(Persistence, ExportCancelledDownloadsNothing) {
  // Long enough to be compressed, so that the compressing stage occurs and can cancel.
  KovraDocument doc = documentOfLength(300000);
  for (const char* stage : {"preparing", "compressing", "finishing"}) {
    SCOPED_TRACE(stage);
    ProgressLog log;
    log.cancelAt = stage;
    Download download;
    EXPECT_EQ(messageOf([&] { exportToFile(doc, nullptr, Value(), log.transfer(), download.hooks()); }),
              "File save cancelled");
    // The name is set only by the download hook, so an empty one shows that it did not run.
    EXPECT_TRUE(download.name.empty());
  }
}

// ---- disk ----

TEST(Disk, CompressesOnlyLargeKovFiles) {
  // Both conditions have to hold: a name ending in ".kov", in either case, and at least 262,144
  // characters. "kov" without a dot has no such extension.
  struct Case {
    std::string name;
    std::size_t length;
    bool compressed;
  } cases[] = {
      {"a.kov", 300000, true},   {"a.KoV", 300000, true},  {"a.pel", 300000, false}, {"a.json", 300000, false},
      {"a.kov", 262143, false},  {"a.kov", 262144, true},  {"kov", 300000, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " " + std::to_string(c.length));
    KovraDocument doc = documentOfLength(c.length);
    std::string text = toKovraFile(doc, nullptr, Value()).text;
    MemoryHandle handle(c.name);
    disk::write(handle, text);
    EXPECT_EQ(isGzipBytes(handle.content), c.compressed);
    if (c.compressed) EXPECT_LT(handle.content.size(), text.size());
    else EXPECT_TRUE(handle.content == text);
    EXPECT_EQ(handle.writes.size(), 1u);  // no progress wanted: one write
    EXPECT_TRUE(disk::read(handle) == text);
    EXPECT_TRUE(toJSONString(importFromFile(*handle.getFile()).document) == text);
  }
}

TEST(Disk, WritesInSlicesWhenProgressIsWanted) {
  std::string text = randomBytes(2 * FILE_CHUNK_BYTES + 17);
  // A ".pel" file is not compressed, so the slices are those of the text: 1,048,576 twice and 17,
  // together 2,097,169.
  MemoryHandle handle("big.pel");
  ProgressLog log;
  disk::write(handle, text, log.transfer());
  EXPECT_TRUE(handle.content == text);
  EXPECT_EQ(handle.writes, (std::vector<std::size_t>{FILE_CHUNK_BYTES, FILE_CHUNK_BYTES, 17}));
  EXPECT_EQ(log.lines, (std::vector<std::string>{"writing 0/2097169", "writing 1048576/2097169",
                                                 "writing 2097152/2097169", "writing 2097169/2097169",
                                                 "finishing 0/0"}));
  EXPECT_EQ(handle.closed, 1);
  EXPECT_EQ(handle.aborted, 0);
}

TEST(Disk, AFailedOrCancelledWriteIsAbortedAndTheFileKept) {
  // Three slices, so a failure at index 1 or a signal after 1,048,576 bytes falls in the middle,
  // and 3,145,728 is the moment between the last write and the close.
  const std::string text = randomBytes(3 * FILE_CHUNK_BYTES);
  struct Case {
    const char* name;
    int failingWrite;
    bool failingClose;
    const char* cancelAt;  // a progress line that raises the signal, or null
    std::string message;
  } cases[] = {
      {"second slice fails", 1, false, nullptr, "No space left on device"},
      {"close fails", -1, true, nullptr, "Input/output error"},
      {"cancelled while writing", -1, false, "writing 1048576/3145728", "File save cancelled"},
      {"cancelled before closing", -1, false, "writing 3145728/3145728", "File save cancelled"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryHandle handle("a.pel", c.failingWrite, c.failingClose);
    ProgressLog log;
    if (c.cancelAt) log.cancelAt = c.cancelAt;
    EXPECT_EQ(messageOf([&] { disk::write(handle, text, log.transfer()); }), c.message);
    // One abort and no close in each case, which is what keeps the previous contents.
    EXPECT_EQ(handle.aborted, 1);
    EXPECT_EQ(handle.closed, 0);
    EXPECT_EQ(handle.content, "previous contents");
  }
  // Cancelled before anything was written: no write is even started.
  MemoryHandle handle("a.pel");
  AbortSignal raised{true};
  EXPECT_EQ(messageOf([&] { disk::write(handle, "{}", FileTransfer{{}, &raised}); }), "File save cancelled");
  // The sum is zero only if no write, no abort and no close took place.
  EXPECT_EQ(handle.writes.size() + handle.aborted + handle.closed, 0u);
}

}  // namespace
