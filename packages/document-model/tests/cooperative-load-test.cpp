// Cooperative reading: pauses, supersession, and results equal to reading at once.

#include <gtest/gtest.h>

#include <stdexcept>

#include "file-format-fixtures.hpp"
#include "generated-document.hpp"
#include "kovra/document-model/assets.hpp"
#include "kovra/document-model/json.hpp"
#include "kovra/document-model/serialize.hpp"

using namespace kovra;
using kovra::testing::expectSameStore;
using kovra::testing::generatedDocument;

namespace {

struct Superseded : std::runtime_error {
  Superseded() : std::runtime_error("superseded") {}
};

// A clock that moves on `step` milliseconds each time it is read, and a record of the
// pauses and checks it saw.
struct FakeLoop {
  double step = 1;
  double time = 0;
  int pauses = 0;
  int checks = 0;
  int supersedeAfterPauses = -1;  // assertCurrent throws once this many pauses have passed

  LoadPacing pacing() {
    return LoadPacing{[this] { ++pauses; },
                      [this] {
                        ++checks;
                        if (supersedeAfterPauses >= 0 && pauses >= supersedeAfterPauses) throw Superseded();
                      },
                      [this] { return time += step; }};
  }
};

std::string largeDocumentText() {
  static const std::string text = toJSONString(generatedDocument(20000));
  return text;
}

}  // namespace

TEST(CooperativeLoad, ReadsLikeTheOneStepReaderWhilePausing) {
  // Text of a current compact file (read in one pass) and an older file read the ordinary way.
  std::string current = largeDocumentText();
  Value older = withMember(parseJson(current), "version", 54);
  for (const Value& input : {Value(current), older}) {
    FakeLoop loop;
    DeserializeResult atOnce = input.isString() ? deserialize(input.asString()) : deserialize(input);
    DeserializeResult paced = input.isString() ? deserializeAsync(input.asString(), {nullptr, false, loop.pacing()})
                                               : deserializeAsync(input, {nullptr, false, loop.pacing()});
    expectSameStore(atOnce.document, paced.document);
    EXPECT_EQ(atOnce.warnings, paced.warnings);
    EXPECT_EQ(atOnce.migrationsApplied, paced.migrationsApplied);
    // The clock moves 1 ms per look and is looked at every 200 nodes of work, so 20,000
    // nodes through repair and the store pause many times, and every pause is checked.
    EXPECT_GT(loop.pauses, 20);
    EXPECT_GT(loop.checks, loop.pauses);
  }
}

TEST(CooperativeLoad, ASupersededLoadStopsInEveryPhase) {
  std::string current = largeDocumentText();
  FakeLoop counting;
  deserializeAsync(current, {nullptr, false, counting.pacing()});
  // Stop before the first pause, in the middle, and at the very last check.
  for (int after : {0, counting.pauses / 2, counting.pauses}) {
    SCOPED_TRACE(after);
    FakeLoop loop;
    loop.supersedeAfterPauses = after;
    EXPECT_THROW(deserializeAsync(current, {nullptr, false, loop.pacing()}), Superseded);
  }
  // A slow clock never pauses; only phase boundaries are checked.
  FakeLoop slow;
  slow.step = 0;
  deserializeAsync(current, {nullptr, false, slow.pacing()});
  EXPECT_EQ(slow.pauses, 0);
  EXPECT_GE(slow.checks, 5);
}

TEST(CooperativeLoad, PreparedIndexesMatchTheOnesBuiltOnFirstUse) {
  KovraDocument doc = generatedDocument(300);
  std::vector<Operation> ops;
  for (const Node* node : doc.allNodes()) {
    if (node->type == NodeType::frame && node->id.back() % 3 == 0) {
      ops.push_back(Operation::set(node->id, "scroll", "vertical"));
      ops.push_back(Operation::set(node->id, "layoutGrids", parseJson(R"([{"pattern":"columns","count":4}])")));
    }
  }
  doc.apply(std::move(ops), "Grids");
  std::string text = toJSONString(doc);
  FakeLoop loop;
  DeserializeResult prepared = deserializeAsync(text, {nullptr, true, loop.pacing()});
  DeserializeResult lazy = deserialize(text);
  for (const char* index : {"bindings", "library", "motion", "task", "decisions", "votes", "scroll", "layoutGrids",
                            "sliceNodes", "connector"}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(prepared.document.nodesWith(index), lazy.document.nodesWith(index));
  }
  EXPECT_FALSE(prepared.document.nodesWith("scroll").empty());
  // Prepared indexes follow later edits like lazily built ones.
  std::string frame = *prepared.document.nodesWith("scroll").begin();
  prepared.document.apply({Operation::set(frame, "scroll", "none")}, "No scroll");
  EXPECT_EQ(prepared.document.nodesWith("scroll").count(frame), 0u);
}

TEST(CooperativeLoad, AssetsAndStoresFromRecordsPauseAndMatch) {
  List list;
  for (const char* name : {"a.png", "b.jpg", "c.gif"}) {
    list.push_back(Record{{"data", toBase64(kovra::test::fixture(name))}, {"name", name}});
  }
  list.push_back(Record{{"data", "not base64 at all"}});
  Value entries(std::move(list));
  FakeLoop loop;
  loop.step = 7;  // every look finds the slice used up
  AssetStore paced = AssetStore::fromJSONAsync(entries, loop.pacing());
  AssetStore atOnce = AssetStore::fromJSON(entries);
  ASSERT_EQ(paced.size(), atOnce.size());
  for (std::size_t i = 0; i < paced.size(); ++i) EXPECT_EQ(paced.all()[i].id, atOnce.all()[i].id);
  EXPECT_EQ(loop.pauses, 4);  // after every entry, the unreadable one too

  FakeLoop superseded;
  superseded.step = 7;
  superseded.supersedeAfterPauses = 2;
  EXPECT_THROW(AssetStore::fromJSONAsync(entries, superseded.pacing()), Superseded);

  Value data = generatedDocument(1000).toJSON();
  FakeLoop storeLoop;
  storeLoop.step = 7;
  expectSameStore(KovraDocument::fromJSON(data), KovraDocument::fromJSONAsync(data, storeLoop.pacing()));
  EXPECT_GT(storeLoop.pauses, 0);
}
