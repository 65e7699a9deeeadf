/*
 * Checks the packed form of operation lists, documents and fragments, down to the hash and gzip
 * code underneath. Operations are written as one JSON line each, compressed, and described by a
 * header with counts, sizes and a digest; reading back checks the header as well as the lines. The
 * tests go both ways: good data must come back as the same operations, and data with one thing
 * wrong must be refused with one common message. Version 2 streams also carry a dictionary, so
 * that a long value used several times is written once.
 */
#include <gtest/gtest.h>

#include "kovra/document-model/id.hpp"
#include "kovra/document-model/json.hpp"
#include "kovra/document-model/packed-ops.hpp"
#include "kovra/document-model/serialize.hpp"
#include "kovra/document-model/sha256.hpp"

using namespace kovra;

namespace {

std::string repeated(char c, std::size_t n) { return std::string(n, c); }

// Two pages; the first holds a frame with children that share one long description.
KovraDocument twoPageDocument() {
  KovraDocument doc;
  doc.setIdFactory(createDeterministicIdFactory("p"));
  // A fixed clock and a deterministic id factory make the document the same on every run.
  doc.setClock([] { return 5000.0; });
  std::string first = doc.createPage("One").id;
  doc.createPage("Two");
  Node frame = doc.make(NodeType::frame, Record{{"name", "Card"}});
  // The id is copied before the node is moved into the operation, since the moved-from node can no
  // longer be relied on for it and the children need it as their parent.
  std::string frameId = frame.id;
  std::vector<Operation> ops{KovraDocument::insertOp(std::move(frame), first)};
  for (int i = 0; i < 3; ++i)
    ops.push_back(KovraDocument::insertOp(
        doc.make(NodeType::rectangle, Record{{"x", i}, {"description", Value(repeated('d', 80))}}), frameId));
  doc.apply(std::move(ops));
  return doc;
}

// Operations are compared through their JSON text, which covers all three kinds of difference at
// once: kind, target and value.
std::vector<std::string> opTexts(const std::vector<Operation>& ops) {
  std::vector<std::string> texts;
  for (const auto& op : ops) texts.push_back(toJson(operationToValue(op)));
  return texts;
}

// An empty result means that nothing was thrown. Only `KovraError` is caught, so an exception of
// another type escapes and fails the test instead of passing for a refusal.
std::string failureOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const KovraError& error) {
    return error.what();
  }
  return "";
}

// A stream built from hand-written lines, with a correct header for them.
PackedOps streamOf(const std::string& text, int version, std::uint64_t count, std::uint64_t expanded) {
  PackedOps packed;
  packed.version = version;
  packed.count = count;
  packed.expandedBytes = expanded;
  // Only version 2 has a separate encoded size, because there the written text differs from the
  // logical size; version 1 leaves it at 0.
  packed.encodedBytes = version == 2 ? text.size() : 0;
  packed.data = storedGzipCodec().compress(text);
  packed.compressedBytes = packed.data.size();
  // The digest covers the compressed bytes, not the text. Size and digest are taken from the
  // finished data, so a refusal of this stream comes from its lines or from the counts passed in.
  packed.sha256 = sha256Hex(packed.data);
  return packed;
}

}  // namespace

TEST(Sha256, Fips180TestVectors) {
  struct Case {
    std::string input;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {repeated('a', 1000000), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) EXPECT_EQ(sha256Hex(c.input), c.digest) << c.input.size();
  // Fed in uneven pieces, the digest is the same.
  Sha256 pieces;
  // This input has 56 bytes. With the padding byte and the 8-byte length it needs 65, one more
  // than a 64-byte block, so finishing has to spill into a second block.
  std::string input = cases[2].input;
  for (std::size_t at = 0; at < input.size(); at += 7) pieces.update(std::string_view(input).substr(at, 7));
  auto digest = pieces.finish();
  // Only the first and last bytes are compared, 24 and c1 in the digest listed above.
  EXPECT_EQ(digest[0], 0x24);
  EXPECT_EQ(digest[31], 0xc1);
}

TEST(StoredGzipCodec, StoredMembersRoundTripAndCheckTheirCrc) {
  const GzipCodec& gzip = storedGzipCodec();
  // This is the standard check value for CRC-32.
  EXPECT_EQ(crc32("123456789"), 0xCBF43926u);
  // A stored block holds at most 65535 bytes because its length field has 16 bits. The sizes cover
  // nothing, a short block, one exactly full block, and 200000 bytes, which need four blocks:
  // three full ones make 196605 and leave 3395.
  for (std::size_t size : {std::size_t(0), std::size_t(5), std::size_t(65535), std::size_t(200000)}) {
    std::string bytes(size, 'x');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 31);
    std::string packed = gzip.compress(bytes);
    EXPECT_EQ(gzip.decompress(packed, size), bytes);
    // The limit one below the real size must be enforced. Size 0 is left out because `size - 1`
    // would wrap to the largest value and be no limit.
    if (size > 0) {
      EXPECT_ANY_THROW(gzip.decompress(packed, size - 1));
    }
    std::string damaged = packed;
    // A gzip member ends with four bytes of CRC and four bytes of length. Counting six from the
    // end therefore hits the third CRC byte and leaves the length intact.
    damaged[damaged.size() - 6] ^= 1;  // the CRC
    EXPECT_ANY_THROW(gzip.decompress(damaged, size));
  }
}

TEST(PackedOps, EmptyListPacksToCountZero) {
  PackedOps packed = packOps({});
  EXPECT_EQ(packed.count, 0u);
  EXPECT_EQ(packed.expandedBytes, 0u);
  EXPECT_TRUE(unpackOps(packed).empty());
  // The stored form must also accept the empty list, so a count of zero is not taken for a missing
  // stream.
  EXPECT_TRUE(readStoredOps(storedPackedOps(packed)).empty());
}

TEST(PackedOps, EveryKindRoundTripsThroughStoredText) {
  KovraDocument doc = twoPageDocument();
  std::string pageId = doc.pageOrder()[0];
  std::string frameId = doc.expect(pageId).children[0];
  // The operations are only packed and read back, not applied, so the document serves just to
  // supply real ids. The text holds characters of two and four UTF-8 bytes, which would show any
  // mix-up between bytes and characters.
  std::vector<Operation> ops{
      KovraDocument::insertOp(doc.make(NodeType::text, Record{{"characters", "héllo 👋"}}), frameId, 1),
      Operation::set(frameId, "opacity", 0.5),
      Operation::set(frameId, "fills", List{Record{{"type", "solid"}}}),
      Operation::move(frameId, pageId, 0),
      Operation::remove(doc.expect(frameId).children[0]),
  };
  std::string text = toJson(storedPackedOps(packOps(ops)));
  // `rfind` with position 0 tests for a prefix. This fixes the order of the header keys, not just
  // their values.
  EXPECT_EQ(text.rfind("{\"format\":\"kovra-packed-ops\",\"version\":1,\"count\":5,", 0), 0u);
  // The stored form is given as JSON text here, while other tests pass the record itself; both
  // must be readable.
  EXPECT_EQ(opTexts(readStoredOps(Value(text))), opTexts(ops));
}

TEST(PackedOps, DocumentStreamsWithAndWithoutDictionaryGiveTheSameOps) {
  KovraDocument doc = twoPageDocument();
  PackedOps plain = packDocumentOps(doc);
  PackOptions values;
  values.values = true;
  PackedOps shared = packDocumentOps(doc, values);
  EXPECT_EQ(plain.version, 1);
  EXPECT_EQ(shared.version, 2);
  EXPECT_EQ(shared.count, plain.count);
  EXPECT_EQ(shared.expandedBytes, plain.expandedBytes);  // logical size as if written in place
  // The 80-character description occurs on three rectangles. The dictionary writes it once, so the
  // encoded text is shorter than the logical size, which still counts it three times.
  EXPECT_LT(shared.encodedBytes, plain.expandedBytes);
  EXPECT_EQ(opTexts(unpackOps(shared)), opTexts(unpackOps(plain)));
  UnpackOptions sharing;
  // With this option on, the operations must read exactly as without it.
  sharing.shareValues = true;
  EXPECT_EQ(opTexts(unpackOps(shared, sharing)), opTexts(unpackOps(plain)));
  // Replaying the stream in an empty store rebuilds the document.
  KovraDocument copy;
  // Applying the stream to an empty store works only because parents come before their children in
  // it.
  copy.apply(unpackOps(plain));
  EXPECT_TRUE(deepEqual(copy.toJSON()["nodes"], doc.toJSON()["nodes"]));  // pre-order, not insertion order
}

TEST(PackedOps, TamperedOrMalformedStoredFormsAreRefused) {
  KovraDocument doc = twoPageDocument();
  Value stored = storedPackedOps(packDocumentOps(doc));
  std::string data(stored["data"].asString());
  auto withData = [&](std::string changed) { return withMember(stored, "data", Value(changed)); };
  std::string flipped = data;
  // The character is swapped for another one from the base64 alphabet, so the text still decodes
  // and the damage has to be found in the bytes.
  flipped[40] = flipped[40] == 'A' ? 'B' : 'A';
  std::string midPadding = data;
  // Padding may stand only at the end of base64 text.
  midPadding[8] = '=';
  std::vector<std::pair<const char*, Value>> cases{
      {"one byte of data changed", withData(flipped)},
      {"padding in the middle", withData(midPadding)},
      {"data one character short", withData(data.substr(1))},
      {"a character outside the alphabet", withData("*" + data.substr(1))},
      {"digest not lower-case hex", withMember(stored, "sha256", Value(repeated('A', 64)))},
      {"extra header key", withMember(stored, "note", Value("x"))},
      {"version 2 without encodedBytes", withMember(stored, "version", Value(2))},
      {"unknown version", withMember(stored, "version", Value(3))},
      {"count one more", withMember(stored, "count", Value(stored["count"].asNumber() + 1))},
      {"count too large", withMember(stored, "count", Value(3e6))},
      {"expanded size off by one", withMember(stored, "expandedBytes", Value(stored["expandedBytes"].asNumber() + 1))},
      {"negative size", withMember(stored, "compressedBytes", Value(-1))},
      {"not a stream", Value(Record{{"format", "kovra-packed-ops"}})},
  };
  // A plain loop variable: clang 14 (the wasm compiler) cannot capture structured bindings.
  for (const auto& entry : cases) {
    const Value& value = entry.second;
    // Whatever is wrong, the caller sees one message, so the case name is added to tell which
    // entry failed.
    EXPECT_EQ(failureOf([&] { readStoredOps(value); }), PACKED_OPS_INVALID) << entry.first;
  }
  // Text that is not JSON must end in the same refusal, not in the parser's own error.
  EXPECT_EQ(failureOf([&] { readStoredOps(Value("{not json")); }), PACKED_OPS_INVALID);
}

TEST(PackedOps, StreamContentRules) {
  std::string insertLine =
      R"({"t":"insert","node":{"id":"a","type":"rectangle","parent":null,"children":[]},"parent":null,"index":0})";
  // The value is 72 characters long with its quotes, which enters the size worked out below.
  std::string longValue = "\"" + repeated('v', 70) + "\"";
  std::string valueLine = R"({"t":"value","id":0,"value":)" + longValue + "}";
  // The size below takes off 27 characters: 10 for `,"shared":` and 17 for `{"description":0}`. It
  // then adds 88 for the field in place: 11 for the name, 4 for the comma, quotes and colon, 72
  // for the value and 1 for the newline. The dictionary line itself does not count.
  std::string sharedInsert =
      R"({"t":"insert","node":{"id":"a","type":"rectangle","parent":null,"children":[]},"parent":null,"index":0,"shared":{"description":0}})";
  // Logical size of the shared insert: the line without its shared member, plus the field in place.
  std::uint64_t sharedLogical = sharedInsert.size() - 10 - std::string(R"({"description":0})").size() +
                                std::string("description").size() + 4 + longValue.size() + 1;
  // `expanded` is the logical size that the header claims. For a version 2 stream it can differ
  // from the length of the text, which is why each case states it instead of having it measured.
  struct Case {
    const char* what;
    std::string text;
    int version;
    std::uint64_t count;
    std::uint64_t expanded;
    bool ok;
  } cases[] = {
      {"one insert", insertLine + "\n", 1, 1, insertLine.size() + 1, true},
      {"trailing partial line", insertLine, 1, 1, insertLine.size(), false},
      {"empty line", "\n" + insertLine + "\n", 1, 1, insertLine.size() + 2, false},
      {"fewer records than counted", insertLine + "\n", 1, 2, insertLine.size() + 1, false},
      {"unknown kind", R"({"t":"copy","id":"a"})" "\n", 1, 1, 22, false},
      {"not JSON", "{oops}\n", 1, 1, 7, false},
      {"insert without type", R"({"t":"insert","node":{"id":"a"},"parent":null,"index":0})" "\n", 1, 1, 57, false},
      {"bad UTF-8", "{\"t\":\"remove\",\"id\":\"\xC0\xAF\"}\n", 1, 1, 25, false},
      {"shared value used", valueLine + "\n" + sharedInsert + "\n", 2, 1, sharedLogical, true},
      {"dictionary entry never used", valueLine + "\n" + insertLine + "\n", 2, 1, insertLine.size() + 1, false},
      {"shared id not defined", sharedInsert + "\n", 2, 1, sharedLogical, false},
      {"dictionary line in version 1", valueLine + "\n" + sharedInsert + "\n", 1, 1, sharedLogical, false},
      {"dictionary ids out of order", R"({"t":"value","id":1,"value":)" + longValue + "}\n" + sharedInsert + "\n", 2, 1,
       sharedLogical, false},
      {"logical size off", valueLine + "\n" + sharedInsert + "\n", 2, 1, sharedLogical - 1, false},
  };
  for (const auto& c : cases) {
    std::uint64_t expanded = c.version == 1 ? c.text.size() : c.expanded;
    if (c.version == 1 && c.expanded != c.text.size()) expanded = c.expanded;
    PackedOps packed = streamOf(c.text, c.version, c.count, expanded);
    std::string error = failureOf([&] { unpackOps(packed); });
    // For a good stream the expected error is the empty string that `failureOf` gives when nothing
    // is thrown.
    EXPECT_EQ(error, c.ok ? "" : std::string(PACKED_OPS_INVALID)) << c.what;
  }
}

TEST(PackedOps, DictionaryIsPreferredOnlyForLargeDocumentsWithRepeatedValues) {
  KovraDocument doc;
  doc.setIdFactory(createDeterministicIdFactory("v"));
  std::string page = doc.createPage().id;
  // A document with a single page gains nothing from a dictionary.
  EXPECT_FALSE(preferPackedValues(doc));
  std::vector<Operation> inserts;
  // The rectangles repeat one 200-character description 100000 times, 20 million characters in
  // all, so the document is both large and repetitive.
  for (int i = 0; i < 100000; ++i)
    inserts.push_back(KovraDocument::insertOp(doc.make(NodeType::rectangle, Record{{"description", Value(repeated('r', 200))}}), page));
  doc.apply(std::move(inserts));
  EXPECT_TRUE(preferPackedValues(doc));
}

TEST(PackedOps, PackingIsCancelledByTheCallersYield) {
  PackOptions options;
  options.yieldTo = [] { throw std::runtime_error("cancelled"); };
  // The yield runs only once 6 ms have passed; a list this long takes far longer.
  std::vector<Operation> ops(200000, Operation::set("a", "name", Value(repeated('n', 40))));
  // The exception thrown in the callback must come out of `packOps` with its own type, not turned
  // into a packing error, so that a caller can recognise its cancellation.
  EXPECT_THROW(packOps(ops, options), std::runtime_error);
}

TEST(PackedSnapshot, TwoPageSnapshotReadsBackAsTheSerializedFile) {
  KovraDocument doc = twoPageDocument();
  for (bool values : {false, true}) {
    PackOptions options;
    options.values = values;
    Value snapshot = packDocumentSnapshot(doc, options);
    std::string text = toJson(snapshot);
    EXPECT_EQ(text.rfind("{\"format\":\"kovra-packed-document\",", 0), 0u);
    // The snapshot is read from its text, so the round trip covers the JSON form as well. Both
    // ways of packing must lead to the same file.
    Value file = readDocumentSnapshot(Value(text));
    EXPECT_TRUE(deepEqual(file, serialize(doc))) << values;  // deep equality ignores key order
    KovraDocument reread = deserialize(file).document;
    EXPECT_TRUE(deepEqual(reread.toJSON(), doc.toJSON()));
  }
  Value plain("{\"format\":\"kovra-document\"}");
  // A file that is not a packed snapshot is handed back as the very same value, neither parsed nor
  // copied; comparing storage rather than content proves it.
  EXPECT_TRUE(readDocumentSnapshot(plain).sharesStorageWith(plain));
}

TEST(PackedSnapshot, TreeRulesAreChecked) {
  KovraDocument doc = twoPageDocument();
  Value snapshot = packDocumentSnapshot(doc);
  Value header = snapshot["header"];
  Value document = header["document"];
  // `withMember` gives back a changed value, so a new page order has to be put in from the inside
  // out: first the document, then the header, then the snapshot.
  auto withPages = [&](List pages) {
    return withMember(snapshot, "header", withMember(header, "document", withMember(document, "pageOrder", Value(pages))));
  };
  const auto& pages = doc.pageOrder();
  // A stream whose child comes before its parent.
  std::vector<Operation> reordered = unpackOps(packDocumentOps(doc));
  // In pre-order the first three operations insert page One, its frame and the frame's first
  // rectangle. Swapping the last two puts the rectangle before the frame that holds it.
  std::swap(reordered[1], reordered[2]);
  // Packing the swapped list again gives it a correct digest, count and sizes, so only the tree
  // check can refuse it.
  Value badOrder = withMember(snapshot, "operations", storedPackedOps(packOps(reordered)));
  std::vector<std::pair<const char*, Value>> cases{
      {"pages swapped", withPages(List{Value(pages[1]), Value(pages[0])})},
      {"a page missing from the order", withPages(List{Value(pages[0])})},
      {"a page repeated", withPages(List{Value(pages[0]), Value(pages[0])})},
      {"a page that never comes", withPages(List{Value(pages[0]), Value(pages[1]), Value("extra")})},
      {"wrong snapshot version", withMember(snapshot, "version", Value(2))},
      {"nodes not empty", withMember(snapshot, "header",
                                     withMember(header, "document",
                                                withMember(document, "nodes", Value(Record{{"x", Record{}}}))))},
      {"child before its parent", badOrder},
  };
  for (const auto& entry : cases) {
    const Value& value = entry.second;
    // Errors in the tree use the same message as errors in the stream.
    EXPECT_EQ(failureOf([&] { readDocumentSnapshot(value); }), PACKED_OPS_INVALID) << entry.first;
  }
}

TEST(PackedFragment, RootsRoundTripAsACompactFragment) {
  KovraDocument doc = twoPageDocument();
  std::string frameId = doc.expect(doc.pageOrder()[0]).children[0];
  const auto& children = doc.expect(frameId).children;
  Value whole = unpackFragment(packFragment(doc, {frameId}));
  EXPECT_EQ(whole["format"].asString(), "kovra-fragment");
  EXPECT_TRUE(whole["compact"].asBool());
  // The frame brings its three rectangles along, which makes four nodes.
  EXPECT_EQ(whole["nodes"].size(), 4u);
  // In the document the frame lies on a page, but the page is not part of the fragment, so the
  // root's parent is cleared.
  EXPECT_TRUE(whole["nodes"][frameId]["parent"].isNull());
  EXPECT_EQ(toJson(whole["nodes"][frameId]["children"]), toJson(doc.expect(frameId).field("children")));
  // The roots are asked for as third, then first, and must come back in that order, not in
  // document order.
  Value two = unpackFragment(packFragment(doc, {children[2], children[0]}));
  EXPECT_EQ(toJson(two["roots"]), toJson(List{Value(children[2]), Value(children[0])}));
  EXPECT_EQ(two["nodes"].size(), 2u);
  // An empty list and a repeated id are refused with the same message.
  EXPECT_EQ(failureOf([&] { packFragment(doc, {}); }), "A packed fragment needs 1 to 64 distinct existing layers.");
  EXPECT_EQ(failureOf([&] { packFragment(doc, {frameId, frameId}); }),
            "A packed fragment needs 1 to 64 distinct existing layers.");
}
