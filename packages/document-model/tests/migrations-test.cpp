// Schema migrations: each step on its own hand-written older file, and the chain.

#include <gtest/gtest.h>

#include "file-format-fixtures.hpp"
#include "kovra/document-model/json.hpp"
#include "kovra/document-model/migrations.hpp"
#include "kovra/document-model/serialize.hpp"

using namespace kovra;

TEST(Migrations, EachStepBringsItsFixtureToTheExpectedRecords) {
  // migrations.json: one case per step that changes data: nodes at version `from` and the
  // nodes that step alone must produce.
  Value cases = parseJson(kovra::test::fixture("migrations.json"));
  // With an empty fixture the loop would run no case and the test would pass without checking
  // anything.
  ASSERT_GT(cases.size(), 0u);
  for (const Value& c : cases.asList()) {
    int from = static_cast<int>(c["from"].asNumber());
    SCOPED_TRACE(std::to_string(from) + ": " + std::string(c["note"].asString()));
    // A step takes a whole file record, not bare nodes, and edits it in place, so the case's nodes
    // are wrapped in a minimal file first.
    Record file{{"format", "kovra-document"},
                {"version", from},
                {"document", Record{{"meta", Record()}, {"pageOrder", List()}, {"nodes", c["nodes"]}}}};
    // Steps are looked up by the version they start from. The null check must stop the test,
    // because the pointer is called right after it.
    const Migration* step = MigrationRegistry::builtin().find(from);
    ASSERT_NE(step, nullptr);
    (*step)(file);
    EXPECT_EQ(toJson(file.get("document")["nodes"]), toJson(c["expected"]));
  }
}

TEST(Migrations, AFileAtVersion53RunsTheLastTwoSteps) {
  std::string text = R"({"format":"kovra-document","version":53,"compact":true,"document":{
    "meta":{"id":"d","name":"Old","schemaVersion":53},"pageOrder":["p"],
    "nodes":{"p":{"id":"p","type":"page","parent":null,"children":["r"]},
             "r":{"id":"r","type":"rectangle","parent":"p","children":[]}}}})";
  DeserializeResult result = deserialize(text);
  // The list holds the version each step started from, so 53 and 54 mean that the file ended at
  // 55.
  EXPECT_EQ(result.migrationsApplied, (std::vector<int>{53, 54}));
  EXPECT_TRUE(result.warnings.empty());
  EXPECT_TRUE(result.document.expect("r").get(Field::semantic).isNull());
  EXPECT_EQ(result.document.meta.schemaVersion, SCHEMA_VERSION);

  std::string current = text;
  // Only the first "53" changes, and that is the top-level version; `meta.schemaVersion` still
  // says 53. The empty list therefore shows that the top-level number decides which steps run.
  current.replace(current.find("53"), 2, "55");
  EXPECT_TRUE(deserialize(current).migrationsApplied.empty());
}

TEST(Migrations, AnOldFileMigratesThroughEveryStep) {
  // At version 1 the file carries a different format name, which the loader must still accept. The
  // stroke has nothing but a cap and the task has no number, so the values checked below come from
  // loading.
  std::string text = R"({"format":"tarvik-document","version":1,"compact":true,"document":{
    "meta":{"id":"d"},"pageOrder":["p"],
    "nodes":{"p":{"id":"p","type":"page","parent":null,"children":["t"]},
             "t":{"id":"t","type":"text","parent":"p","children":[],"characters":"Hi",
                  "strokes":[{"cap":"arrow"}],"task":{"title":"x"}}}}})";
  DeserializeResult result = deserialize(text);
  // Starting at version 1, one step runs per version up to the current one. With the current
  // version at 55 that makes 54 steps.
  ASSERT_EQ(result.migrationsApplied.size(), std::size_t(SCHEMA_VERSION - 1));
  const Node& node = result.document.expect("t");
  EXPECT_EQ(toJson(node.get(Field::strokes)),
            R"([{"cap":"line-arrow","dashCap":"none","miterAngle":28.96,"sides":null,"style":"solid","capStart":"none"}])");
  // The task came with a title only; loading gives it the number 1.
  EXPECT_EQ(node.get(Field::task)["number"].asNumber(), 1);
  EXPECT_EQ(node.text(Field::characters), "Hi");
}

TEST(Migrations, AMissingStepWarnsAndLoadsAsIs) {
  MigrationRegistry partial;
  // The single registered step changes nothing. It takes the file from 53 to 54, where the
  // registry has no further step, so loading must go on with a warning instead of failing.
  partial.registerMigration(53, [](Record&) {});
  std::string text = R"({"format":"kovra-document","version":53,"compact":true,"document":{
    "meta":{},"pageOrder":["p"],"nodes":{"p":{"id":"p","type":"page","parent":null,"children":[]}}}})";
  DeserializeResult result = deserialize(text, {.migrations = &partial});
  EXPECT_EQ(result.migrationsApplied, std::vector<int>{53});
  EXPECT_EQ(result.warnings, std::vector<std::string>{"No migration from v54; loading as-is."});
}
