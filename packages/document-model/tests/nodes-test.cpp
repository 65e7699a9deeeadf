/*
 * Checks how nodes are created, copied, written to records and read back, and what the helper
 * predicates answer for them. Creation starts from per-type defaults and lays the caller's fields
 * over them, and several tests turn on the difference between a field that is undefined and one
 * that is null. Records must keep key order and unknown keys, so that a file written by something
 * that knows more fields survives a round trip.
 */
#include <gtest/gtest.h>

#include "kovra/document-model/json.hpp"
#include "kovra/document-model/nodes.hpp"

using namespace kovra;

TEST(Nodes, DefaultsPerType) {
  EXPECT_EQ(createNode("a", NodeType::line).number(Field::height), 0);
  EXPECT_EQ(createNode("a", NodeType::text).number(Field::height), 24);
  EXPECT_EQ(createNode("a", NodeType::frame).name(), "Frame");
  EXPECT_EQ(createNode("a", NodeType::rectangle).number(Field::width), 100);
  // A frame has a layout by default, with mode "none", while a rectangle has no layout field at
  // all and reads as undefined.
  EXPECT_EQ(createNode("a", NodeType::frame).get(Field::layout)["mode"].asString(), "none");
  EXPECT_TRUE(createNode("a", NodeType::rectangle).get(Field::layout).isUndefined());
  EXPECT_THROW(createNode("a", "banana"), KovraError);
  // `EXPECT_THROW` checks only the exception type, so a second call is needed to look at the
  // message.
  try {
    createNode("a", "banana");
  } catch (const KovraError& error) {
    EXPECT_STREQ(error.what(), "Unknown node type: banana");
  }
}

TEST(Nodes, InitSkipsStructuralKeysAndUndefined) {
  // The id, type, parent and children in the record must not override the arguments or link the
  // node into a tree. An undefined name counts as not given, so the default "Rectangle" stays,
  // while the unknown key `custom` is kept.
  Value init = Record{{"id", "other"}, {"type", "text"}, {"parent", "p"}, {"children", List{"c"}}, {"x", 5},
                      {"name", Value()}, {"custom", "kept"}};
  Node node = createNode("n1", NodeType::rectangle, init);
  EXPECT_EQ(node.id, "n1");
  EXPECT_EQ(node.type, NodeType::rectangle);
  EXPECT_FALSE(node.parent);
  EXPECT_TRUE(node.children.empty());
  EXPECT_EQ(node.number(Field::x), 5);
  EXPECT_EQ(node.name(), "Rectangle");
  EXPECT_EQ(node.get("custom").asString(), "kept");
}

TEST(Nodes, TextStyleMergesAndAutoUnit) {
  // A line height given without a unit gets the unit "auto"; an explicit unit, as in the second
  // node, wins. The style is merged member by member, so the font family and size keep their
  // defaults.
  Node autoUnit = createNode("t", NodeType::text, Record{{"style", Record{{"lineHeight", 1.2}}}});
  const Value& style = autoUnit.get(Field::style);
  EXPECT_EQ(style["lineHeightUnit"].asString(), "auto");
  EXPECT_EQ(style["fontFamily"].asString(), "Inter");
  EXPECT_EQ(style["fontSize"].asNumber(), 16);
  Node px = createNode("t", NodeType::text, Record{{"style", Record{{"lineHeight", 1.2}, {"lineHeightUnit", "px"}}}});
  EXPECT_EQ(px.get(Field::style)["lineHeightUnit"].asString(), "px");
}

TEST(Nodes, RecordRoundTripKeepsUnknownKeysAndRemovedDefaults) {
  Node node = createNode("n", NodeType::frame, Record{{"zeta", 1}, {"alpha", 2}});
  node.parent = "p";
  node.children = {"c1", "c2"};
  node.set(Field::opacity, Value());  // a removed default stays removed
  Value record = nodeToRecord(node);
  EXPECT_TRUE(record["opacity"].isUndefined());
  // Key order is fixed: name and parent sit third and fourth, and unknown keys come last in the
  // order they were given. "alpha" ends the record because it was given after "zeta"; sorting by
  // name would put "zeta" last.
  EXPECT_EQ(record.asRecord().begin()[2].name(), "name");
  EXPECT_EQ(record.asRecord().begin()[3].name(), "parent");
  const auto& last = record.asRecord().end()[-1];
  EXPECT_EQ(last.name(), "alpha");
  Node back = nodeFromRecord(record);
  EXPECT_EQ(back.children, node.children);
  EXPECT_EQ(*back.parent, "p");
  EXPECT_EQ(back.get("zeta").asNumber(), 1);
  EXPECT_TRUE(deepEqual(nodeToRecord(back), record));
}

TEST(Nodes, CopiesShareFieldsUntilWritten) {
  Node a = createNode("a", NodeType::rectangle, Record{{"x", 1}});
  Node b = a;
  b.set(Field::x, 2);
  EXPECT_EQ(a.number(Field::x), 1);
  EXPECT_EQ(b.number(Field::x), 2);
  EXPECT_FALSE(nodesEqual(a, b));
  // Equality goes by value: once x is 1 again the nodes are equal, although `b` has been written
  // to twice since the copy.
  b.set(Field::x, 1);
  EXPECT_TRUE(nodesEqual(a, b));
}

TEST(Nodes, Predicates) {
  Node frame = createNode("f", NodeType::frame);
  EXPECT_TRUE(clipsContent(frame));
  EXPECT_TRUE(hasCornerRadius(createNode("p", NodeType::polygon)));
  EXPECT_FALSE(canBeMask(createNode("g", NodeType::group)));
  frame.set(Field::fills, List{Record{{"type", "solid"}, {"visible", true}, {"tokenId", nullptr}, {"opacity", 1}}});
  EXPECT_TRUE(singleLiteralFill(frame).isRecord());
  // A binding on "fills.0" means that the fill no longer stands for itself, so the same single
  // solid fill now gives null.
  frame.set(Field::bindings, Record{{"fills.0", "x"}});
  EXPECT_TRUE(singleLiteralFill(frame).isNull());
  frame.children = {"a", "b"};
  // Paint order follows the child list unless an auto layout asks for reversed stacking; then
  // children a, b are painted as b, a.
  frame.set(Field::layout, withMember(withMember(defaultAutoLayout(), "mode", "horizontal"), "itemReverseZIndex", true));
  EXPECT_EQ(childIdsInPaintOrder(frame), (std::vector<std::string>{"b", "a"}));
}

TEST(Nodes, VideoPlaybackClamps) {
  // Out-of-range settings are corrected, not refused: rate 10 comes back as 4 and start -3 as 0.
  // An end of 0 becomes null.
  Node image = createNode("i", NodeType::image, Record{{"video", Record{{"rate", 10}, {"start", -3}, {"end", 0}}}});
  Value playback = videoPlaybackOf(image);
  EXPECT_EQ(playback["rate"].asNumber(), 4);
  EXPECT_EQ(playback["start"].asNumber(), 0);
  EXPECT_TRUE(playback["end"].isNull());
}

TEST(Nodes, UnknownKeyRemovedAndSetAgainKeepsItsPlace) {
  Node node = createNode("n", NodeType::group, Record{{"first", 1}, {"second", 2}});
  // Removing the key takes it out of the record, but its place is remembered. Setting it again
  // puts it back before "second" instead of at the end.
  node.set("first", Value());
  EXPECT_TRUE(node.get("first").isUndefined());
  EXPECT_FALSE(nodeToRecord(node).asRecord().has("first"));
  node.set("first", 3);
  const Value record = nodeToRecord(node);
  EXPECT_EQ(record.asRecord().end()[-2].name(), "first");
  EXPECT_EQ(record.asRecord().end()[-1].name(), "second");
}
