/*
 * Exercises the editing commands of the document model, such as grouping, duplicating, aligning
 * and reordering, along with the matrix and rectangle helpers. A command takes the document and
 * node ids and returns operations, which the test applies to its own Store before reading the
 * nodes back. An empty operation list means there is nothing to do, while a request the model
 * refuses throws, and the test compares the message or code. Several expectations depend on the
 * order in which ids are passed, so keep that order when editing a test.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "component-fixture.hpp"
#include "kovra/document-model/clone-ids.hpp"
#include "kovra/document-model/commands.hpp"
#include "kovra/document-model/transform.hpp"

using namespace kovra;
using namespace kovra::testing;

namespace {

// Lays out 20×20 boxes whose left edges are spacing apart, so the default leaves gaps of 30. The
// ids come back in sibling order, which lets tests treat ids[i] as the box at x = i * 50.
std::vector<std::string> rectangles(Store& s, const std::string& parent, int count, double spacing = 50) {
  std::vector<std::string> ids;
  for (int i = 0; i < count; ++i) {
    ids.push_back(s.add(NodeType::rectangle, parent, {{"x", i * spacing}, {"width", 20}, {"height", 20}}));
  }
  return ids;
}

TEST(Geometry, MatricesAndAngles) {
  Matrix m = composeFull(10, 20, PI / 2, 1, 1, 5, 5);
  std::optional<Matrix> inverse = invert(m);
  ASSERT_TRUE(inverse);
  // Sends (3, 4) through the matrix and back through its inverse, which must return the same point
  // up to rounding error.
  Point back = applyToPoint(*inverse, applyToPoint(m, 3, 4).x, applyToPoint(m, 3, 4).y);
  EXPECT_NEAR(back.x, 3, 1e-9);
  EXPECT_NEAR(back.y, 4, 1e-9);
  // The four linear terms are zero, so the determinant is zero and there is no inverse to return.
  EXPECT_FALSE(invert(Matrix{0, 0, 0, 0, 1, 1}));
  // Both 3π and -π come out as +π, so the range is open at -π and closed at π, and a half turn has
  // one representation.
  EXPECT_DOUBLE_EQ(normaliseAngle(3 * PI), PI);
  EXPECT_DOUBLE_EQ(normaliseAngle(-PI), PI);
  // Negative zero compares equal to zero, so an equality check would miss it; the sign bit has to
  // be read directly.
  EXPECT_FALSE(std::signbit(normaliseAngle(-0.0)));
  // Edges count differently in the two helpers: rectangles that merely share the edge x = 10 do
  // not intersect, yet a point on the far corner is contained.
  EXPECT_FALSE(rectIntersects({0, 0, 10, 10}, {10, 0, 5, 5}));
  EXPECT_TRUE(rectContainsPoint({0, 0, 10, 10}, 10, 10));
  // A quarter turn sends (x, y) to (-y, x), so a 10×20 box covers x from -20 to 0 and its width
  // becomes the old height.
  Rectangle rotated = transformedBounds(composeFull(0, 0, PI / 2, 1, 1, 0, 0), 10, 20);
  EXPECT_NEAR(rotated.x, -20, 1e-9);
  EXPECT_NEAR(rotated.width, 20, 1e-9);
}

TEST(Commands, MovingARotatedNodeOutOfARotatedFrameKeepsItsPlace) {
  Store s;
  std::string frame = s.add(NodeType::frame, s.page, {{"x", 100}, {"y", 50}, {"width", 200}, {"height", 100}, {"rotation", 0.5}});
  std::string node = s.add(NodeType::rectangle, frame, {{"x", 30}, {"y", 20}, {"width", 40}, {"height", 10}, {"rotation", 0.25}});
  // Taken by value before the move, because afterwards the old parent's transform no longer
  // applies to the node.
  Matrix before = worldTransform(s.doc, node);
  s.doc.apply(reparent(s.doc, {node}, s.page));
  Matrix after = worldTransform(s.doc, node);
  EXPECT_EQ(*s.at(node).parent, s.page);
  // The frame's 0.5 is folded into the node's own 0.25 once the frame no longer contributes it.
  // Position is held to a looser tolerance than the rotation terms.
  EXPECT_NEAR(s.at(node).number(Field::rotation), 0.75, 1e-9);
  EXPECT_NEAR(after.e, before.e, 0.01);
  EXPECT_NEAR(after.f, before.f, 0.01);
  EXPECT_NEAR(after.a, before.a, 1e-9);
}

TEST(Commands, GroupingWithADescendantGroupsTheAncestorAtItsLowestIndex) {
  Store s;
  std::vector<std::string> ids = rectangles(s, s.page, 2);
  std::string frame = s.add(NodeType::frame, s.page, {{"x", 200}, {"y", 100}, {"width", 50}, {"height", 50}});
  std::string inner = s.add(NodeType::rectangle, frame, {{"x", 5}, {"y", 5}});
  // The inner rectangle is passed together with its ancestor frame. It must stay inside the frame
  // instead of being pulled up beside it.
  GroupResult grouped = groupNodes(s.doc, {frame, inner, ids[1]});
  s.doc.apply(grouped.ops);
  const Node& group = s.at(grouped.groupId);
  // The group's children follow the order of the ids passed in, not the page order, in which
  // ids[1] came before the frame.
  EXPECT_EQ(group.children, (std::vector<std::string>{frame, ids[1]}));
  // Index 1 is the lowest page index among the grouped nodes, held by ids[1], so the group takes
  // that slot after ids[0].
  EXPECT_EQ(s.at(s.page).children, (std::vector<std::string>{ids[0], grouped.groupId}));
  // The group starts at the left edge of ids[1], its leftmost member. The inner rectangle reaches
  // past the frame's own right edge of 250, and the group's width of 255 includes that overflow.
  EXPECT_EQ(group.number(Field::x), 50);
  EXPECT_EQ(group.number(Field::width), 255);  // to the inner rectangle's right edge at 305
  EXPECT_EQ(*s.at(inner).parent, frame);
  // The frame's stored x becomes relative to the group, so the unchanged place is checked in world
  // coordinates.
  EXPECT_EQ(worldBounds(s.doc, frame).x, 200);

  // Ungrouping puts the children back where the group stood, in the group's order, so the frame
  // now precedes ids[1]. The stored x returns to 200 because the parent is the page again.
  s.doc.apply(ungroupNodes(s.doc, {grouped.groupId}));
  EXPECT_EQ(s.at(s.page).children, (std::vector<std::string>{ids[0], frame, ids[1]}));
  EXPECT_EQ(s.at(frame).number(Field::x), 200);
}

TEST(Commands, DuplicatesLandRightAfterTheirSources) {
  Store s;
  std::vector<std::string> ids = rectangles(s, s.page, 7);
  // The sources are passed in reverse page order to show that newIds follows the request while
  // placement follows the siblings.
  DuplicateResult copies = duplicateNodes(s.doc, {ids[5], ids[2]});
  s.doc.apply(copies.ops);
  const std::vector<std::string>& order = s.at(s.page).children;
  // The resulting order is 0, 1, 2, copy of 2, 3, 4, 5, copy of 5, 6. The second copy therefore
  // sits at 7, one further along than its source alone would suggest.
  EXPECT_EQ(order[3], copies.newIds[1]);
  EXPECT_EQ(order[7], copies.newIds[0]);
  // With no offset given, a copy moves by 16 on both axes: 250 + 16 = 266 and 0 + 16 = 16.
  EXPECT_EQ(s.at(copies.newIds[0]).number(Field::x), 266);
  EXPECT_EQ(s.at(copies.newIds[0]).number(Field::y), 16);
}

TEST(Commands, DuplicatingAnInstanceDerivesItsContentFromTheCopy) {
  Store s;
  std::string component = s.add(NodeType::component, s.page, {{"name", "Tag"}, {"width", 40}, {"height", 20}});
  std::string dot = s.add(NodeType::ellipse, component);
  std::string instance = s.place(component, s.page);
  DuplicateResult copies = duplicateNodes(s.doc, {instance}, 0, 0);
  s.doc.apply(copies.ops);
  const std::string& copy = copies.newIds[0];
  // The copied content gets an id built from the copy's id and the component layer's id, not a
  // fresh one. Otherwise the next materialisation would not recognise it, and the empty result
  // below would not hold.
  EXPECT_EQ(s.at(copy).children, std::vector<std::string>{copy + "~" + dot});
  EXPECT_TRUE(materializeInstance(s.doc, copy).empty());
}

TEST(Commands, CopiedTasksGetNewNumbersAndKeepLinksAmongCopies) {
  Store s;
  std::string parentTask = s.add(NodeType::frame, s.page, {{"task", Value(Record{{"id", "t1"}, {"number", 4}, {"parent", Value::null()}})}});
  std::string childTask = s.add(NodeType::rectangle, parentTask, {{"task", Value(Record{{"id", "t2"}, {"number", 9}, {"parent", "t1"}})},
                                                                   {"decisions", Value(List{Value(Record{{"id", "d1"}, {"text", "Yes"}})})}});
  DuplicateResult copies = duplicateNodes(s.doc, {parentTask});
  s.doc.apply(copies.ops);
  const Node& copiedParent = s.at(copies.newIds[0]);
  const Node& copiedChild = s.at(copiedParent.children.front());
  // Numbering continues from the highest number in the document, the child's 9, so the copies
  // receive 10 and 11 and not 5.
  EXPECT_EQ(copiedParent.get(Field::task)["number"].asNumber(), 10);
  EXPECT_EQ(copiedChild.get(Field::task)["number"].asNumber(), 11);
  // The link is rewritten to the copied parent's new id, while the original child further down
  // still points at "t1".
  EXPECT_EQ(copiedChild.get(Field::task)["parent"], copiedParent.get(Field::task)["id"]);
  EXPECT_NE(copiedChild.get(Field::decisions)[0]["id"].asString(), "d1");
  EXPECT_EQ(s.at(childTask).get(Field::task)["parent"].asString(), "t1");
}

TEST(Commands, AlignMovesEachEdgeToTheReference) {
  // One alignment request and where both boxes must end up on the axis it moves.
  struct Case {
    std::string edge;
    double first, second;  // expected x (or y) of the two boxes
  };
  // Boxes: 20×20 at x 0 and 20×20 at x 100 (y 0 and y 100).
  std::vector<Case> cases = {{"left", 0, 0}, {"right", 100, 100}, {"center-h", 50, 50},
                             {"top", 0, 0},  {"bottom", 100, 100}, {"center-v", 50, 50}};
  for (const auto& c : cases) {
    Store s;
    std::string a = s.add(NodeType::rectangle, s.page, {{"width", 20}, {"height", 20}});
    std::string b = s.add(NodeType::rectangle, s.page, {{"x", 100}, {"y", 100}, {"width", 20}, {"height", 20}});
    // The two boxes together span 0 to 120. Aligning right gives 120 - 20 = 100, and centring
    // gives 60 - 10 = 50.
    s.doc.apply(alignNodes(s.doc, {a, b}, c.edge));
    Field field = c.edge == "left" || c.edge == "right" || c.edge == "center-h" ? Field::x : Field::y;
    EXPECT_EQ(s.at(a).number(field), c.first) << c.edge;
    EXPECT_EQ(s.at(b).number(field), c.second) << c.edge;
  }
  Store s;
  std::string lone = s.add(NodeType::rectangle, s.page);
  // A single box on the page has nothing to line up with, so the check refuses it and the command
  // yields no operations.
  EXPECT_FALSE(canAlign(s.doc, {lone}));
  EXPECT_TRUE(alignNodes(s.doc, {lone}, "left").empty());
}

TEST(Commands, DistributeNeedsThreeAndLeavesEvenSpacingAlone) {
  Store s;
  std::vector<std::string> even = rectangles(s, s.page, 3);
  EXPECT_TRUE(distributeNodes(s.doc, {even[0], even[1]}, "horizontal").empty());
  EXPECT_TRUE(distributeNodes(s.doc, even, "horizontal").empty());
  // Pushes the middle box off balance. The span of 120 less three widths of 20 leaves 60, or 30
  // for each gap, so the box returns to 20 + 30 = 50.
  s.doc.apply({Operation::set(even[1], "x", 10)});
  s.doc.apply(distributeNodes(s.doc, even, "horizontal"));
  EXPECT_EQ(s.at(even[1]).number(Field::x), 50);
}

TEST(Commands, ReorderActionsAndSubsets) {
  struct Case {
    std::string action;
    std::size_t from;
    std::int64_t to;  // -1: no move
  };
  // The last child is the front. A node already at the end it is sent towards produces no
  // operations, marked by -1.
  std::vector<Case> cases = {{"front", 1, 3}, {"back", 1, 0}, {"forward", 1, 2}, {"backward", 1, 0},
                             {"front", 3, -1}, {"backward", 0, -1}};
  for (const auto& c : cases) {
    Store s;
    std::vector<std::string> ids = rectangles(s, s.page, 4);
    std::vector<Operation> ops = reorder(s.doc, {ids[c.from]}, c.action);
    // Must leave the loop body here, since casting -1 to an unsigned index would read far outside
    // the children.
    if (c.to < 0) {
      EXPECT_TRUE(ops.empty()) << c.action;
      continue;
    }
    s.doc.apply(ops);
    EXPECT_EQ(s.at(s.page).children[static_cast<std::size_t>(c.to)], ids[c.from]) << c.action;
  }
  Store s;
  std::vector<std::string> ids = rectangles(s, s.page, 5);
  EXPECT_TRUE(reorderSubset(s.doc, s.page, {ids[1], ids[3]}).empty());
  // The listed nodes share the slots they already hold, 0, 2 and 4, and fill them in the requested
  // order. ids[1] and ids[3] are not listed and stay put.
  s.doc.apply(reorderSubset(s.doc, s.page, {ids[4], ids[0], ids[2]}));
  EXPECT_EQ(s.at(s.page).children, (std::vector<std::string>{ids[4], ids[1], ids[0], ids[3], ids[2]}));
  // Yields an empty string when nothing is thrown, so a missing refusal fails the comparison with
  // the expected code.
  auto codeOf = [&](const std::vector<std::string>& order, const ReorderOptions& options) {
    try {
      reorderSubset(s.doc, s.page, order, options);
    } catch (const ReorderError& error) {
      return error.code;
    }
    return std::string();
  };
  EXPECT_EQ(codeOf({ids[1], ids[1]}, {}), "invalid-order");
  ReorderOptions small;
  small.maxSiblings = 3;
  // The limit counts the page's five children, not the two ids passed. It applies even though
  // these two already stand in the requested order.
  EXPECT_EQ(codeOf({ids[1], ids[0]}, small), "operation-limit");
  Store wide;
  std::vector<std::string> many = rectangles(wide, wide.page, 300, 1);
  std::vector<std::string> reversed(many.rbegin(), many.rend());
  int yields = 0;
  ReorderOptions watched;
  watched.yield = [&] { ++yields; };
  // Reports the request as current until the first yield and as outdated from then on, so the
  // reorder must check again after yielding and give up.
  watched.isCurrent = [&] { return yields < 1; };
  try {
    reorderSubset(wide.doc, wide.page, reversed, watched);
    // Reached when no error is thrown; without it, a run that never yielded would pass unnoticed.
    FAIL();
  } catch (const ReorderError& error) {
    EXPECT_EQ(error.code, "stale");
  }
}

TEST(Commands, WrapInAutoLayoutOrdersByPositionAndKeepsPlaces) {
  Store s;
  std::vector<std::string> ids = rectangles(s, s.page, 3);
  // The ids are shuffled on purpose: the children must come out by x position, not in selection
  // order.
  FrameResult wrapped = wrapInAutoLayout(s.doc, {ids[2], ids[0], ids[1]}, "horizontal");
  s.doc.apply(wrapped.ops);
  const Node& frame = s.at(wrapped.frameId);
  EXPECT_EQ(frame.name(), "Auto layout");
  EXPECT_EQ(frame.children, ids);
  // The content spans 0 to 120 and gets 16 on either side, so the frame starts at -16 and is 152
  // wide.
  EXPECT_EQ(frame.number(Field::x), -16);
  EXPECT_EQ(frame.number(Field::width), 152);
  EXPECT_EQ(frame.get(Field::layout)["mode"].asString(), "horizontal");
  EXPECT_EQ(frame.get(Field::layoutChild)["widthMode"].asString(), "hug");
  // The existing gap of 30 has to survive as layout spacing, or the middle box would shift.
  EXPECT_EQ(worldBounds(s.doc, ids[1]).x, 50);
}

TEST(Commands, ReparentRefusesAnInstanceIntoItsOwnComponent) {
  Store s;
  std::string component = s.add(NodeType::component, s.page, {{"name", "Tag"}});
  std::string instance = s.place(component, s.page);
  EXPECT_EQ(messageOf([&] { reparent(s.doc, {instance}, component); }),
            "Moving \"Tag\" here would put it inside its own component, which cannot be drawn.");
}

TEST(Commands, MarqueeSkipsHiddenAndLockedAndStopsAtHits) {
  Store s;
  std::string frame = s.add(NodeType::frame, s.page, {{"width", 100}, {"height", 100}});
  std::string inside = s.add(NodeType::rectangle, frame, {{"x", 10}, {"y", 10}, {"width", 10}, {"height", 10}});
  s.add(NodeType::rectangle, s.page, {{"x", 20}, {"width", 10}, {"height", 10}, {"visible", false}});
  s.add(NodeType::rectangle, s.page, {{"x", 30}, {"width", 10}, {"height", 10}, {"locked", true}});
  Rectangle area{0, 0, 50, 50};
  // The frame is hit, so the search stops there and the rectangle inside is not reported. The
  // hidden and locked boxes overlap the area too, yet appear in none of the three results.
  EXPECT_EQ(nodesInRect(s.doc, s.page, area), std::vector<std::string>{frame});
  // The first flag keeps descending past a hit and reports container and content; the second, used
  // below, reports the content in place of its container.
  EXPECT_EQ(nodesInRect(s.doc, s.page, area, {true, false}), (std::vector<std::string>{frame, inside}));
  EXPECT_EQ(nodesInRect(s.doc, s.page, area, {false, true}), std::vector<std::string>{inside});
}

TEST(CloneIds, ParentCyclesAndOverrideCollisionsAreRefused) {
  // These nodes are linked by hand outside a Store, each naming the other as parent, so a walk up
  // the parents would never end without a check.
  Node a("a", NodeType::frame), b("b", NodeType::frame);
  a.parent = "b";
  b.parent = "a";
  auto get = [&](const std::string& id) -> const Node* { return id == "a" ? &a : id == "b" ? &b : nullptr; };
  EXPECT_EQ(messageOf([&] { copiedNodeIds({"a"}, get, [] { return std::string("x"); }); }),
            "Copied layers contain a parent cycle.");
  // Renaming p to q runs into the entry q already has. Merging them would silently lose one
  // layer's overrides, so the call throws.
  EXPECT_EQ(messageOf([&] { remapInstanceOverrides(Value(Record{{"p", Value(Record{})}, {"q", Value(Record{})}}), {{"p", "q"}}); }),
            "Two instance override identities map to the same layer.");
}

}  // namespace
