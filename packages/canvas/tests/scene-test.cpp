/*
 * Checks that SceneGraph keeps its derived data in step with a document that changes under it. The
 * SceneTest cases build a small tree, construct a scene over it, edit through the document and
 * then read back transforms, bounds, opacity, draw lists, clip chains, the spatial index and
 * damage. Where damage from a particular edit matters, takeDamage is called first to empty what
 * has gathered so far. Item pointers are held across edits to tell an update in place from a
 * rebuild. The final test applies random edits and compares the long-lived scene with one built
 * afresh from the same document.
 */
#include <gtest/gtest.h>

#include "kovra/canvas/scene.hpp"
#include "kovra/document-model/json.hpp"
#include "kovra/document-model/transform.hpp"
#include "page-fixture.hpp"

#include <algorithm>
#include <cmath>

namespace kovra {
namespace {

// Compares each of the four numbers within 1e-9, because bounds that come out of sines and cosines
// are seldom exact.
bool sameRect(const Rectangle& a, const Rectangle& b) {
  return std::abs(a.x - b.x) < 1e-9 && std::abs(a.y - b.y) < 1e-9 && std::abs(a.width - b.width) < 1e-9 &&
         std::abs(a.height - b.height) < 1e-9;
}

// Finds the rectangle at any position and accepts others beside it, so a test that needs an exact
// damage list must check the count as well.
bool damageHas(const Damage& damage, const Rectangle& rect) {
  return std::any_of(damage.rects.begin(), damage.rects.end(), [&](const Rectangle& r) { return sameRect(r, rect); });
}

// Two overloads are needed because the full draw list holds items by value, while the visible and
// structural lists hold pointers. Both keep the list's order, which the tests compare as paint
// order.
std::vector<std::string> idsOf(const DrawItems& items) {
  std::vector<std::string> out;
  for (const DrawItem* item : items) out.push_back(item->id);
  return out;
}

std::vector<std::string> idsOf(const std::vector<DrawItem>& items) {
  std::vector<std::string> out;
  for (const DrawItem& item : items) out.push_back(item.id);
  return out;
}

// Adds shorthands to the page fixture. GoogleTest makes a new fixture object for each test, so
// document edits do not carry over from one test to the next.
class SceneTest : public PageFixture {
 protected:
  std::string rect(const std::string& parent, double x, double y, double w, double h) {
    // std::to_string writes a double with six decimals, so finer coordinates would be rounded
    // before they reach the document.
    return add(NodeType::rectangle, parent,
               "{\"x\":" + std::to_string(x) + ",\"y\":" + std::to_string(y) + ",\"width\":" + std::to_string(w) +
                   ",\"height\":" + std::to_string(h) + "}");
  }
  // The edit goes through doc.apply instead of touching the node, since the scene has to learn of
  // it from the document.
  void set(const std::string& id, const std::string& key, Value value) {
    doc.apply({Operation::set(id, key, std::move(value))}, "Set");
  }
};

TEST_F(SceneTest, WorldTransformsTurnAboutThePivotAndCompose) {
  std::string frame = add(NodeType::frame, page, R"({"x": 100, "y": 50, "width": 200, "height": 100})");
  std::string child = add(NodeType::rectangle, frame,
                          R"({"x": 10, "y": 20, "width": 40, "height": 20, "rotation": 1.5707963267948966,
                              "flipH": true})");
  SceneGraph scene(doc);
  // Rotation by 90° about the centre (20, 10) with a horizontal flip.
  Matrix world = *scene.worldTransform(child);
  // A quarter turn alone has columns (0, 1) and (-1, 0); the horizontal flip negates the first,
  // giving (0, -1). The centre is the pivot, so neither step moves it: it stays at 130, 80.
  EXPECT_NEAR(world.a, 0, 1e-12);
  EXPECT_NEAR(world.b, -1, 1e-12);
  EXPECT_NEAR(world.c, -1, 1e-12);
  EXPECT_NEAR(world.d, 0, 1e-12);
  Point centre = applyToPoint(world, 20, 10);
  EXPECT_NEAR(centre.x, 100 + 10 + 20, 1e-9);
  EXPECT_NEAR(centre.y, 50 + 20 + 10, 1e-9);
  // Turned on its side, the 40 by 20 box becomes 20 by 40 around the centre 130, 80, which puts
  // its corner at 120, 60.
  EXPECT_TRUE(sameRect(*scene.boundsOf(child), {120, 60, 20, 40}));
  EXPECT_DOUBLE_EQ(scene.worldTransform(page)->e, 0);
  EXPECT_FALSE(scene.boundsOf(page));  // pages have no own bounds
  EXPECT_TRUE(sameRect(*scene.subtreeBoundsOf(page), {100, 50, 200, 100}));
  // An unknown id gets the neutral opacity 1, while its transform comes back empty, so callers
  // must test the transform before using it.
  EXPECT_DOUBLE_EQ(scene.opacityOf("nope"), 1);
  EXPECT_FALSE(scene.worldTransform("nope"));
  // The scene agrees with the model's own world transform.
  Matrix model = kovra::worldTransform(doc, child);
  EXPECT_NEAR(model.e, world.e, 1e-9);
  EXPECT_NEAR(model.f, world.f, 1e-9);
}

TEST_F(SceneTest, OpacityDepthAndDrawOrderFollowTheTree) {
  std::string group = add(NodeType::group, page, R"({"opacity": 0.5, "width": 10, "height": 10})");
  std::string inner = add(NodeType::rectangle, group, R"({"opacity": 0.5, "width": 10, "height": 10})");
  std::string after = rect(page, 0, 0, 10, 10);
  SceneGraph scene(doc);
  // Opacity multiplies down the tree: 0.5 × 0.5 = 0.25. Once the group is set to 1 below, the same
  // item reads 0.5.
  EXPECT_DOUBLE_EQ(scene.opacityOf(inner), 0.25);
  EXPECT_EQ(idsOf(scene.getDrawList()), (std::vector<std::string>{group, inner, after}));
  EXPECT_EQ(scene.itemFor(inner)->depth, 2);
  EXPECT_EQ(scene.drawIndexOf(after), 2);
  // The page counts as a node, hence 4 below, but it has no draw item and so gets index -1.
  EXPECT_EQ(scene.drawIndexOf(page), -1);
  EXPECT_EQ(scene.nodeCount(), 4u);
  // Changing an ancestor's opacity reaches the item in place.
  const DrawItem* item = scene.itemFor(inner);
  std::uint64_t epoch = item->epoch;
  set(group, "opacity", 1);
  EXPECT_EQ(scene.itemFor(inner), item);
  EXPECT_DOUBLE_EQ(item->opacity, 0.5);
  EXPECT_GT(item->epoch, epoch);
}

TEST_F(SceneTest, FillsChangeBumpsTheEpochAndDamagesWithoutRebuilding) {
  std::string a = rect(page, 10, 10, 20, 20);
  SceneGraph scene(doc);
  const std::vector<DrawItem>& list = scene.getDrawList();
  const DrawItem* item = scene.itemFor(a);
  const Matrix* world = item->world;
  // Empties the damage left from building the scene; otherwise the edit below could not be told
  // apart from it.
  scene.takeDamage();
  std::uint64_t epoch = item->epoch;
  std::uint64_t contentEpoch = scene.contentEpoch();
  set(a, "fills", parseJson(R"([{"type": "solid", "color": {"r": 1, "g": 0, "b": 0}, "opacity": 1, "visible": true}])"));
  Damage damage = scene.takeDamage();
  EXPECT_FALSE(damage.all);
  ASSERT_EQ(damage.rects.size(), 1u);
  EXPECT_TRUE(sameRect(damage.rects[0], {10, 10, 20, 20}));
  EXPECT_EQ(scene.itemFor(a), item);  // the draw list stayed valid
  EXPECT_EQ(&scene.getDrawList(), &list);
  EXPECT_EQ(item->world, world);
  // One edit raises the epoch by exactly one, on the item and on the scene, so something cached
  // against either number can be seen to be stale.
  EXPECT_EQ(item->epoch, epoch + 1);
  EXPECT_EQ(scene.contentEpoch(), contentEpoch + 1);
}

TEST_F(SceneTest, MovingANodeDamagesItsOldAndNewBoundsAndUpdatesItemsInPlace) {
  std::string frame = add(NodeType::frame, page, R"({"x": 0, "y": 0, "width": 100, "height": 100})");
  std::string child = rect(frame, 10, 10, 10, 10);
  SceneGraph scene(doc);
  const DrawItem* item = scene.itemFor(child);
  scene.takeDamage();
  doc.apply({Operation::set(frame, "x", 500)}, "Move");
  Damage damage = scene.takeDamage();
  // Both places need repainting: the old one to uncover what was behind the frame, the new one to
  // draw it.
  EXPECT_TRUE(damageHas(damage, {0, 0, 100, 100}));
  EXPECT_TRUE(damageHas(damage, {500, 0, 100, 100}));
  EXPECT_EQ(scene.itemFor(child), item);
  // Only the frame was edited, yet its child must follow: 500 + 10 = 510, through the same item as
  // before.
  EXPECT_TRUE(sameRect(*item->bounds, {510, 10, 10, 10}));
  EXPECT_TRUE(sameRect(*scene.subtreeBoundsOf(page), {500, 0, 100, 100}));
  EXPECT_EQ(scene.queryRect({505, 5, 20, 20}).size(), 2u);
  EXPECT_TRUE(scene.queryRect({5, 5, 20, 20}).empty());
}

TEST_F(SceneTest, HidingANodeDropsItsSubtreeFromTheDrawListButNotTheIndex) {
  std::string frame = add(NodeType::frame, page, R"({"width": 100, "height": 100})");
  std::string child = rect(frame, 10, 10, 10, 10);
  SceneGraph scene(doc);
  ASSERT_EQ(scene.getDrawList().size(), 2u);
  set(frame, "visible", false);
  EXPECT_TRUE(scene.getDrawList().empty());
  std::vector<std::string> found = scene.queryRect({0, 0, 50, 50});
  // The child's own visible flag is still true, so it can be found by queryRect. Code that wants
  // only what is painted should ask for the visible draw list, which is empty here.
  EXPECT_EQ(found, std::vector<std::string>{child});  // the frame itself left the index
  EXPECT_TRUE(scene.getVisibleDrawList({0, 0, 50, 50}).empty());
  // The outline view still sees both, without clip chains.
  DrawItems structural = scene.getStructuralDrawList({0, 0, 50, 50});
  EXPECT_EQ(idsOf(structural), (std::vector<std::string>{frame, child}));
  set(frame, "visible", true);
  EXPECT_EQ(idsOf(scene.getVisibleDrawList({0, 0, 50, 50})), (std::vector<std::string>{frame, child}));
}

TEST_F(SceneTest, MasksClipLaterSiblingsUntilTheNextMask) {
  std::string group = add(NodeType::group, page, R"({"width": 100, "height": 100})");
  std::string before = rect(group, 0, 0, 10, 10);
  std::string mask1 = add(NodeType::ellipse, group, R"({"width": 50, "height": 50, "isMask": true})");
  std::string middle = rect(group, 0, 0, 10, 10);
  std::string mask2 = add(NodeType::rectangle, group, R"({"width": 50, "height": 50, "isMask": true})");
  std::string last = rect(group, 0, 0, 10, 10);
  SceneGraph scene(doc);
  using Chain = std::vector<std::string>;
  struct Case {
    std::string id;
    Chain chain;
  };
  // Checks the chain by id and the copy held in the draw item, which must agree. The ASSERT inside
  // leaves only this lambda, so later checks in the test still run.
  auto check = [&](const std::vector<Case>& cases, const char* when) {
    for (const auto& c : cases) {
      EXPECT_EQ(scene.clipChainOf(c.id), c.chain) << when << " " << c.id;
      const DrawItem* item = scene.itemFor(c.id);
      ASSERT_NE(item, nullptr);
      EXPECT_EQ(item->clipChain, c.chain) << when << " (item) " << c.id;
    }
  };
  // A mask is itself clipped by the mask before it, so mask2 carries mask1. The last node carries
  // mask2 alone: a new mask replaces the earlier one for its later siblings.
  check({{before, {}}, {mask1, {}}, {middle, {mask1}}, {mask2, {mask1}}, {last, {mask2}}}, "two masks");
  set(mask1, "isMask", false);
  // With mask1 off, nothing clips the nodes up to and including mask2.
  check({{before, {}}, {mask1, {}}, {middle, {}}, {mask2, {}}, {last, {mask2}}}, "first mask off");
  set(mask1, "isMask", true);
  set(mask2, "visible", false);  // a hidden mask is not active
  check({{middle, {mask1}}, {last, {mask1}}}, "second mask hidden");
  // Appearance edits beside masks rebuild nothing: the draw list and its items stay.
  const DrawItem* item = scene.itemFor(last);
  std::uint64_t epoch = scene.itemFor(middle)->epoch;
  set(middle, "fills", parseJson("[]"));
  set(mask1, "name", Value("Mask"));
  EXPECT_EQ(scene.itemFor(last), item);
  // The epoch rises by one for the fills edit alone; renaming the mask must not make the nodes it
  // clips look changed.
  EXPECT_EQ(scene.itemFor(middle)->epoch, epoch + 1);
  check({{middle, {mask1}}, {last, {mask1}}}, "after appearance edits");
}

TEST_F(SceneTest, ClippingFramesJoinTheChainAndCullTheirContent) {
  std::string frame = add(NodeType::frame, page, R"({"width": 100, "height": 100, "clipsContent": true})");
  std::string inner = add(NodeType::frame, frame, R"({"width": 50, "height": 50, "clipsContent": false})");
  std::string overflow = rect(inner, 150, 0, 20, 20);  // drawn outside its clipper
  SceneGraph scene(doc);
  EXPECT_EQ(scene.clipChainOf(overflow), std::vector<std::string>{frame});
  // The query spans x 140 to 180 and does meet the node at 150 to 170, but its clipping frame ends
  // at 100, so the node is culled.
  EXPECT_TRUE(scene.getVisibleDrawList({140, 0, 40, 40}).empty());
  // The inner frame is off the rectangle; its child is not, and its own clipper meets it.
  EXPECT_EQ(idsOf(scene.getVisibleDrawList({90, 0, 80, 40})), (std::vector<std::string>{frame, overflow}));
  // Turning clipping on for the inner frame extends the chain.
  set(inner, "clipsContent", true);
  // The chain runs from the outermost clipper inwards.
  EXPECT_EQ(scene.clipChainOf(overflow), (std::vector<std::string>{frame, inner}));
  EXPECT_EQ(scene.itemFor(overflow)->clipChain, (std::vector<std::string>{frame, inner}));
  set(frame, "clipsContent", false);
  EXPECT_EQ(scene.clipChainOf(overflow), std::vector<std::string>{inner});
}

TEST_F(SceneTest, PaintOrderFollowsReversedAutoLayout) {
  std::string frame = add(NodeType::frame, page, R"({"width": 100, "height": 100})");
  std::string a = rect(frame, 0, 0, 10, 10);
  std::string b = rect(frame, 0, 0, 10, 10);
  SceneGraph scene(doc);
  EXPECT_EQ(idsOf(scene.getDrawList()), (std::vector<std::string>{frame, a, b}));
  Value layout = doc.get(frame)->get(Field::layout);
  // The record is copied and two entries are changed, so the rest of the layout stays as it was
  // when the whole field is written back.
  Record changed = layout.asRecord();
  changed.set("mode", "horizontal");
  changed.set("itemReverseZIndex", true);
  set(frame, "layout", Value(std::move(changed)));
  // Only the children swap places; the frame still comes first because it is painted beneath them.
  EXPECT_EQ(idsOf(scene.getDrawList()), (std::vector<std::string>{frame, b, a}));
  EXPECT_EQ(idsOf(scene.getVisibleDrawList({0, 0, 5, 5})), (std::vector<std::string>{frame, b, a}));
}

TEST_F(SceneTest, InsertRemoveAndReparentKeepTheCachesExact) {
  std::string frame = add(NodeType::frame, page, R"({"x": 100, "width": 100, "height": 100})");
  std::string a = rect(page, 0, 0, 10, 10);
  SceneGraph scene(doc);
  scene.takeDamage();
  std::string b = rect(page, 20, 0, 10, 10);
  // The scene already exists when b is added, so index 2 shows that the insertion reached a live
  // draw list.
  EXPECT_EQ(scene.drawIndexOf(b), 2);
  doc.apply({Operation::move(a, frame)}, "Move");
  // The node keeps its local position 0, 0, which under the new parent means 100, 0 on the page.
  EXPECT_TRUE(sameRect(*scene.boundsOf(a), {100, 0, 10, 10}));
  EXPECT_EQ(scene.itemFor(a)->depth, 2);
  EXPECT_EQ(idsOf(scene.getDrawList()), (std::vector<std::string>{frame, a, b}));
  doc.apply({Operation::remove(frame)}, "Remove");
  EXPECT_FALSE(scene.boundsOf(a));
  EXPECT_FALSE(scene.worldTransform(frame));
  EXPECT_EQ(idsOf(scene.getDrawList()), std::vector<std::string>{b});
  // The page and b remain. The index has one entry because removing the frame also takes out the
  // child that was moved into it.
  EXPECT_EQ(scene.nodeCount(), 2u);
  EXPECT_EQ(scene.indexStats().entries, 1u);
  Damage damage = scene.takeDamage();
  EXPECT_TRUE(damageHas(damage, {100, 0, 100, 100}));  // where the removed frame was
  // Moving a node to another page forgets it and its subtree.
  std::string other = doc.createPage("Other").id;
  doc.apply({Operation::move(b, other)}, "Move");
  EXPECT_FALSE(scene.worldTransform(b));
  EXPECT_TRUE(scene.getDrawList().empty());
}

TEST_F(SceneTest, SwitchingPagesKeepsOnePageCached) {
  std::string a = rect(page, 0, 0, 10, 10);
  std::string other = doc.createPage("B").id;
  std::string b = rect(other, 0, 0, 10, 10);
  SceneGraph scene(doc);
  // No page is passed to the constructor, so the scene starts on the first one, although a second
  // already exists.
  const DrawItem* itemA = scene.itemFor(a);
  EXPECT_TRUE(scene.takeDamage().all);
  scene.setPage(other);
  EXPECT_EQ(scene.pageId(), other);
  // Changing pages replaces the whole picture, so damage reports everything rather than a list of
  // rectangles.
  EXPECT_TRUE(scene.takeDamage().all);
  EXPECT_EQ(idsOf(scene.getDrawList()), std::vector<std::string>{b});
  scene.setPage(page);
  EXPECT_TRUE(scene.takeDamage().all);
  EXPECT_EQ(scene.itemFor(a), itemA);  // the cached caches, not a rebuild
  // Any change drops the cached page.
  scene.setPage(other);
  set(a, "x", 5);
  scene.setPage(page);
  // Comparing with itemA would prove nothing here, as a rebuilt item may sit at any address. The
  // new x of 5 is what shows that the old page caches were not reused.
  EXPECT_NE(scene.itemFor(a), nullptr);
  EXPECT_TRUE(sameRect(*scene.boundsOf(a), {5, 0, 10, 10}));
}

TEST_F(SceneTest, UnionBoundsUsesSubtreesOfGroupsAndIgnoresUnknownIds) {
  std::string group = add(NodeType::group, page, R"({"width": 10, "height": 10})");
  rect(group, 100, 100, 10, 10);
  std::string a = rect(page, -10, 0, 5, 5);
  SceneGraph scene(doc);
  // The group's own box ends at 10, but its child reaches 110. With a starting at x -10 the union
  // is 120 wide and 110 high, and the missing id adds nothing.
  EXPECT_TRUE(sameRect(*scene.unionBounds({group, a, "missing"}), {-10, 0, 120, 110}));
  EXPECT_FALSE(scene.unionBounds({"missing"}));
}

TEST_F(SceneTest, InvalidateAllAndDisposeAreSafe) {
  std::string a = rect(page, 0, 0, 10, 10);
  SceneGraph scene(doc);
  scene.takeDamage();
  scene.invalidateAll();
  EXPECT_TRUE(scene.takeDamage().all);
  EXPECT_EQ(scene.drawIndexOf(a), 0);
  scene.dispose();
  set(a, "x", 50);
  EXPECT_TRUE(scene.getDrawList().empty());
  EXPECT_EQ(scene.indexStats().entries, 0u);
}

}  // namespace
}  // namespace kovra

namespace kovra {
namespace {

/// Random edits followed incrementally must leave the scene as a fresh build of the same
/// document: the same draw list (order, geometry, opacity, depth, clip chains), subtree bounds
/// and index.
TEST(SceneIncremental, RandomEditsMatchAFreshBuild) {
  KovraDocument doc;
  std::string page = doc.createPage().id;
  std::string other = doc.createPage("Other").id;
  // Created before the first edit and kept to the end, so whatever it holds later has come from
  // following changes.
  SceneGraph scene(doc);
  // The fixed seed repeats the same numbers from run to run, so a failing step can be reached
  // again.
  std::uint32_t seed = 2024;
  auto next = [&seed](std::uint32_t range) {
    seed = seed * 1664525u + 1013904223u;
    // The state wraps modulo 2^32, and the low bits of such a generator repeat after very few
    // steps; the lowest has a period of at most 2. Dropping eight bits keeps small ranges from
    // falling into a pattern.
    return (seed >> 8) % range;
  };
  std::vector<std::string> ids;
  int checks = 0;
  // These record how large the compared trees became, so the test cannot pass by comparing only
  // trivial ones.
  std::size_t longestChain = 0, largestList = 0;
  // Ids stay in the list after their nodes are removed, so a pick may name a node that is gone,
  // and users of the result must allow for it.
  auto pick = [&]() -> std::string { return ids.empty() ? page : ids[next(static_cast<std::uint32_t>(ids.size()))]; };
  // Falls back to the page when the id is gone or names a type that cannot hold children, so the
  // result can be used as a parent.
  auto containerOf = [&](const std::string& id) {
    const Node* node = doc.get(id);
    return node && isContainerType(node->type) ? id : page;
  };
  for (int step = 0; step < 400; ++step) {
    std::vector<Operation> ops;
    std::uint32_t kind = next(10);
    std::string target = pick();
    const Node* node = doc.get(target);
    // The first four nodes are always insertions, so the other kinds of edit have something to
    // work on.
    if (kind < 3 || ids.size() < 4) {
      static const NodeType types[] = {NodeType::frame, NodeType::group, NodeType::rectangle, NodeType::ellipse};
      NodeType type = types[next(4)];
      Record init{{"x", static_cast<double>(next(400)) - 100}, {"y", static_cast<double>(next(400)) - 100},
                  {"width", 10.0 + next(200)},                 {"height", 10.0 + next(200)},
                  {"rotation", next(4) == 0 ? 0.5 : 0.0},      {"clipsContent", next(2) == 0}};
      Node made = doc.make(type, Value(std::move(init)));
      // The id is copied before the node is moved into the operation. The pick below may return
      // this very id, but containerOf then gives the page, as the document does not hold the node
      // yet.
      ids.push_back(made.id);
      ops.push_back(Operation::insert(std::move(made), containerOf(pick()), next(3) == 0 ? 0 : -1));
    } else if (!node || node->isPage()) {
      continue;
    } else if (kind == 3) {
      ops.push_back(Operation::remove(target));
    } else if (kind == 4) {
      // One move in eight goes to the other page, where the scene has to forget the node together
      // with its subtree.
      std::string parent = next(8) == 0 ? other : containerOf(pick());
      // Moving a node into itself or into its own descendant would make a cycle.
      if (parent == target || doc.isAncestorOf(target, parent)) continue;
      ops.push_back(Operation::move(target, parent, next(2) == 0 ? 0 : -1));
    } else {
      static const char* keys[] = {"x", "visible", "isMask", "clipsContent", "opacity", "fills"};
      std::string key = keys[kind - 5];
      Value value = key == "x"         ? Value(static_cast<double>(next(500)) - 200)
                    : key == "opacity" ? Value(next(10) / 9.0)
                    : key == "fills"   ? Value(List{})
                                       : Value(next(2) == 0);
      ops.push_back(Operation::set(target, key, std::move(value)));
      // One time in three the same batch also moves a second picked node, so the scene has to take
      // two changes from one apply.
      if (next(3) == 0) ops.push_back(Operation::set(pick(), "y", static_cast<double>(next(300))));
    }
    for (const auto& op : ops) {
      if (op.t != OpKind::insert && !doc.has(op.id)) ops.clear();
    }
    if (ops.empty()) continue;
    doc.apply(std::move(ops), "Random");
    if (next(3) != 0) continue;  // let several changes pile up between queries

    // The page is named here because the new scene must show the same one as the long-lived scene.
    SceneGraph fresh(doc, page);
    const std::vector<DrawItem>& expected = fresh.getDrawList();
    const std::vector<DrawItem>& actual = scene.getDrawList();
    // The loop below uses one index for both lists, so differing sizes have to end the test here.
    ASSERT_EQ(actual.size(), expected.size()) << "step " << step;
    ++checks;
    largestList = std::max(largestList, expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const DrawItem& a = actual[i];
      const DrawItem& e = expected[i];
      ASSERT_EQ(a.id, e.id) << "step " << step << " item " << i;
      EXPECT_TRUE(sameRect(*a.bounds, *e.bounds)) << "step " << step << " " << a.id;
      EXPECT_NEAR(a.world->e, e.world->e, 1e-9) << "step " << step << " " << a.id;
      EXPECT_NEAR(a.opacity, e.opacity, 1e-12) << "step " << step << " " << a.id;
      EXPECT_EQ(a.depth, e.depth) << "step " << step << " " << a.id;
      EXPECT_EQ(a.clipChain, e.clipChain) << "step " << step << " " << a.id;
      longestChain = std::max(longestChain, e.clipChain.size());
    }
    // Removed nodes and those on the other page are asked about too: both scenes must agree on
    // which ids have no bounds.
    for (const auto& id : ids) {
      std::optional<Rectangle> a = scene.subtreeBoundsOf(id), e = fresh.subtreeBoundsOf(id);
      ASSERT_EQ(a.has_value(), e.has_value()) << "step " << step << " " << id;
      if (a) {
        EXPECT_TRUE(sameRect(*a, *e)) << "step " << step << " " << id;
      }
    }
    std::vector<std::string> found = scene.queryRect({-1e5, -1e5, 2e5, 2e5});
    std::vector<std::string> truth = fresh.queryRect({-1e5, -1e5, 2e5, 2e5});
    // The order of query results is not part of the comparison, only which ids are found, so both
    // sides are sorted first.
    std::sort(found.begin(), found.end());
    std::sort(truth.begin(), truth.end());
    EXPECT_EQ(found, truth) << "step " << step;
    // The EXPECT checks above let the loop go on, so this stops at the first bad step instead of
    // repeating its effects through later ones.
    ASSERT_FALSE(::testing::Test::HasFailure()) << "step " << step;
  }
  // The walk reached deep, masked and clipped trees.
  EXPECT_GT(checks, 50);
  EXPECT_GT(largestList, 30u);
  // A chain of two means some node was clipped by more than one mask or frame at once, so the
  // order within chains was compared as well.
  EXPECT_GE(longestChain, 2u);
}

}  // namespace
}  // namespace kovra
