// Progressive opening of large documents: the members of KovraDocument that take a page
// index, accept page and root deliveries in any order, and refuse edits that would reach
// into content that has not arrived.

#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_map>

#include "kovra/document-model/document.hpp"

namespace kovra {

// Records what an opening document still waits for and which pages may write where. A root is
// either a page itself or a direct child of a page that can be delivered separately.
// beginPageLoading builds one, and each delivery works on a copy, so the object in use before it
// stays intact for rollback.
struct OpeningState {
  double taskFloor = 0;
  std::unordered_map<std::string, IdSet> groups;  // page → the pages or roots it still needs
  // Set when an access plan was given; assertLoadedOperations then judges single roots instead of
  // whole pages.
  bool hasAccess = false;
  // Set when the plan lists roots per page. Groups then hold roots as well as pages, and
  // hydrateRoots may be used.
  bool subtrees = false;
  std::unordered_map<std::string, std::string> rootOwner;                  // root → owning page
  std::unordered_map<std::string, std::vector<std::string>> pageRoots;     // pinned order, page excluded
  std::unordered_map<std::string, std::vector<std::string>> readRoots;     // root → roots needed to read it
  std::unordered_map<std::string, IdSet> rootGrants;                       // root → pages that may write under it
  // Roots other than pages that have not arrived; a page's own arrival is tracked in
  // loadingPages_.
  IdSet rootsPending;
};

namespace {

constexpr const char* INDEX_REFUSED = "The opening page index is not an empty, unambiguous page set.";
constexpr const char* ACCESS_REFUSED = "The opening dependency requirements or write roots are incomplete.";
constexpr const char* ROOTS_REFUSED = "The opening dependency root requirements are incomplete.";
constexpr const char* GRAPH_REFUSED = "The page dependency index is not a complete symmetric ownership graph.";
constexpr const char* PAGE_LOADING = "This page is still loading. Its contents are preserved.";
constexpr const char* DEPENDENCY_LOADING = "This dependency is still loading. Its contents are preserved.";
constexpr const char* SHARED_DATA_LOADING = "This page\u2019s shared data is still loading. Its contents are preserved.";
constexpr const char* COMPONENT_LOADING = "This component is still loading. Its contents are preserved.";
constexpr const char* COMPONENT_SOURCE_LOADING = "This component\u2019s source is still loading. Its contents are preserved.";

std::vector<std::string> stringList(const Value& list) {
  std::vector<std::string> out;
  for (const Value& item : list.asList()) out.push_back(std::string(item.asString()));
  return out;
}

// An empty list passes. Callers run this before stringList, which reads each item as a string
// without checking.
bool allStrings(const Value& list) {
  if (!list.isList()) return false;
  for (const Value& item : list.asList()) {
    if (!item.isString()) return false;
  }
  return true;
}

bool contains(const std::vector<std::string>& list, std::string_view id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}

// A plan record must name exactly the loading pages, each with a list of ids.
bool onePerPage(const Value& table, const IdSet& pages) {
  if (!table.isRecord() || table.size() != pages.size()) return false;
  for (const auto& entry : table.asRecord()) {
    if (!pages.count(std::string(entry.name())) || !allStrings(entry.value)) return false;
  }
  return true;
}

// A known root whose owner is one of the pages.
bool ownedAmong(const OpeningState& state, const std::string& root, const std::vector<std::string>& pages) {
  auto owner = state.rootOwner.find(root);
  return owner != state.rootOwner.end() && contains(pages, owner->second);
}

// Checks the plan while filling state, and throws at the first contradiction. The state may then
// be half filled, which is harmless because beginPageLoading has not yet published it.
void readAccessPlan(const Value& access, const IdSet& pages, OpeningState& state) {
  const Value& rootPages = access["rootPages"];
  if (access["version"].stringOr("") != "read-write-roots-v1" || !onePerPage(access["requiredPages"], pages) ||
      !onePerPage(access["writableRoots"], pages) || !rootPages.isRecord()) {
    throw KovraError(ACCESS_REFUSED);
  }
  // Each root names exactly one owner, which must be a loading page. The checks below rely on this
  // map being complete.
  for (const auto& entry : rootPages.asRecord()) {
    if (!entry.value.isString() || !pages.count(std::string(entry.value.asString()))) throw KovraError(ACCESS_REFUSED);
    state.rootOwner[std::string(entry.name())] = std::string(entry.value.asString());
  }
  // Each page must own itself, require itself and be allowed to write under itself.
  for (const auto& page : pages) {
    auto owner = state.rootOwner.find(page);
    if (owner == state.rootOwner.end() || owner->second != page) throw KovraError(ACCESS_REFUSED);
    std::vector<std::string> required = stringList(access["requiredPages"][page]);
    if (!contains(required, page)) throw KovraError(ACCESS_REFUSED);
    for (const auto& other : required) {
      if (!pages.count(other)) throw KovraError(ACCESS_REFUSED);
    }
    std::vector<std::string> writable = stringList(access["writableRoots"][page]);
    if (!contains(writable, page)) throw KovraError(ACCESS_REFUSED);
    // Turns the page-to-roots lists into root-to-pages grants. A page may only write under roots
    // owned by pages it requires, so the content it edits is among what it waits for.
    for (const auto& root : writable) {
      if (!ownedAmong(state, root, required)) throw KovraError(ACCESS_REFUSED);
      state.rootGrants[root].insert(page);
    }
  }
  const Value& subtrees = access["subtrees"];
  // Without root lists, a page waits for whole pages, and hydratePage clears them one by one.
  if (subtrees.isUndefined() || subtrees.isNull()) {
    for (const auto& page : pages) {
      for (const auto& required : stringList(access["requiredPages"][page])) state.groups[page].insert(required);
    }
    return;
  }
  state.subtrees = true;
  if (!onePerPage(subtrees["pageRoots"], pages) || !onePerPage(subtrees["requiredRoots"], pages)) {
    throw KovraError(ROOTS_REFUSED);
  }
  for (const auto& page : pages) {
    std::vector<std::string> roots = stringList(subtrees["pageRoots"][page]);
    IdSet distinct(roots.begin(), roots.end());
    // Equal sizes prove there are no duplicates. The page itself is excluded because this list is
    // later compared with the page's children.
    if (distinct.size() != roots.size() || distinct.count(page)) throw KovraError(ROOTS_REFUSED);
    for (const auto& root : roots) {
      auto owner = state.rootOwner.find(root);
      if (owner == state.rootOwner.end() || owner->second != page) throw KovraError(ROOTS_REFUSED);
      state.rootsPending.insert(root);
    }
    state.pageRoots[page] = roots;
    std::vector<std::string> requiredRoots = stringList(subtrees["requiredRoots"][page]);
    std::vector<std::string> requiredPages = stringList(access["requiredPages"][page]);
    if (!contains(requiredRoots, page)) throw KovraError(ROOTS_REFUSED);
    // The group may mix page ids and root ids. With requiredRoots of P1 and r7, P1 opens only
    // after its own page delivery and the arrival of r7.
    for (const auto& root : requiredRoots) {
      if (!ownedAmong(state, root, requiredPages)) throw KovraError(ROOTS_REFUSED);
      state.groups[page].insert(root);
    }
  }
  // Checks the opposite direction: a root that rootPages assigns to a page must also appear in
  // that page's list, or it would have an owner but never be marked pending.
  for (const auto& [root, owner] : state.rootOwner) {
    if (root != owner && !contains(state.pageRoots[owner], root)) throw KovraError(ROOTS_REFUSED);
  }
  const Value& readRoots = subtrees["readRoots"];
  // The table may be left out, but an explicit null is refused because it is not a record. Listed
  // roots need not be transitive, since assertLoadedOperations follows the chain itself.
  if (!readRoots.isUndefined()) {
    if (!readRoots.isRecord()) throw KovraError(ROOTS_REFUSED);
    for (const auto& entry : readRoots.asRecord()) {
      if (!state.rootOwner.count(std::string(entry.name())) || !allStrings(entry.value)) throw KovraError(ROOTS_REFUSED);
      for (const auto& root : stringList(entry.value)) {
        if (!state.rootOwner.count(root)) throw KovraError(ROOTS_REFUSED);
      }
      state.readRoots[std::string(entry.name())] = stringList(entry.value);
    }
  }
}

// Without an access plan: pages sharing content load as one group (connected components).
void readDependencies(const KovraDocument& doc, const Value& dependencies, const IdSet& pages, OpeningState& state) {
  std::unordered_map<std::string, std::vector<std::string>> links;
  if (!dependencies.isNullish()) {
    if (!dependencies.isRecord()) throw KovraError(GRAPH_REFUSED);
    for (const auto& entry : dependencies.asRecord()) {
      const Node* page = doc.get(entry.name());
      if (!page || !page->isPage() || !allStrings(entry.value)) throw KovraError(GRAPH_REFUSED);
      links[std::string(entry.name())] = stringList(entry.value);
    }
    // Each link must be returned: if A lists B, then B needs an entry that lists A. This uses find
    // rather than operator[], which could insert into the map while it is being iterated.
    for (const auto& [page, others] : links) {
      for (const auto& other : others) {
        const Node* node = doc.get(other);
        auto back = links.find(other);
        if (!node || !node->isPage() || back == links.end() || !contains(back->second, page)) {
          throw KovraError(GRAPH_REFUSED);
        }
      }
    }
  }
  // Collects everything reachable from each unseen page, so members of a component share one
  // result and are walked once.
  IdSet seen;
  for (const auto& start : pages) {
    if (seen.count(start)) continue;
    std::vector<std::string> component{start};
    seen.insert(start);
    // Loops by index because component grows inside the loop. A page without an entry gets an
    // empty link list from operator[].
    for (std::size_t i = 0; i < component.size(); ++i) {
      for (const auto& other : links[component[i]]) {
        if (seen.insert(other).second) component.push_back(other);
      }
    }
    // Pages that are not loading still connect others but are not waited for. If A and B are
    // loading and both link to a loaded C, the walk finds A, B and C, and the group of A and of B
    // is A and B.
    IdSet group;
    for (const auto& page : component) {
      if (pages.count(page)) group.insert(page);
    }
    for (const auto& page : component) {
      if (pages.count(page)) state.groups[page] = group;
    }
  }
}

// Gathers the insert operations of one delivery, with parents ahead of their children, so that
// they can be applied in sequence.
struct Delivery {
  std::vector<Operation> inserts;
  std::size_t visited = 0;
};

// Pre-order walk of an arriving subtree; every node must be present once, carry its own
// id and the expected parent, and be new to the store.
bool collectSubtree(const KovraDocument& doc, const Value& nodes, const std::string& rootId, const std::string& parentId,
                    IdSet& seen, Delivery& out) {
  // An explicit stack keeps deep trees from exhausting the call stack. Each entry pairs a node id
  // with the parent that its record must name.
  std::vector<std::pair<std::string, std::string>> stack{{rootId, parentId}};
  while (!stack.empty()) {
    auto [id, parent] = stack.back();
    stack.pop_back();
    const Value& record = nodes[id];
    if (!record.isRecord() || record["id"].stringOr("") != id || record["parent"].stringOr("") != parent ||
        !seen.insert(id).second || doc.has(id)) {
      return false;
    }
    // A record that cannot be read is reported as a failed walk, so callers raise their own
    // message for it.
    Node node;
    try {
      node = nodeFromRecord(record);
    } catch (const KovraError&) {
      return false;
    }
    // The node is inserted without its links. The operation names the parent, and each child
    // follows with its own insert, so keeping the list as well would state the children twice.
    std::vector<std::string> children = node.children;
    node.children.clear();
    node.parent.reset();
    out.inserts.push_back(Operation::insert(std::move(node), parent, -1));
    ++out.visited;
    // Pushing in reverse makes the first child come off the stack first. For children a and b,
    // where a contains a1, the inserts are a, a1, b.
    for (auto child = children.rbegin(); child != children.rend(); ++child) stack.emplace_back(*child, id);
  }
  return true;
}

}  // namespace

// Walks pageIds_ rather than the loading set, so the result follows the document's page order.
std::vector<std::string> KovraDocument::pendingPageIds() const {
  std::vector<std::string> out;
  for (const auto& id : pageIds_) {
    if (loadingPages_.count(id)) out.push_back(id);
  }
  return out;
}

// A page counts as loaded only when its own delivery has arrived and its group is empty. Unknown
// ids give false, and a node that belongs to no page gives true.
bool KovraDocument::pageIsLoaded(std::string_view id) const {
  if (!has(id)) return false;
  const Node* page = pageOf(id);
  if (!page) return true;
  if (loadingPages_.count(page->id)) return false;
  if (!opening_) return true;
  auto group = opening_->groups.find(page->id);
  return group == opening_->groups.end() || group->second.empty();
}

// Pending sets are checked before has, because a loading page already exists in the store as an
// empty placeholder.
bool KovraDocument::dependencyRootIsLoaded(std::string_view id) const {
  std::string key(id);
  if (loadingPages_.count(key)) return false;
  if (opening_ && opening_->rootsPending.count(key)) return false;
  return has(id);
}

double KovraDocument::taskNumberFloor() const noexcept { return opening_ && !isComplete() ? opening_->taskFloor : 0; }

// The pages must already exist as childless placeholders, whose fields later act as the pinned
// index that arriving pages are compared with.
void KovraDocument::beginPageLoading(const std::vector<std::string>& ids, double floor, const Value& dependencies,
                                     const Value& access) {
  IdSet pages(ids.begin(), ids.end());
  // Refuses a second start while loading is under way, and duplicate ids. The floor must be a
  // whole number from 0 to 2^53 - 1, the range in which a double holds each integer exactly.
  bool valid = isComplete() && pages.size() == ids.size() && std::isfinite(floor) && floor >= 0 &&
               floor == std::floor(floor) && floor <= 9007199254740991.0;
  for (const auto& id : ids) {
    const Node* page = get(id);
    valid = valid && page && page->isPage() && page->children.empty();
  }
  if (!valid) throw KovraError(INDEX_REFUSED);
  // The state is built aside and published only after the readers succeed, so a refused plan
  // leaves the document unchanged.
  auto state = std::make_shared<OpeningState>();
  state->taskFloor = floor;
  // An access plan takes precedence; dependencies is read only when access is not a record.
  if (access.isRecord()) {
    state->hasAccess = true;
    readAccessPlan(access, pages, *state);
  } else {
    readDependencies(*this, dependencies, pages, *state);
  }
  opening_ = std::move(state);
  loadingPages_ = std::move(pages);
}

// Returns false for a page that is not loading, so a repeated delivery has no effect. Otherwise
// the data is checked in full before anything changes, and a mismatch throws.
bool KovraDocument::hydratePage(std::string_view pageId, const Value& data) {
  std::string id(pageId);
  if (!loadingPages_.count(id)) return false;
  if (!data["meta"]["schemaVersion"].isUndefined()) assertDocumentSchemaVersion(data["meta"]["schemaVersion"]);
  const Value& nodes = data["nodes"];
  const Value& record = nodes[id];
  bool matches = data["pageOrder"].size() == 1 && data["pageOrder"][0].stringOr("") == id && record.isRecord() &&
                 record["type"].stringOr("") == "page" && record["parent"].isNull();
  std::vector<std::string> children;
  if (matches) {
    try {
      // Compares only the page's own fields with the placeholder. The arriving children are saved
      // and then cleared, since the placeholder has none or only roots that came early. Fields
      // absent from the record are read as defaults.
      Node arriving = nodeFromRecord(record, true);
      children = arriving.children;
      arriving.children.clear();
      arriving.parent.reset();
      Node pinned = expect(id);
      pinned.children.clear();
      matches = nodesEqual(arriving, pinned);
    } catch (const KovraError&) {
      matches = false;
    }
  }
  if (!matches) throw KovraError("The arriving page does not match its pinned index.");

  Delivery delivery;
  // Starts with the page id, so the page's own record is not counted as a stray layer below.
  IdSet seen{id};
  std::vector<std::string> freshRoots;
  if (opening_ && opening_->subtrees) {
    // The order must match as well as the ids, because hydrateRoots places roots by their rank in
    // this list.
    if (children != opening_->pageRoots[id]) throw KovraError("The arriving page does not match its pinned dependency roots.");
    for (const auto& root : children) {
      // Roots that arrived on their own, or that come later on their own, are skipped.
      if (has(root) || nodes[root].isUndefined()) continue;
      if (!collectSubtree(*this, nodes, root, id, seen, delivery)) {
        throw KovraError("The arriving dependency subtree contains an unavailable or conflicting layer.");
      }
      freshRoots.push_back(root);
    }
  } else {
    for (const auto& child : children) {
      if (!collectSubtree(*this, nodes, child, id, seen, delivery)) {
        throw KovraError("The arriving page contains an unavailable or conflicting layer.");
      }
    }
    // A declared root must be a direct child of its page. Finding it deeper in the subtree is not
    // enough.
    if (opening_ && opening_->hasAccess) {
      for (const auto& [root, owner] : opening_->rootOwner) {
        if (owner == id && root != id && !contains(children, root)) {
          throw KovraError("The arriving page does not contain its declared dependency roots.");
        }
      }
    }
  }
  bool rootLevel = opening_ && opening_->subtrees;
  // Each record must have been visited by a walk. With root lists, records already in the store
  // are tolerated too, since a page delivery may repeat roots that came earlier.
  for (const auto& entry : nodes.asRecord()) {
    if (!seen.count(std::string(entry.name())) && !(rootLevel && has(entry.name()))) {
      throw KovraError("The arriving page contains layers outside its subtree.");
    }
  }

  // Both members are saved because they change before apply runs; whatever apply reaches then sees
  // this page as arrived.
  IdSet loadingBefore = loadingPages_;
  std::shared_ptr<OpeningState> openingBefore = opening_;
  // Changes go into a copy, so openingBefore keeps its groups and pending roots untouched.
  auto next = std::make_shared<OpeningState>(*opening_);
  loadingPages_.erase(id);
  // The page may be awaited by several groups, so it is removed from each of them.
  for (auto& [page, group] : next->groups) group.erase(id);
  for (const auto& root : freshRoots) {
    next->rootsPending.erase(root);
    for (auto& [page, group] : next->groups) group.erase(root);
  }
  opening_ = loadingPages_.empty() ? nullptr : next;
  try {
    apply(std::move(delivery.inserts), "Load page", "load");
  } catch (...) {
    // Restores the page to loading if apply throws, so the same page can be delivered again.
    loadingPages_ = std::move(loadingBefore);
    opening_ = std::move(openingBefore);
    throw;
  }
  return true;
}

bool KovraDocument::hydrateRoot(std::string_view page, std::string_view root, const Value& nodes) {
  return hydrateRoots(page, {std::string(root)}, nodes);
}

// Inserts roots ahead of, or independently of, their page's own delivery. Returns false when none
// of them is still pending, and throws when a root is repeated, is the page itself or belongs to
// another page.
bool KovraDocument::hydrateRoots(std::string_view pageId, const std::vector<std::string>& roots, const Value& nodes) {
  std::string page(pageId);
  IdSet distinct(roots.begin(), roots.end());
  bool owned = opening_ && opening_->subtrees && distinct.size() == roots.size();
  for (const auto& root : roots) {
    // The default iterator is only a filler: once owned is false, the && chain on the next line
    // stops before looking at it.
    auto owner = owned ? opening_->rootOwner.find(root) : decltype(opening_->rootOwner)::iterator{};
    owned = owned && root != page && owner != opening_->rootOwner.end() && owner->second == page;
  }
  if (!owned) throw KovraError("The arriving dependency root has no pinned owner.");
  std::vector<std::string> fresh;
  // Roots that arrived earlier are dropped from the work, so only pending ones are walked and
  // inserted.
  for (const auto& root : roots) {
    if (opening_->rootsPending.count(root)) fresh.push_back(root);
  }
  if (fresh.empty()) return false;
  const std::vector<std::string>& pinned = opening_->pageRoots[page];
  // Gives the position in the pinned order, or -1 for a child that the plan does not list.
  auto rank = [&](const std::string& id) -> std::int64_t {
    auto at = std::find(pinned.begin(), pinned.end(), id);
    return at == pinned.end() ? -1 : at - pinned.begin();
  };
  // A working copy of the children, updated after each root so that later positions account for
  // earlier inserts.
  std::vector<std::string> current = expect(page).children;
  Delivery delivery;
  IdSet seen;
  for (const auto& root : fresh) {
    std::int64_t mine = rank(root);
    if (mine < 0) throw KovraError("The arriving dependency root is outside its pinned page.");
    // Position among the page's children: before the first child pinned after this root.
    bool ordered = std::is_sorted(current.begin(), current.end(), [&](const std::string& a, const std::string& b) {
      return rank(a) < rank(b);
    }) && std::none_of(current.begin(), current.end(), [&](const std::string& c) { return rank(c) < 0; });
    std::size_t index = current.size();
    // Binary search needs children sorted by rank. With pinned order a, b, c, d and current
    // children a, d, root c has rank 2 and lands at index 1, giving a, c, d. A following b then
    // also lands at 1.
    if (ordered) {
      index = static_cast<std::size_t>(std::upper_bound(current.begin(), current.end(), mine,
                                                        [&](std::int64_t r, const std::string& c) { return r < rank(c); }) -
                                       current.begin());
    } else {
      // When children were reordered or include unlisted ones, the first child with a higher rank
      // decides. For children d, x, a with ranks 3, -1, 0, root c goes to index 0. Without such a
      // child it goes to the end.
      for (std::size_t i = 0; i < current.size(); ++i) {
        if (rank(current[i]) > mine) {
          index = i;
          break;
        }
      }
    }
    // collectSubtree emits the root's insert first, so this slot is the one that receives the
    // computed index. The root's descendants keep the value set by the walk.
    std::size_t first = delivery.inserts.size();
    if (!collectSubtree(*this, nodes, root, page, seen, delivery)) {
      throw KovraError("The arriving dependency subtree contains an unavailable or conflicting layer.");
    }
    delivery.inserts[first].index = static_cast<std::int32_t>(index);
    current.insert(current.begin() + static_cast<std::ptrdiff_t>(index), root);
  }
  // seen holds just the walked nodes, so equal sizes mean that nodes contains no record beyond the
  // fresh subtrees.
  if (nodes.size() != seen.size()) throw KovraError("The arriving dependency contains layers outside its subtree.");

  // Same copy and rollback as in hydratePage, but loadingPages_ stays as it is: the arrival of
  // roots does not make their page loaded.
  std::shared_ptr<OpeningState> before = opening_;
  auto next = std::make_shared<OpeningState>(*opening_);
  for (const auto& root : fresh) {
    next->rootsPending.erase(root);
    for (auto& [p, group] : next->groups) group.erase(root);
  }
  opening_ = next;
  try {
    apply(std::move(delivery.inserts), "Load page", "load");
  } catch (...) {
    opening_ = std::move(before);
    throw;
  }
  return true;
}

// Throws on the first operation that touches content still to come, and does nothing once the
// document is complete. It changes nothing itself, so each lookup sees the store as it was before
// the batch.
void KovraDocument::assertLoadedOperations(const std::vector<Operation>& ops) const {
  if (isComplete()) return;
  // Without an access plan the check is per page: the edited node, and the target parent of an
  // insert or move, must lie in a loaded page.
  if (!opening_ || !opening_->hasAccess) {
    auto check = [&](std::string_view id) {
      // Ids missing from the store pass, which lets a batch edit nodes that it inserts itself.
      if (has(id) && !pageIsLoaded(id)) throw KovraError(PAGE_LOADING);
    };
    for (const auto& op : ops) {
      if (op.t == OpKind::insert) {
        if (op.parent) check(*op.parent);
      } else {
        check(op.id);
        if (op.t == OpKind::move && op.parent) check(*op.parent);
      }
    }
    return;
  }
  const OpeningState& state = *opening_;
  // Same rule as pageIsLoaded, but for an id already known to be a page.
  auto pageReady = [&](const std::string& page) {
    if (loadingPages_.count(page)) return false;
    auto group = state.groups.find(page);
    return group == state.groups.end() || group->second.empty();
  };
  // Nodes inserted earlier in the batch are not in the store yet, so their right to be edited is
  // remembered here.
  IdSet inserted;
  std::unordered_map<std::string, bool> memo;
  // Climbs from a node towards its page until a root grants access, and caches each answer so that
  // siblings do not repeat the climb. An id that is not in the store and has no grant is not
  // writable.
  std::function<bool(const std::string&)> writable = [&](const std::string& id) -> bool {
    auto known = memo.find(id);
    if (known != memo.end()) return known->second;
    bool result = false;
    auto grants = state.rootGrants.find(id);
    // One ready page is enough. If pages A and B may both write under a root and only A is ready,
    // the root is writable.
    if (grants != state.rootGrants.end() &&
        std::any_of(grants->second.begin(), grants->second.end(), pageReady)) {
      result = true;
    } else if (const Node* node = get(id)) {
      // A page without a ready grant is writable only if the plan does not mention it, meaning it
      // was not among the pages being loaded.
      if (node->isPage()) {
        result = !state.rootOwner.count(id);
      } else if (node->parent) {
        result = writable(*node->parent);
      }
    }
    memo[id] = result;
    return result;
  };
  // An empty id means no component and passes. Without root lists, presence in the store is
  // enough.
  auto readableComponent = [&](std::string_view componentId) {
    if (componentId.empty()) return;
    if (!has(componentId)) throw KovraError(COMPONENT_LOADING);
    if (!state.subtrees) return;
    // The component's top-level root and every root needed to read it must have arrived.
    const Node* top = get(componentId);
    const Node* page = pageOf(componentId);
    while (top && top->parent && page && *top->parent != page->id) top = get(*top->parent);
    std::vector<std::string> needed;
    if (top) needed.push_back(top->id);
    IdSet seen;
    // Follows readRoots transitively. The index loop allows needed to grow, and seen stops roots
    // that refer to each other from looping forever.
    for (std::size_t i = 0; i < needed.size(); ++i) {
      if (!seen.insert(needed[i]).second) continue;
      if (state.rootsPending.count(needed[i])) throw KovraError(COMPONENT_SOURCE_LOADING);
      auto reads = state.readRoots.find(needed[i]);
      if (reads != state.readRoots.end()) needed.insert(needed.end(), reads->second.begin(), reads->second.end());
    }
  };
  // Finds the components an operation would make the document read, which can sit under roots
  // other than the one being edited.
  auto componentsNamedBy = [&](const Operation& op) {
    if (op.t == OpKind::insert && op.node && op.node->type == NodeType::instance) {
      readableComponent(op.node->text(Field::componentId));
    }
    if (op.t != OpKind::set) return;
    std::string_view key = op.keyName();
    if (key == "componentId") readableComponent(op.value.asString());
    // New property values are applied to the instance's current component, so that component must
    // be readable even though the operation does not name it.
    if (key == "propertyValues" || key == "componentId") {
      if (const Node* node = get(op.id)) {
        if (node->type == NodeType::instance) readableComponent(key == "componentId" ? op.value.asString() : node->text(Field::componentId));
      }
    }
    if (key == "overrides") {
      for (const auto& entry : op.value.asRecord()) readableComponent(entry.value["componentId"].stringOr(""));
    }
    // Only instance-swap properties hold a component id as their default value; other kinds are
    // passed over.
    if (key == "properties") {
      for (const Value& property : op.value.asList()) {
        if (property["type"].stringOr("") == "instance-swap") readableComponent(property["defaultValue"].stringOr(""));
      }
    }
  };
  for (const auto& op : ops) {
    if (op.t == OpKind::insert) {
      // An insert without a parent is allowed. A parent inserted earlier in the batch is looked up
      // in memo, since writable could not find it in the store.
      bool ok = op.parent ? (inserted.count(*op.parent) ? memo[*op.parent] : writable(*op.parent)) : true;
      if (!ok) throw KovraError(DEPENDENCY_LOADING);
      inserted.insert(op.id);
      // Marks the new node as writable, so later operations in the batch can edit it or insert
      // beneath it.
      memo[op.id] = true;
    } else {
      bool ok = inserted.count(op.id) ? memo[op.id] : writable(op.id);
      // A move needs write access at both ends: to the node itself and to its new parent.
      if (ok && op.t == OpKind::move && op.parent) ok = inserted.count(*op.parent) ? memo[*op.parent] : writable(*op.parent);
      // State and data on a page are refused until the document is complete, even if that page is
      // ready. The test precedes the general one, so the more specific message is reported.
      if (op.t == OpKind::set && (op.keyName() == "state" || op.keyName() == "data")) {
        const Node* node = get(op.id);
        if (node && node->isPage()) throw KovraError(SHARED_DATA_LOADING);
      }
      if (!ok) throw KovraError(DEPENDENCY_LOADING);
    }
    // Runs after the write check, so an operation that fails both reports the missing dependency
    // first.
    componentsNamedBy(op);
  }
}

}  // namespace kovra
