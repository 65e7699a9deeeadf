/*
 * Turns a store into plain JSON values or insert operations, and builds stores from JSON or from
 * nodes that are already parsed. Loading from JSON is strict: nodes go in one by one, then the
 * page order, and then checkInvariants and the property source check must pass or the load throws.
 * adoptNodes takes a finished node list instead and leaves its tree links unchecked. Saving,
 * listing operations and forking first demand a completely loaded document.
 */
#include "kovra/document-model/document.hpp"

#include <algorithm>
#include <unordered_set>

#include "kovra/document-model/property-sources.hpp"
#include "document-internal.hpp"

namespace kovra {

using namespace detail;

// ---- conversion ----

void KovraDocument::assertComplete() const {
  // Pages that have not arrived yet look like empty ones, so a partly loaded document must not be
  // passed on as if it were whole.
  if (!isComplete()) throw KovraError(STILL_LOADING);
}

Value KovraDocument::toJSON() const {
  assertComplete();
  // The page order is stored as its own list because the node record follows the table's order,
  // which says nothing about pages.
  List order;
  order.reserve(pageIds_.size());
  for (const auto& id : pageIds_) order.push_back(Value(id));
  Record nodes;
  nodes.reserve(nodes_->size());
  nodes_->forEach([&](const Node& node) { nodes.append(node.id, nodeToRecord(node)); });
  return Record{{"meta", meta.toValue()}, {"pageOrder", Value(std::move(order))}, {"nodes", Value(std::move(nodes))}};
}

// Takes over the nodes without testing parents, children or page order, so the caller must hand in
// a consistent tree, as the file reader does with its repaired nodes.
KovraDocument KovraDocument::adoptNodes(const Value& meta, std::vector<Node> nodes,
                                        std::vector<std::string> pageOrder, const AdoptOptions& options) {
  KovraDocument doc(meta);
  // The constructor copied whatever version the metadata named; the store holds nodes in the
  // current form, so the version has to match that.
  doc.meta.schemaVersion = SCHEMA_VERSION;
  // nodesWith takes a non-null set as fully built and returns it without a scan, so every set
  // created here must be filled by the loop below. anyBuilt makes later inserts and removals
  // maintain them.
  if (options.prepareIndexes) {
    for (auto& set : doc.indexes_->sets) set = std::make_unique<IdSet>();
    doc.indexes_->anyBuilt = true;
  }
  bool hasComponents = false;  // property sources live on components and instances only
  for (const Node& node : nodes) {
    paceWork(options.pacer);
    hasComponents = hasComponents || node.type == NodeType::component || node.type == NodeType::instance;
    if (options.prepareIndexes) {
      for (std::size_t i = 0; i < STORE_INDEX_COUNT; ++i) {
        if (nodeInIndex(i, node)) doc.indexes_->sets[i]->insert(node.id);
      }
    }
  }
  // The list is moved away here, which is why the loop above has already read the types and filled
  // the indexes.
  doc.nodes_->adopt(std::move(nodes), options.pacer);
  doc.pageIds_ = std::move(pageOrder);
  if (hasComponents) validateDocumentPropertySources(doc);
  return doc;
}

KovraDocument KovraDocument::fromJSON(const Value& data) { return fromJSONPaced(data, nullptr); }

KovraDocument KovraDocument::fromJSONAsync(const Value& data, const LoadPacing& pacing) {
  return runPaced(pacing, [&](LoadPacer& pacer) { return fromJSONPaced(data, &pacer); });
}

// Unlike the file reader, this path neither migrates nor repairs: the first mismatch throws. A
// null pacer means the read runs straight through.
KovraDocument KovraDocument::fromJSONPaced(const Value& data, LoadPacer* pacer) {
  if (!data.isRecord()) throw KovraError("Not a Kovra document: expected a record with meta, pageOrder and nodes.");
  const Value& metaValue = data["meta"];
  // Checked before the constructor runs, since that casts the number to int without a range test.
  if (!metaValue["schemaVersion"].isUndefined()) assertDocumentSchemaVersion(metaValue["schemaVersion"]);
  KovraDocument doc(metaValue);
  doc.meta.schemaVersion = SCHEMA_VERSION;
  for (const auto& entry : data["nodes"].asRecord()) {
    paceWork(pacer);
    Node node = nodeFromRecord(entry.value);
    if (node.id != entry.name()) {
      throw KovraError("The node stored under " + std::string(entry.name()) + " has the id " + node.id + ".");
    }
    // The id equals its key at this point, so a repeat means that the same key occurs twice in the
    // record.
    if (doc.has(node.id)) throw KovraError("Duplicate node id: " + node.id);
    doc.nodes_->insert(std::move(node));
  }
  for (const Value& id : data["pageOrder"].asList()) doc.pageIds_.emplace_back(id.asString());
  // Links can only be judged once all nodes and the page order are in, because a child may be
  // stored before its parent.
  std::string problem = doc.checkInvariants();
  if (!problem.empty()) throw KovraError("The document is damaged: " + problem);
  validateDocumentPropertySources(doc);
  return doc;
}

// Returns the first problem found as the end of a sentence, or an empty string for a sound tree.
// The first pass follows links from child to parent, the second from parent to child, and a last
// walk looks for nodes that no page reaches.
std::string KovraDocument::checkInvariants() const {
  std::unordered_set<std::string_view> listedPages;
  for (const auto& id : pageIds_) {
    const Node* page = get(id);
    if (!page) return "the page order lists " + id + ", which does not exist.";
    if (!page->isPage()) return "the page order lists " + id + ", which is not a page.";
    if (!listedPages.insert(id).second) return "the page order lists " + id + " twice.";
  }
  std::unordered_set<std::string_view> listedChildren;
  std::string problem;
  nodes_->forEach([&](const Node& node) {
    // forEach cannot be stopped from here, so the remaining nodes are passed over and the first
    // problem is kept.
    if (!problem.empty()) return;
    if (!node.parent) {
      if (!node.isPage()) problem = "node " + node.id + " has no parent but is not a page.";
      else if (!listedPages.count(node.id)) problem = "page " + node.id + " is missing from the page order.";
      return;
    }
    if (node.isPage()) {
      problem = "page " + node.id + " has a parent.";
      return;
    }
    const Node* parent = get(*node.parent);
    if (!parent) {
      problem = "the parent " + *node.parent + " of " + node.id + " does not exist.";
    } else if (std::find(parent->children.begin(), parent->children.end(), node.id) == parent->children.end()) {
      problem = "node " + node.id + " is missing from the children of its parent " + *node.parent + ".";
    }
  });
  if (!problem.empty()) return problem;
  nodes_->forEach([&](const Node& node) {
    if (!problem.empty()) return;
    if (!node.children.empty() && !isContainerType(node.type)) {
      problem = "node " + node.id + " (" + std::string(node.typeName()) + ") has children.";
      return;
    }
    for (const auto& childId : node.children) {
      const Node* child = get(childId);
      if (!child) {
        problem = "node " + node.id + " lists a child " + childId + " that does not exist.";
      } else if (child->parent != node.id) {
        // A child without a parent lands here too, since an empty optional is unequal to any id.
        problem = "node " + node.id + " lists " + childId + ", whose parent is another node.";
      } else if (!listedChildren.insert(childId).second) {
        // The parent already matched, so a repeat can only come from this same list: with children
        // [a, a] the second a fails to insert.
        problem = "node " + childId + " is listed twice as a child.";
      }
      if (!problem.empty()) return;
    }
  });
  if (!problem.empty()) return problem;
  // Every node reaches a page: each parent lists its child exactly once and each child
  // names that parent, so a cycle would be a closed loop that no page reaches.
  std::size_t reached = 0;
  for (const auto& id : pageIds_) {
    walk(id, [&](const Node&, int) {
      ++reached;
      return true;
    });
  }
  // With page p and two groups x and y that are each other's parent and child, both passes
  // succeed, yet the walk reaches 1 node of 3.
  if (reached != size()) return "some nodes form a cycle and belong to no page.";
  return {};
}

// Copies nodes, page order, built indexes, clock and id factory, so operations can be replayed
// without touching this document. Listeners are left behind, so changes to the fork reach none of
// them.
KovraDocument KovraDocument::forkForReplayValidation() const {
  assertComplete();
  KovraDocument fork(meta.toValue());
  fork.nodes_ = std::make_unique<detail::NodeTable>(*nodes_);
  fork.pageIds_ = pageIds_;
  for (std::size_t i = 0; i < detail::STORE_INDEX_COUNT; ++i) {
    if (indexes_->sets[i]) fork.indexes_->sets[i] = std::make_unique<IdSet>(*indexes_->sets[i]);
  }
  fork.indexes_->anyBuilt = indexes_->anyBuilt;
  fork.clock_ = clock_;
  fork.idFactory_ = idFactory_;
  return fork;
}

// Lists inserts that rebuild the document in an empty store, parents before children and siblings
// in ascending index. The stack holds raw node pointers across yieldTo, so the document must not
// change during that callback.
std::vector<Operation> documentOpsYielding(const KovraDocument& doc, std::size_t slice,
                                           const std::function<void()>& yieldTo) {
  doc.assertComplete();
  std::vector<Operation> ops;
  ops.reserve(doc.size());
  std::int64_t pageIndex = 0;
  std::size_t sinceYield = 0;
  for (const auto& pageId : doc.pageOrder()) {
    std::vector<std::pair<const Node*, std::int64_t>> stack;
    if (const Node* page = doc.get(pageId)) stack.emplace_back(page, pageIndex);
    ++pageIndex;
    while (!stack.empty()) {
      // With a slice of 2 the callback runs before the third operation, the fifth and so on; a
      // slice of 0 never yields.
      if (slice > 0 && sinceYield == slice) {
        if (yieldTo) yieldTo();
        sinceYield = 0;
      }
      auto [node, index] = stack.back();
      stack.pop_back();
      Node copy = *node;
      // insertNode rejects listed children that do not exist yet, so each child arrives through
      // its own operation and is added to the list by it.
      copy.children.clear();
      ops.push_back(Operation::insert(std::move(copy), node->parent, index));
      ++sinceYield;
      for (std::size_t i = node->children.size(); i-- > 0;) {
        if (const Node* child = doc.get(node->children[i])) stack.emplace_back(child, static_cast<std::int64_t>(i));
      }
    }
  }
  return ops;
}

std::vector<Operation> documentOps(const KovraDocument& doc) { return documentOpsYielding(doc, 0); }

// Finds text nodes with a frozen value for which an operation sets one of FREEZE_DROPPING_KEYS,
// and returns extra operations that set frozen to null. It reads the document as it stands before
// the given operations.
std::vector<Operation> dropFreezeOps(const KovraDocument& doc, const std::vector<Operation>& ops) {
  std::vector<Operation> extra;
  std::unordered_set<std::string_view> done;
  for (const auto& op : ops) {
    if (op.t != OpKind::set || op.keyName() == "frozen") continue;
    if (std::find(FREEZE_DROPPING_KEYS.begin(), FREEZE_DROPPING_KEYS.end(), op.keyName()) == FREEZE_DROPPING_KEYS.end()) {
      continue;
    }
    const Node* node = doc.get(op.id);
    if (!node || node->type != NodeType::text || node->get(Field::frozen).isNullish()) continue;
    // One reset per node is enough, however many of its keys the batch sets.
    if (done.insert(op.id).second) extra.push_back(Operation::set(op.id, "frozen", Value(nullptr)));
  }
  return extra;
}

}  // namespace kovra
