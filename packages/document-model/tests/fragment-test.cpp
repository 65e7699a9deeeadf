// Clipboard fragments: export, origin and import with new ids.

#include <gtest/gtest.h>

#include "kovra/document-model/fragment.hpp"
#include "kovra/document-model/json.hpp"

using namespace kovra;

// The source holds a component c with a child r, and an instance i of c whose content has the id
// i~r and carries a task. Pasting into the same document forces new ids throughout.
TEST(Fragment, CopiesSubtreesAndPastesThemWithNewIds) {
  KovraDocument doc(Value(Record{{"id", "source"}}));
  const Node& page = doc.createPage();
  std::string pageId = page.id;
  doc.apply({KovraDocument::insertOp(createNode("c", NodeType::component, Value(Record{{"x", 50}, {"y", 70}})), pageId),
             KovraDocument::insertOp(createNode("r", NodeType::rectangle), "c"),
             KovraDocument::insertOp(createNode("i", NodeType::instance, Value(Record{{"x", 10}, {"y", 90}, {"componentId", "c"}})), pageId),
             KovraDocument::insertOp(createNode("i~r", NodeType::rectangle,
                                                Value(Record{{"task", Record{{"id", "task1"}, {"title", "Check"}, {"number", 1}}}})),
                                     "i")});

  // The unknown id ghost stays in the list of roots at export; the import passes over it and
  // returns two root ids.
  Value fragment = exportFragment(doc, {"r", "c", "i", "ghost"});
  EXPECT_EQ(toJson(fragment["roots"]), R"(["c","i","ghost"])");  // r lies inside c
  EXPECT_TRUE(fragment["nodes"]["c"]["parent"].isNull());
  EXPECT_EQ(fragment["nodes"]["r"]["parent"].asString(), "c");
  EXPECT_EQ(fragment["sourceDocumentId"].asString(), "source");
  // The smallest x and the smallest y are taken separately: 10 comes from the instance and 70 from
  // the component, so no node sits at that point.
  Point origin = fragmentOrigin(fragment);
  EXPECT_EQ(origin.x, 10);
  EXPECT_EQ(origin.y, 70);

  FragmentImport pasted = importFragment(doc, fragment, pageId, {5, 5});
  ASSERT_EQ(pasted.rootIds.size(), 2u);
  doc.apply(pasted.ops);
  const Node& component = doc.expect(pasted.rootIds[0]);
  // The old x of 50 plus the offset of 5.
  EXPECT_EQ(component.number(Field::x), 55);
  EXPECT_EQ(component.children, std::vector<std::string>{std::string(pasted.idMap.get("r").asString())});
  // The component was pasted too, so the new instance points to the new component and not to c.
  EXPECT_EQ(doc.expect(pasted.rootIds[1]).text(Field::componentId), component.id);
  // Two original children and two pasted ones.
  EXPECT_EQ(doc.children(pageId).size(), 4u);
  // Content of the copied instance keeps its derived shape; its task is a new one.
  const Node& derived = doc.expect(pasted.rootIds[1] + "~r");
  EXPECT_EQ(pasted.idMap.get("i~r").asString(), derived.id);
  EXPECT_NE(derived.get(Field::task)["id"].asString(), "task1");
  // The document already has task number 1, so the copied task takes the next number.
  EXPECT_EQ(derived.get(Field::task)["number"].asNumber(), 2);
  EXPECT_EQ(doc.checkInvariants(), "");
}

TEST(Fragment, RefusesOtherFormatsAndRepeatedNodes) {
  KovraDocument doc;
  std::string pageId = doc.createPage().id;
  auto errorOf = [&](const std::string& text) {
    try {
      importFragment(doc, parseJson(text), pageId);
    } catch (const KovraError& e) {
      return std::string(e.what());
    }
    return std::string("(imported)");
  };
  EXPECT_EQ(errorOf(R"({"format":"kovra-document","version":55})"), "Not a Kovra clipboard fragment.");
  EXPECT_EQ(errorOf(R"({"format":"kovra-fragment","version":"55"})"),
            "Not a Kovra document: invalid schema version (expected a positive safe integer)");
  // a and b list each other as children. Following the links from a comes back to a, and the
  // import must end with an error there instead of going round for ever.
  EXPECT_EQ(errorOf(R"({"format":"kovra-fragment","version":55,"roots":["a"],"nodes":{
      "a":{"id":"a","type":"frame","children":["b"]},"b":{"id":"b","type":"frame","children":["a"]}}})"),
            "Clipboard fragment contains a repeated node.");
}
