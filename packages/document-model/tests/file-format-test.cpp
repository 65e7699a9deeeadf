// Document files: writing, reading, envelope checks, repair and round trips.

#include <gtest/gtest.h>

#include <cmath>

#include "file-format-fixtures.hpp"
#include "generated-document.hpp"
#include "kovra/document-model/file-container.hpp"
#include "kovra/document-model/json.hpp"
#include "kovra/document-model/serialize.hpp"

using namespace kovra;
using kovra::testing::expectSameStore;
using kovra::testing::generatedDocument;

namespace {

// A file around the given nodes and page order.
std::string fileText(std::string_view nodes, std::string_view pageOrder = R"(["p"])", bool compact = true,
                     std::string_view version = "55") {
  // The version is spliced in as raw JSON, so a test can pass 1.5 or a quoted "55". The nodes
  // argument is the inside of the nodes object without its braces; the closing braces end nodes,
  // document and file in that order.
  return R"({"format":"kovra-document","version":)" + std::string(version) + R"(,"compact":)" +
         (compact ? "true" : "false") + R"(,"document":{"meta":{"id":"d","name":"Doc","createdAt":1,"updatedAt":2},"pageOrder":)" +
         std::string(pageOrder) + R"(,"nodes":{)" + std::string(nodes) + "}}}";
}

// Turns the outcome of a load into text that can be compared. A file that loads by mistake gives
// "(loaded)", which matches no expected message, and an exception of another type escapes and
// fails the test.
std::string loadError(const std::string& text) {
  try {
    deserialize(text);
  } catch (const KovraError& e) {
    return e.what();
  }
  return "(loaded)";
}

}  // namespace

TEST(FileFormat, WritesTheEnvelopeInOrderAndCompactNodes) {
  KovraDocument doc(Value(Record{{"id", "d"}, {"name", "Doc"}}));
  const Node& page = doc.createPage("Cover");
  // Opacity 1 is the default, so the compact record expected below leaves it out while width and
  // height stay.
  Node frame = createNode("f", NodeType::frame, Value(Record{{"width", 320}, {"height", 200}, {"opacity", 1}}));
  doc.apply({KovraDocument::insertOp(std::move(frame), page.id)});

  std::string text = toJSONString(doc);
  // Searching backwards from position 0 can match only at the very start, which makes this a
  // "starts with" check.
  EXPECT_EQ(text.rfind(R"({"format":"kovra-document","version":55,"compact":true,"document":)", 0), 0u);
  Value file = parseJson(text);
  EXPECT_EQ(toJson(file["document"]["nodes"]["f"]),
            R"({"id":"f","type":"frame","parent":")" + page.id + R"(","children":[],"width":320,"height":200})");
  // Comparing texts instead of values makes the order of the keys count as well.
  EXPECT_EQ(toJson(file), toJson(serialize(doc)));
  EXPECT_EQ(parseJson(toJSONString(doc, {.pretty = true})), file);
  EXPECT_EQ(toJSONString(doc, {.pretty = true}).substr(0, 30), "{\n  \"format\": \"kovra-document\"");
  EXPECT_EQ(serializeHeader(doc)["document"]["nodes"].size(), 0u);
}

TEST(FileFormat, CompactEqualityIsStrictAboutKeyOrder) {
  Node text = createNode("t", NodeType::text);
  Record reordered;
  const Record& style = text.get(Field::style).asRecord();
  // Walks the default style backwards and appends each entry, giving equal content in reverse key
  // order. The iterator is stepped down before it is read because end() refers to no entry.
  for (auto it = style.end(); it != style.begin();) {
    --it;
    reordered.append(it->name(), it->value);
  }
  text.set(Field::style, Value(reordered));
  text.set(Field::fills, List(text.get(Field::fills).asList()));  // an equal copy is dropped
  text.set("pluginThing", 3);
  Value compact = compactNode(text);
  // The reordered style counts as different from the default and is written out, whereas the equal
  // copy of fills is left out.
  EXPECT_TRUE(compact["style"].isRecord());
  EXPECT_TRUE(compact["fills"].isUndefined());
  EXPECT_EQ(compact["pluginThing"].asNumber(), 3);
  EXPECT_TRUE(nodesEqual(expandCompactNode("t", compact), text));
  // NaN differs from itself under strict equality, as it does in ordinary floating-point
  // comparison.
  EXPECT_FALSE(strictEqual(Value(std::nan("")), Value(std::nan(""))));
  EXPECT_EQ(toJson(compactInsertNode(text, std::string("x"))["children"]), "[]");
}

TEST(FileFormat, ExamplesAndALargeDocumentRoundTrip) {
  for (std::string_view name : {"sample.json", "showcase.kov"}) {
    SCOPED_TRACE(name);
    DeserializeResult first = deserialize(kovra::test::fixture(name));
    // The streamed message is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(first.warnings.empty()) << first.warnings.front();
    // Assets are kept beside the document in the load result, so they must be handed to the writer
    // explicitly.
    std::string written = toJSONString(first.document, {.assets = &first.assets});
    DeserializeResult second = deserialize(written);
    expectSameStore(first.document, second.document);
    EXPECT_EQ(second.assets.size(), first.assets.size());
    // The second text is compared with the first written one, not with the fixture, so a fixture
    // need not be laid out the way the writer does it.
    EXPECT_EQ(toJSONString(second.document, {.assets = &second.assets}), written);
  }
  // A full generated page holds 2,051 nodes: itself, 50 frames and 40 children in each frame.
  // 100,000 nodes therefore fill 48 pages and part of a 49th.
  KovraDocument large = generatedDocument(100000);
  DeserializeResult read = deserialize(toJSONString(large));
  EXPECT_TRUE(read.warnings.empty());
  expectSameStore(large, read.document);
}

TEST(FileFormat, RefusesWhatIsNotADocument) {
  const std::string page = R"("p":{"id":"p","type":"page","parent":null,"children":[]})";
  // The byte numbers in the messages are offsets from 0. The text {"format": is 10 bytes long, so
  // its unexpected end is at byte 10, and the bad byte in the last case follows 68 valid ones. A
  // version in quotes counts as missing, while the numbers 0 and 1.5 are present but invalid.
  struct Case {
    std::string text;
    std::string message;
  } cases[] = {
      {"{\"format\":", "Not a Kovra document: the stored text could not be read (Invalid JSON at byte 10: Unexpected end of text.)"},
      {"[1]", "Not a Kovra document: expected an object or the text of one"},
      {R"({"format":"other","version":55})", "Not a Kovra document: format was other"},
      {R"({"version":55})", "Not a Kovra document: format was undefined"},
      {R"({"format":"kovra-document"})", "Not a Kovra document: missing version"},
      {fileText(page, R"(["p"])", true, "\"55\""), "Not a Kovra document: missing version"},
      {fileText(page, R"(["p"])", true, "0"), "Not a Kovra document: invalid schema version (expected a positive safe integer)"},
      {fileText(page, R"(["p"])", true, "1.5"), "Not a Kovra document: invalid schema version (expected a positive safe integer)"},
      {"{\"format\":\"kovra-document\",\"version\":55,\"document\":{\"meta\":{\"name\":\"\xff\"}}}",
       "Not a Kovra document: the stored text could not be read (Invalid JSON at byte 68: Invalid UTF-8 in a string.)"},
  };
  for (const auto& c : cases) EXPECT_EQ(loadError(c.text), c.message) << c.text;

  // A version one above the supported one has its own exception type carrying both numbers. FAIL()
  // catches the case where nothing is thrown.
  try {
    deserialize(fileText(page, R"(["p"])", true, "56"));
    FAIL();
  } catch (const UnsupportedDocumentVersionError& e) {
    EXPECT_EQ(e.fileVersion, 56);
    EXPECT_EQ(e.supportedVersion, 55);
  }
  // A second format name is accepted too, and an empty meta object does not stop the load.
  EXPECT_EQ(deserialize(R"({"format":"pellum-document","version":55,"compact":true,"document":{"meta":{},"pageOrder":["p"],"nodes":{)" +
                        page + "}}}")
                .document.size(),
            1u);
}

TEST(FileFormat, RepairsDamageWithOneWarningEach) {
  // Damaged node sets with the warnings they must cause. In the first, b is listed by p, q and a;
  // the walk reaches it through a, so the other two claims each give a warning. In the second, c1
  // and c2 list each other but no page leads to them, so both are removed as orphans, as are
  // "lost" and its child.
  struct Case {
    std::string nodes;
    std::string pageOrder;
    bool compact;
    std::vector<std::string> warnings;
  } cases[] = {
      {R"("p":{"id":"p","type":"page","parent":null,"children":["a","b"]},
          "q":{"id":"q","type":"page","parent":null,"children":["b"]},
          "a":{"id":"a","type":"frame","parent":"p","children":["b"]},
          "b":{"id":"b","type":"rectangle","parent":"a","children":[]})",
       R"(["p","q"])", true, {"Node b was claimed by two parents; kept the first", "Node b was claimed by two parents; kept the first"}},
      {R"("p":{"id":"p","type":"page","parent":null,"children":["x","p","q","gone"]},
          "q":{"id":"q","type":"page","parent":null,"children":[]},
          "x":{"id":"x","type":"frame","parent":"p","children":["x"]},
          "bad":7, "odd":{"id":"odd","type":"hexagon"},
          "lost":{"id":"lost","type":"frame","name":"Lost","parent":"nowhere","children":["lostChild"]},
          "lostChild":{"id":"lostChild","type":"rectangle","parent":"lost","children":[]},
          "c1":{"id":"c1","type":"frame","parent":"c2","children":["c2"]},
          "c2":{"id":"c2","type":"frame","parent":"c1","children":["c1"]})",
       R"(["p","nope","x","p"])", true,
       {"Removed malformed node bad", "Node p listed itself as a child; removed the link", "Removed malformed node odd", "Node p: removed 1 dangling child link(s)",
        "Removed dangling page reference nope", "Removed dangling page reference x", "Removed repeated page reference p",
        "Page q was missing from page order; appended", "Page q was listed as a child of p; removed the link",
        "Node x listed itself as a child; removed the link",
        "Node lost (\"Lost\") was orphaned and has been removed",
        "Node lostChild (\"Rectangle\") was orphaned and has been removed",
        "Node c1 (\"Frame\") was orphaned and has been removed", "Node c2 (\"Frame\") was orphaned and has been removed"}},
      {R"("p":{"id":"p","type":"page","parent":null,"children":["t"]},
          "t":{"id":"t","type":"text","parent":"p","children":["p"]})",
       "[]", true, {"Page p was missing from page order; appended", "Node t (text) cannot hold children; removed 1 child link(s)"}},
      // Stored parents that disagree with the child lists are set from the lists without a
      // warning, a page's stored parent is cleared.
      {R"("p":{"id":"p","type":"page","parent":"a","children":["a"]},
          "a":{"id":"a","type":"frame","parent":"b","children":["b"]},
          "b":{"id":"b","type":"rectangle","children":[]})",
       R"(["p"])", true, {}},
      // A clean tree, then the same tree with one child listed twice under one parent.
      {R"("p":{"id":"p","type":"page","parent":null,"children":["a","c"]},
          "a":{"id":"a","type":"frame","parent":"p","children":["b"]},
          "b":{"id":"b","type":"rectangle","parent":"a","children":[]},
          "c":{"id":"c","type":"ellipse","parent":"p","children":[]})",
       R"(["p"])", true, {}},
      {R"("p":{"id":"p","type":"page","parent":null,"children":["a","c","a"]},
          "a":{"id":"a","type":"frame","parent":"p","children":["b"]},
          "b":{"id":"b","type":"rectangle","parent":"a","children":[]},
          "c":{"id":"c","type":"ellipse","parent":"p","children":[]})",
       R"(["p"])", true, {"Node a was claimed by two parents; kept the first"}},
      // Fields before the type, repeated fields and keys the model does not know, a field
      // at its default: the one-pass reader stores what the ordinary one does, in its order.
      {R"("p":{"name":"P","zeta":1,"id":"p","type":"page","alpha":[2],"zeta":3,"parent":null,"children":["r"]},
          "r":{"width":10,"opacity":1,"id":"r","type":"rectangle","width":12,"parent":"p","children":[],"x":1,"x":{"k":2}})",
       R"(["p"])", true, {}},
  };
  // Runs each case through three ways of loading, which must agree on the warnings, the store and,
  // for the first two, the written text.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nodes);
    std::string text = fileText(c.nodes, c.pageOrder, c.compact);
    DeserializeResult result = deserialize(text);
    // Text of a current compact file is read in one pass; a parsed value the ordinary way.
    DeserializeResult ordinary = deserialize(parseJson(text));
    // Compared unsorted, so both readers must also report the warnings in the same order.
    EXPECT_EQ(ordinary.warnings, result.warnings);
    expectSameStore(ordinary.document, result.document);
    // The written text also shows the order in which fields come out, which matters for the case
    // with repeated and unknown keys.
    EXPECT_EQ(toJSONString(ordinary.document), toJSONString(result.document));
    // The first two pacing callbacks do nothing and the third returns 0.0 each time, so they bring
    // no real waiting or clock into the test.
    DeserializeResult cooperative = deserializeAsync(text, {nullptr, true, LoadPacing{[] {}, [] {}, [] { return 0.0; }}});
    EXPECT_EQ(cooperative.warnings, result.warnings);
    expectSameStore(cooperative.document, result.document);
    // Sorting copies lets the table list its warnings in any order. Repeats still count: the two
    // equal messages about b must both be there.
    std::vector<std::string> sorted = result.warnings, expected = c.warnings;
    std::sort(sorted.begin(), sorted.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sorted, expected);
    // A repaired document must satisfy the store's own rules; an empty string means no violation
    // was found.
    EXPECT_EQ(result.document.checkInvariants(), "");
  }
  DeserializeResult twoParents = deserialize(fileText(cases[0].nodes, cases[0].pageOrder, true));
  EXPECT_EQ(*twoParents.document.expect("b").parent, "a");  // reached first, depth first
}

TEST(FileFormat, FieldsReadFromAFileAreEditedLikeAnyOthers) {
  // A read node's fields sit in one block of their exact size: edits grow, copy and
  // shrink it without touching copies of the node or of the file.
  std::string text = fileText(R"("p":{"id":"p","type":"page","parent":null,"children":["r"]},
      "r":{"id":"r","type":"rectangle","name":"R","parent":"p","children":[],"x":1,"width":10,"custom":true})");
  DeserializeResult result = deserialize(text);
  // Taken before the edits, as the text that the node must give again once they are undone.
  std::string written = toJson(compactNode(result.document.expect("r")));
  Node before = result.document.expect("r");  // shares the block
  // One batch covers the different kinds of edit: x is replaced, rotation and opacity are added,
  // width is removed by setting an undefined value, and an unknown key is added.
  result.document.apply({Operation::set("r", "x", 2), Operation::set("r", "rotation", 45),
                         Operation::set("r", "opacity", 0.5), Operation::set("r", "width", Value()),
                         Operation::set("r", "other", "o")});
  const Node& after = result.document.expect("r");
  EXPECT_EQ(after.number(Field::x), 2);
  EXPECT_EQ(after.number(Field::rotation), 45);
  EXPECT_EQ(after.number(Field::opacity), 0.5);
  EXPECT_TRUE(after.get(Field::width).isUndefined());
  EXPECT_EQ(after.get("custom"), Value(true));
  EXPECT_EQ(after.get("other"), Value("o"));
  // The copy taken before the edits keeps its old values although it shared its storage with the
  // edited node.
  EXPECT_EQ(before.number(Field::x), 1);
  EXPECT_EQ(before.number(Field::width), 10);
  EXPECT_TRUE(before.get("other").isUndefined());
  // Set back, the node writes as it was read.
  result.document.apply({Operation::set("r", "x", 1), Operation::set("r", "rotation", Value()),
                         Operation::set("r", "opacity", Value()), Operation::set("r", "width", 10),
                         Operation::set("r", "other", Value())});
  // Equal text also means equal key order: width was removed and added again, yet it must come out
  // in its old place before the custom key.
  EXPECT_EQ(toJson(compactNode(result.document.expect("r"))), written);
}

TEST(FileFormat, BackfillsMissingFieldsOfFullRecordsAndWarnsAboutMissingPictures) {
  // A full record spells out its default fields, which is what makes the missing opacity below
  // noticeable.
  Value full = nodeToRecord(createNode("r", NodeType::image, Value(Record{{"assetId", "sha-missing"}})));
  Record record = full.asRecord();
  record.set("parent", "p");
  record.remove("opacity");
  std::string nodes = R"("p":)" + toJson(nodeToRecord(createNode("p", NodeType::page, Value(Record{{"name", "P"}})))) +
                      R"(,"r":)" + toJson(Value(record));
  // The page comes first in the text, so the first empty child list found is the page's. The 13 is
  // the length of "children":[] with its quotes.
  nodes.replace(nodes.find("\"children\":[]"), 13, "\"children\":[\"r\"]");
  // Passing false for compact matters: in a compact file an absent field simply means its default
  // and gives no warning, while in a full one it is reported and filled in.
  DeserializeResult result = deserialize(fileText(nodes, R"(["p"])", false));
  // The second warning arises because the image names an asset that the file does not carry.
  EXPECT_EQ(result.warnings, (std::vector<std::string>{"Node r: backfilled missing field \"opacity\"",
                                                       "1 image(s) are missing their data and will show as placeholders."}));
  EXPECT_EQ(result.document.expect("r").number(Field::opacity), 1);
}

TEST(FileFormat, ARepeatedNodeIdKeepsItsFirstPlaceAndLastRecord) {
  // More than 16 entries and ids longer than 14 bytes: the reader's large-record path.
  std::string nodes = R"("p":{"id":"p","type":"page","parent":null,"children":[)";
  std::string records;
  for (int i = 0; i < 20; ++i) {
    std::string id = "a-rather-long-node-id-" + std::to_string(i);
    // Builds the page's child list and the node records side by side; the list is closed with ]}
    // only when the pieces are joined for loading.
    nodes += (i ? ",\"" : "\"") + id + "\"";
    records += ",\"" + id + R"(":{"id":")" + id + R"(","type":"rectangle","parent":"p","children":[]})";
  }
  // Repeats the id ending in 3 with another type, so the test can tell which record was kept.
  records += R"(,"a-rather-long-node-id-3":{"id":"a-rather-long-node-id-3","type":"ellipse","parent":"p","children":[]})";
  DeserializeResult result = deserialize(fileText(nodes + "]}" + records));
  EXPECT_TRUE(result.warnings.empty());
  // One page and 20 children; the repeated id adds no node.
  ASSERT_EQ(result.document.size(), 21u);
  EXPECT_EQ(result.document.expect("a-rather-long-node-id-3").type, NodeType::ellipse);
  // The page is at index 0 and ids 0 to 3 follow at 1 to 4, so the repeated id still has the place
  // of its first record.
  EXPECT_EQ(result.document.allNodes()[4]->id, "a-rather-long-node-id-3");
}

namespace {

// A stand-in codec: "compressing" keeps every other byte behind the gzip magic, so the
// container's choices can be checked without a real compressor.
class HalvingCodec final : public GzipCodec {
 public:
  // The result has 2 bytes plus half the input, rounded up, which is smaller than any input of
  // more than five bytes.
  std::string compress(std::string_view bytes) const override {
    std::string out = "\x1F\x8B";
    for (std::size_t i = 0; i < bytes.size(); i += 2) out.push_back(bytes[i]);
    return out;
  }
  // Only strips the two magic bytes and does not restore what compress dropped, so the two are not
  // inverses. Tests that read therefore write the expected text straight after the magic. Input
  // holding nothing but the magic counts as a stream that ended early.
  std::string decompress(std::string_view bytes, std::uint64_t limit) const override {
    if (bytes.size() > limit) throw ExpandedFileLimitError();
    if (bytes.size() < 3) throw KovraError("The stream ended early.");
    return std::string(bytes.substr(2));
  }
};

}  // namespace

TEST(FileFormat, TheContainerCompressesLargeTextsWhenThatIsSmaller) {
  HalvingCodec codec;
  // The threshold itself is included: a text of exactly that length is compressed, one byte less
  // stays plain.
  std::string large(COMPRESSION_THRESHOLD, 'a');
  std::string small(COMPRESSION_THRESHOLD - 1, 'a');
  EXPECT_TRUE(isGzipBytes(encodeNativeFile(large, &codec)));
  EXPECT_EQ(encodeNativeFile(small, &codec), small);
  // Without a codec even a large text is written plain.
  EXPECT_EQ(encodeNativeFile(large, nullptr), large);
  EXPECT_EQ(readNativeFile("{}", nullptr), "{}");

  // Returns the error text, or "(read)" if reading succeeds, so an unexpected success shows up as
  // a mismatch.
  auto readError = [&](const std::string& bytes, const GzipCodec* with) {
    try {
      readNativeFile(bytes, with);
    } catch (const KovraError& e) {
      return std::string(e.what());
    }
    return std::string("(read)");
  };
  EXPECT_EQ(readError("\x1F\x8B{}", nullptr), "This browser cannot open compressed Kovra files. Update your browser.");
  EXPECT_EQ(readError("\x1F\x8B", &codec), "Could not read the compressed Kovra file: The stream ended early.");
  // C3 opens a two-byte UTF-8 sequence, but 28 is a plain bracket and cannot continue it, so the
  // expanded text is refused. The next check uses the valid pair C3 A9.
  EXPECT_EQ(readError("\x1F\x8B\xC3\x28", &codec),
            "Could not read the compressed Kovra file: The expanded text is not valid UTF-8.");
  EXPECT_EQ(readNativeFile("\x1F\x8B{\"caf\xC3\xA9\":1}", &codec), "{\"caf\xC3\xA9\":1}");
}
