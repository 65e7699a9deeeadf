/*
 * Checks that a document can be opened in parts: a store starts from bare page records, and the
 * contents arrive later, by page or by root. A finished document serves as the source; deliveries
 * are cut from it and fed to the store, and the completed store must match the source. In between,
 * the tests check what the store refuses while something is pending, namely saving, edits that
 * reach into missing content, and deliveries that do not fit the index. Loading has to be begun
 * before the first delivery, and a refusal must leave the store as it was.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "component-fixture.hpp"
#include "kovra/document-model/commands.hpp"
#include "kovra/document-model/serialize.hpp"

using namespace kovra;
using namespace kovra::testing;

namespace {

constexpr const char* STILL_LOADING =
    "The rest of this file is still loading. Its missing pages cannot be saved or exported as empty pages.";
constexpr const char* PAGE_LOADING = "This page is still loading. Its contents are preserved.";

// A finished document of four pages: nested frames, shapes, a component and an instance.
Value wholeDocument() {
  Store s;
  // The store already has one page, so the loop adds three to reach four.
  std::vector<std::string> pages{s.page};
  for (int i = 1; i < 4; ++i) pages.push_back(s.doc.createPage("Page " + std::to_string(i + 1)).id);
  for (std::size_t p = 0; p < pages.size(); ++p) {
    std::string frame = s.add(NodeType::frame, pages[p], {{"name", "Frame"}, {"x", 10.0 * static_cast<double>(p)}});
    for (int i = 0; i < 3; ++i) {
      std::string inner = s.add(NodeType::frame, frame, {{"y", i * 30}});
      s.add(NodeType::rectangle, inner, {{"fills", solid(0.1 * i, 0, 0)}});
      s.add(NodeType::text, inner, {{"characters", "Row"}});
    }
  }
  std::string component = s.add(NodeType::component, pages[0], {{"name", "Badge"}, {"width", 30}, {"height", 10}});
  s.add(NodeType::ellipse, component);
  // The instance lies on the second page and its component on the first, which gives the document
  // a link across pages.
  s.place(component, pages[1]);
  return s.doc.toJSON();
}

// The delivery of one page: {meta, pageOrder, nodes} with the page and its subtree.
Value pageDelivery(const Value& file, const std::string& pageId) {
  Record nodes;
  std::vector<std::string> queue{pageId};
  // The queue grows while it is walked, so the loop uses an index; a range-for would hold
  // iterators that `push_back` can invalidate. Children are added behind their parent, and the
  // whole subtree is collected breadth first.
  for (std::size_t i = 0; i < queue.size(); ++i) {
    const Value& record = file["nodes"][queue[i]];
    nodes.set(queue[i], record);
    for (const Value& child : record["children"].asList()) queue.push_back(std::string(child.asString()));
  }
  // The page order names this page alone, even though the source has four.
  return Value(Record{{"meta", file["meta"]}, {"pageOrder", Value(List{Value(pageId)})}, {"nodes", Value(std::move(nodes))}});
}

// A store made from the page index: every page record with an empty child list.
KovraDocument pageIndex(const Value& file) {
  Record nodes;
  for (const Value& id : file["pageOrder"].asList()) {
    // Loading can only begin on pages without children, so the child lists are emptied here. The
    // other page fields stay, because an arriving page is compared with them.
    nodes.set(id.asString(), withMember(file["nodes"][id.asString()], "children", Value(List{})));
  }
  KovraDocument doc = KovraDocument::fromJSON(
      Value(Record{{"meta", file["meta"]}, {"pageOrder", file["pageOrder"]}, {"nodes", Value(std::move(nodes))}}));
  std::vector<std::string> ids;
  for (const Value& id : file["pageOrder"].asList()) ids.push_back(std::string(id.asString()));
  // Without this call the store would count as a complete document of empty pages, and saving it
  // would be allowed.
  doc.beginPageLoading(ids, 0);
  return doc;
}

std::vector<std::string> pageIds(const Value& file) {
  std::vector<std::string> ids;
  for (const Value& id : file["pageOrder"].asList()) ids.push_back(std::string(id.asString()));
  return ids;
}

TEST(Opening, PagesArrivingInAnyOrderGiveTheOnePieceStore) {
  Value file = wholeDocument();
  KovraDocument whole = KovraDocument::fromJSON(file);
  std::vector<std::string> ids = pageIds(file);
  std::vector<std::vector<std::string>> orders{ids, {ids.rbegin(), ids.rend()}};
  // The fixed seed keeps the shuffled orders the same from run to run, so a failing order can be
  // repeated.
  std::mt19937 random(7);
  for (int i = 0; i < 3; ++i) {
    std::vector<std::string> shuffled = ids;
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    orders.push_back(shuffled);
  }
  for (const auto& order : orders) {
    KovraDocument doc = pageIndex(file);
    std::vector<std::string> origins;
    auto unsubscribe = doc.subscribe([&](const Change& change) { origins.push_back(change.transaction().origin); });
    for (std::size_t i = 0; i < order.size(); ++i) {
      // This runs before every delivery, the last one included, so a store with three of its four
      // pages must still count as incomplete.
      EXPECT_FALSE(doc.isComplete());
      EXPECT_TRUE(doc.hydratePage(order[i], pageDelivery(file, order[i])));
      EXPECT_TRUE(doc.pageIsLoaded(order[i]));
    }
    // This has to stop the test on failure, because `toJSON` refuses an incomplete store.
    ASSERT_TRUE(doc.isComplete());
    EXPECT_EQ(doc.toJSON()["nodes"], whole.toJSON()["nodes"]);
    EXPECT_EQ(doc.toJSON()["pageOrder"], whole.toJSON()["pageOrder"]);
    // Each page must reach subscribers as exactly one change with the origin "load", which lets
    // them tell arriving content from edits. Four pages give four entries.
    EXPECT_EQ(origins, std::vector<std::string>(order.size(), "load"));
    EXPECT_TRUE(doc.checkInvariants().empty());
    unsubscribe();
  }
}

TEST(Opening, SavingOrExportingWhileAPageIsMissingIsRefusedAndWritesNothing) {
  Value file = wholeDocument();
  KovraDocument doc = pageIndex(file);
  std::vector<std::string> ids = pageIds(file);
  // The bound `i + 1` leaves out the last page, so exactly one is missing when saving is tried.
  for (std::size_t i = 0; i + 1 < ids.size(); ++i) doc.hydratePage(ids[i], pageDelivery(file, ids[i]));
  std::string written;
  EXPECT_EQ(messageOf([&] { written = toJSONString(doc); }), STILL_LOADING);
  // The assignment happens only if `toJSONString` returns, so an empty string shows that no
  // partial output came out.
  EXPECT_TRUE(written.empty());
  EXPECT_EQ(messageOf([&] { doc.toJSON(); }), STILL_LOADING);
  EXPECT_EQ(messageOf([&] { documentOps(doc); }), STILL_LOADING);
  EXPECT_EQ(messageOf([&] { doc.forkForReplayValidation(); }), STILL_LOADING);
  doc.hydratePage(ids.back(), pageDelivery(file, ids.back()));
  EXPECT_FALSE(toJSONString(doc).empty());
}

TEST(Opening, EditsThatReachIntoAMissingGroupAreRefused) {
  Value file = wholeDocument();
  std::vector<std::string> ids = pageIds(file);
  Record nodes;
  for (const auto& id : ids) nodes.set(id, withMember(file["nodes"][id], "children", Value(List{})));
  KovraDocument opening = KovraDocument::fromJSON(
      Value(Record{{"meta", file["meta"]}, {"pageOrder", file["pageOrder"]}, {"nodes", Value(std::move(nodes))}}));
  // Pages 1 and 2 share content; 3 and 4 stand alone.
  Value dependencies(Record{{ids[0], Value(List{Value(ids[1])})}, {ids[1], Value(List{Value(ids[0])})}});
  // The 40 is the floor for task numbers, which the duplicated task below depends on.
  opening.beginPageLoading(ids, 40, dependencies);
  ASSERT_TRUE(opening.hydratePage(ids[0], pageDelivery(file, ids[0])));
  // Delivering the same page again is not an error; it returns false and changes nothing.
  EXPECT_FALSE(opening.hydratePage(ids[0], pageDelivery(file, ids[0])));
  EXPECT_FALSE(opening.pageIsLoaded(ids[0]));  // its group still waits for page 2
  std::string onFirst(file["nodes"][ids[0]]["children"][0].asString());
  EXPECT_EQ(messageOf([&] { opening.apply({Operation::set(onFirst, "name", "Edited")}); }), PAGE_LOADING);
  // The third page has no tie to the first two, but it is pending itself, so it cannot be removed
  // either.
  EXPECT_EQ(messageOf([&] { opening.apply({Operation::remove(ids[2])}); }), PAGE_LOADING);
  EXPECT_EQ(opening.expect(onFirst).name(), "Frame");

  ASSERT_TRUE(opening.hydratePage(ids[1], pageDelivery(file, ids[1])));
  // The question can be asked with a layer's id as well as a page's; the answer is that of the
  // page group holding the layer. With the second page here, the group is whole and the edit
  // refused above goes through.
  EXPECT_TRUE(opening.pageIsLoaded(onFirst));
  opening.apply({Operation::set(onFirst, "name", "Edited")});
  EXPECT_EQ(opening.pendingPageIds(), (std::vector<std::string>{ids[2], ids[3]}));
  // Task numbers handed out while opening start above the service's floor.
  opening.apply({Operation::set(onFirst, "task", Value(Record{{"id", "t"}, {"number", 3}}))});
  DuplicateResult copies = duplicateNodes(opening, {onFirst});
  opening.apply(copies.ops);
  // The highest task number in the store is 3, so counting from the contents alone would give the
  // copy number 4. The floor of 40 makes it 41, which keeps clear of numbers on pages that have
  // not arrived.
  EXPECT_EQ(opening.expect(copies.newIds[0]).get(Field::task)["number"].asNumber(), 41);
}

TEST(Opening, DeliveriesThatDoNotMatchTheIndexAreRefused) {
  Value file = wholeDocument();
  std::vector<std::string> ids = pageIds(file);
  struct Case {
    std::function<Value(Value)> tamper;
    std::string message;
  };
  std::string first(file["nodes"][ids[0]]["children"][0].asString());
  // Each case changes one thing in a good delivery: the page's own record, the page it claims to
  // be, a child that the page lists but the delivery lacks, and a layer that no listed parent
  // reaches.
  std::vector<Case> cases = {
      {[&](Value d) { return withMember(d, "nodes", withMember(d["nodes"], ids[0], withMember(d["nodes"][ids[0]], "name", "Other"))); },
       "The arriving page does not match its pinned index."},
      {[&](Value d) { return withMember(d, "pageOrder", Value(List{Value(ids[1])})); },
       "The arriving page does not match its pinned index."},
      {[&](Value d) { return withMember(d, "nodes", withMember(d["nodes"], first, Value())); },
       "The arriving page contains an unavailable or conflicting layer."},
      {[&](Value d) { return withMember(d, "nodes", withMember(d["nodes"], "stray", d["nodes"][first])); },
       "The arriving page contains layers outside its subtree."},
  };
  for (const auto& c : cases) {
    KovraDocument doc = pageIndex(file);
    EXPECT_EQ(messageOf([&] { doc.hydratePage(ids[0], c.tamper(pageDelivery(file, ids[0]))); }), c.message);
    // The refused delivery must leave no trace: every page is still pending and the store holds
    // just the page records.
    EXPECT_EQ(doc.pendingPageIds().size(), ids.size());
    EXPECT_EQ(doc.size(), ids.size());
  }
  KovraDocument doc = pageIndex(file);
  // Two ways to begin wrongly give the same message: here loading is already under way, and below
  // the pages already have contents.
  EXPECT_EQ(messageOf([&] { doc.beginPageLoading({ids[0]}); }),
            "The opening page index is not an empty, unambiguous page set.");
  KovraDocument complete = KovraDocument::fromJSON(file);
  EXPECT_EQ(messageOf([&] { complete.beginPageLoading({ids[0]}); }),
            "The opening page index is not an empty, unambiguous page set.");
  // The first page names the second as a dependency but not the other way round. Dependencies must
  // be listed from both sides, as in the test with pages 1 and 2 above.
  Value oneSided(Record{{ids[0], Value(List{Value(ids[1])})}});
  KovraDocument index = KovraDocument::fromJSON(file);
  Record empty;
  for (const auto& id : ids) empty.set(id, withMember(file["nodes"][id], "children", Value(List{})));
  KovraDocument bare = KovraDocument::fromJSON(
      Value(Record{{"meta", file["meta"]}, {"pageOrder", file["pageOrder"]}, {"nodes", Value(std::move(empty))}}));
  EXPECT_EQ(messageOf([&] { bare.beginPageLoading(ids, 0, oneSided); }),
            "The page dependency index is not a complete symmetric ownership graph.");
  EXPECT_EQ(messageOf([&] { bare.beginPageLoading(ids, 0, Value(), Value(Record{{"version", "v0"}})); }),
            "The opening dependency requirements or write roots are incomplete.");
  // A refused start must not leave the store half in loading mode; it still counts as complete.
  EXPECT_TRUE(bare.isComplete());
}

// Root-level delivery: page P owns roots A, B, C (pinned in that order) and needs P and
// A to be writable; reading B needs C. Page Q loads on its own.
struct RootStore {
  KovraDocument doc;
  RootStore() {
    doc.setIdFactory(createDeterministicIdFactory("r"));
    for (const char* id : {"p", "q"}) {
      doc.apply({Operation::insert(createNode(id, NodeType::page, Record{{"name", Value(id)}}), std::nullopt)});
    }
    // A page's own id counts as a root too, which is why p and q appear among the roots.
    // `pageRoots` gives the pinned order of the children, `requiredRoots` what must be there
    // before a write, and `readRoots` what a root needs before it can be used as a source.
    Value plan(Record{
        {"version", "read-write-roots-v1"},
        {"requiredPages", Value(Record{{"p", Value(List{"p"})}, {"q", Value(List{"q"})}})},
        {"rootPages", Value(Record{{"p", "p"}, {"a", "p"}, {"b", "p"}, {"c", "p"}, {"q", "q"}})},
        {"writableRoots", Value(Record{{"p", Value(List{"p", "a", "b", "c"})}, {"q", Value(List{"q"})}})},
        {"subtrees", Value(Record{{"pageRoots", Value(Record{{"p", Value(List{"a", "b", "c"})}, {"q", Value(List{})}})},
                                  {"requiredRoots", Value(Record{{"p", Value(List{"p", "a"})}, {"q", Value(List{"q"})}})},
                                  {"readRoots", Value(Record{{"b", Value(List{"c"})}})}})}});
    doc.beginPageLoading({"p", "q"}, 0, Value(), plan);
  }
  static Value root(const std::string& id, NodeType type = NodeType::frame) {
    // `createNode` ignores a parent given among the fields, so the parent is put into the finished
    // record instead.
    Value record = nodeToRecord(createNode(id, type, Record{{"name", Value(id)}}));
    return Value(Record{{id, withMember(record, "parent", "p")}});
  }
  // Page P arrives with B; C stays pending.
  void deliverPageWithB() {
    // The page record names all three children although only B travels with it; the store must
    // cope with listed children that are still to come.
    Value page = withMember(nodeToRecord(doc.expect("p")), "children", Value(List{"a", "b", "c"}));
    Record nodes{{"p", page}, {"b", root("b", NodeType::component)["b"]}};
    // `ASSERT_TRUE` needs a function returning void, and when it fails it leaves only this helper,
    // not the calling test.
    ASSERT_TRUE(doc.hydratePage("p", Value(Record{{"pageOrder", Value(List{"p"})}, {"nodes", Value(std::move(nodes))}})));
  }
};

TEST(Opening, RootsArrivingOutOfOrderTakeTheirPinnedPlaces) {
  RootStore s;
  // C, A, B is the order of arrival and a, b, c the pinned one. The page's own record has not been
  // delivered yet, so the places can come only from the plan.
  EXPECT_TRUE(s.doc.hydrateRoot("p", "c", RootStore::root("c")));
  EXPECT_TRUE(s.doc.hydrateRoot("p", "a", RootStore::root("a")));
  // A root that arrives twice gives false, while a root the plan does not know, such as "z" below,
  // is an error.
  EXPECT_FALSE(s.doc.hydrateRoot("p", "a", RootStore::root("a")));
  EXPECT_TRUE(s.doc.hydrateRoot("p", "b", RootStore::root("b")));
  EXPECT_EQ(s.doc.expect("p").children, (std::vector<std::string>{"a", "b", "c"}));
  // B counts as loaded because C, which it needs for reading, came in first.
  EXPECT_TRUE(s.doc.dependencyRootIsLoaded("b"));
  EXPECT_EQ(messageOf([&] { s.doc.hydrateRoot("p", "z", RootStore::root("z")); }),
            "The arriving dependency root has no pinned owner.");
}

TEST(Opening, AccessPlanGuardsWritesSharedDataAndComponentSources) {
  const std::string dependency = "This dependency is still loading. Its contents are preserved.";
  RootStore s;
  s.doc.hydrateRoot("p", "a", RootStore::root("a"));
  // A itself is here, but writing to it also needs the page record, which has not arrived.
  EXPECT_EQ(messageOf([&] { s.doc.apply({Operation::set("a", "name", "Edited")}); }), dependency);
  s.deliverPageWithB();
  // C is left out of the child list until it arrives, so the list names no node that the store
  // lacks.
  EXPECT_EQ(s.doc.expect("p").children, (std::vector<std::string>{"a", "b"}));
  s.doc.apply({Operation::set("a", "name", "Edited")});
  // The page is delivered, but `state` is data shared by the whole page, so it stays closed while
  // C is pending. Editing A alone was allowed just above.
  EXPECT_EQ(messageOf([&] { s.doc.apply({Operation::set("p", "state", Value(List{}))}); }),
            "This page\u2019s shared data is still loading. Its contents are preserved.");
  EXPECT_EQ(messageOf([&] { s.doc.apply({Operation::set("q", "name", "Q")}); }), dependency);

  auto place = [&](const char* component) {
    return std::vector<Operation>{Operation::insert(createNode("i", NodeType::instance, Record{{"componentId", component}}), "a")};
  };
  // An unknown component id is reported as still loading while the store is opening, since the
  // component may yet arrive.
  EXPECT_EQ(messageOf([&] { s.doc.apply(place("missing")); }), "This component is still loading. Its contents are preserved.");
  // B is present and could be mistaken for ready, but its source also needs C. Once C arrives, the
  // same insert succeeds.
  EXPECT_EQ(messageOf([&] { s.doc.apply(place("b")); }),
            "This component\u2019s source is still loading. Its contents are preserved.");
  s.doc.hydrateRoot("p", "c", RootStore::root("c"));
  EXPECT_EQ(s.doc.expect("p").children, (std::vector<std::string>{"a", "b", "c"}));
  s.doc.apply(place("b"));
  EXPECT_TRUE(s.doc.has("i"));
}

}  // namespace
