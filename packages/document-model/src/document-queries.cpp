/*
 * Answers questions about the tree and keeps the secondary indexes that make some of them quick.
 * Lookups go through the node table by id; list queries leave out ids without a node, while expect
 * and mutableNode throw. Climbs towards the page are capped and walks downwards remember visited
 * nodes, so even a damaged tree with a cycle ends. An index is built on the first nodesWith call
 * and from then on maintained by the insert, remove and update hooks.
 */
#include "kovra/document-model/document.hpp"

#include <algorithm>
#include <unordered_set>

#include "document-internal.hpp"

namespace kovra {

using namespace detail;

const Node* KovraDocument::get(std::string_view id) const noexcept { return nodes_->find(id); }

const Node& KovraDocument::expect(std::string_view id) const {
  const Node* node = get(id);
  if (!node) notFound(id);
  return *node;
}

Node& KovraDocument::mutableNode(std::string_view id) {
  Node* node = nodes_->find(id);
  if (!node) notFound(id);
  return *node;
}

// The pointers lead to the stored nodes themselves, in the table's order rather than page order.
std::vector<const Node*> KovraDocument::allNodes() const {
  std::vector<const Node*> result;
  result.reserve(nodes_->size());
  nodes_->forEach([&](const Node& node) { result.push_back(&node); });
  return result;
}

void KovraDocument::forEachNode(const std::function<void(const Node&)>& visit) const { nodes_->forEach(visit); }

std::vector<const Node*> KovraDocument::pages() const {
  std::vector<const Node*> result;
  for (const auto& id : pageIds_) {
    if (const Node* page = get(id)) result.push_back(page);
  }
  return result;
}

std::vector<const Node*> KovraDocument::children(std::string_view id) const {
  std::vector<const Node*> result;
  const Node* node = get(id);
  if (!node) return result;
  for (const auto& childId : node->children) {
    if (const Node* child = get(childId)) result.push_back(child);
  }
  return result;
}

const Node* KovraDocument::parentOf(std::string_view id) const noexcept {
  const Node* node = get(id);
  return node && node->parent ? get(*node->parent) : nullptr;
}

// A page is its own answer. A broken parent link, or a climb of MAX_CLIMB steps without meeting a
// page, gives null.
const Node* KovraDocument::pageOf(std::string_view id) const noexcept {
  const Node* node = get(id);
  for (int steps = 0; node && steps < MAX_CLIMB; ++steps) {
    if (node->isPage()) return node;
    if (!node->parent) return nullptr;
    node = get(*node->parent);
  }
  return nullptr;
}

// Nearest parent first, without the node itself.
std::vector<const Node*> KovraDocument::ancestors(std::string_view id) const {
  std::vector<const Node*> result;
  const Node* node = get(id);
  for (int steps = 0; node && node->parent && steps < MAX_CLIMB; ++steps) {
    node = get(*node->parent);
    if (node) result.push_back(node);
  }
  return result;
}

bool KovraDocument::isAncestorOf(std::string_view ancestorId, std::string_view descendantId) const noexcept {
  const Node* node = get(descendantId);
  for (int steps = 0; node && node->parent && steps < MAX_CLIMB; ++steps) {
    // The id is compared before the parent is looked up, so a parent that is named but absent
    // still counts. A node is not its own ancestor, which is why the cycle checks in insertNode
    // and moveNode compare equal ids separately.
    if (*node->parent == ancestorId) return true;
    node = get(*node->parent);
  }
  return false;
}

// Visits parents before children and siblings in order. Returning false from visit skips that
// node's children but does not end the walk.
void KovraDocument::walk(std::string_view rootId, const std::function<bool(const Node&, int)>& visit) const {
  std::vector<std::pair<const Node*, int>> stack;
  std::unordered_set<const Node*> visited;
  if (const Node* root = get(rootId)) stack.emplace_back(root, 0);
  while (!stack.empty()) {
    auto [node, depth] = stack.back();
    stack.pop_back();
    if (!visited.insert(node).second) continue;
    if (!visit(*node, depth)) continue;
    // Pushed in reverse because the stack hands back the last entry first: for children [a, b], a
    // and its whole subtree come before b.
    for (auto child = node->children.rbegin(); child != node->children.rend(); ++child) {
      if (const Node* childNode = get(*child)) stack.emplace_back(childNode, depth + 1);
    }
  }
}

std::size_t KovraDocument::descendantCount(std::string_view id) const {
  // The largest limit that still leaves room for the limit + 1 which the counting method may
  // return.
  return descendantCountUpTo(id, SIZE_MAX - 1);
}

// Counts without the root and gives up as soon as the limit is passed: with a limit of 5, a result
// of 6 means "more than 5", not exactly 6.
std::size_t KovraDocument::descendantCountUpTo(std::string_view id, std::size_t limit) const {
  const Node* root = get(id);
  if (!root) return 0;
  std::size_t count = 0;
  std::vector<const Node*> stack{root};
  std::unordered_set<const Node*> visited{root};
  while (!stack.empty()) {
    const Node* node = stack.back();
    stack.pop_back();
    for (const auto& childId : node->children) {
      const Node* child = get(childId);
      if (!child || !visited.insert(child).second) continue;
      if (++count > limit) return count;
      stack.push_back(child);
    }
  }
  return count;
}

// ---- secondary indexes ----

const IdSet& KovraDocument::nodesWith(std::string_view name) const {
  // Shared by all unknown names, so that a reference can be returned for them too.
  static const IdSet EMPTY;
  auto which = detail::storeIndexFromName(name);
  if (!which) return EMPTY;
  auto& slot = indexes_->sets[*which];
  // The first request pays for a scan of all nodes. The returned reference is the live set, so
  // later changes to the document show up in it, and a caller that edits while iterating should
  // copy it first.
  if (!slot) {
    slot = std::make_unique<IdSet>();
    indexes_->anyBuilt = true;
    nodes_->forEach([&](const Node& node) {
      if (detail::nodeInIndex(*which, node)) slot->insert(node.id);
    });
  }
  return *slot;
}

void KovraDocument::indexInsert(const Node& node) {
  if (!indexes_->anyBuilt) return;
  for (std::size_t i = 0; i < detail::STORE_INDEX_COUNT; ++i) {
    // Sets that were not requested stay null; their later scan will find this node anyway.
    auto& slot = indexes_->sets[i];
    if (slot && detail::nodeInIndex(i, node)) slot->insert(node.id);
  }
}

// Needs only the id, because removeNode calls it after the node has left the table.
void KovraDocument::indexRemove(const std::string& id) {
  if (!indexes_->anyBuilt) return;
  for (auto& slot : indexes_->sets) {
    if (slot) slot->erase(id);
  }
}

// Call this after the write, since membership is judged from the node's new value. Only the index
// named like the key is refreshed.
void KovraDocument::indexUpdate(const Node& node, std::string_view key) {
  auto which = detail::storeIndexFromName(key);
  if (!which) return;
  auto& slot = indexes_->sets[*which];
  if (!slot) return;
  if (detail::nodeInIndex(*which, node)) {
    slot->insert(node.id);
  } else {
    slot->erase(node.id);
  }
}

}  // namespace kovra
