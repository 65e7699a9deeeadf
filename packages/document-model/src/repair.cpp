#include "kovra/document-model/repair.hpp"

#include <algorithm>
#include <cstring>

#include "kovra/document-model/document.hpp"
#include "kovra/document-model/json.hpp"
#include "kovra/document-model/load-pacing.hpp"
#include "node-templates.hpp"

namespace kovra {
namespace {

// An id as it appears in a message: strings as they are, anything else as JSON text.
std::string idText(const Value& id) { return id.isString() ? std::string(id.asString()) : toJson(id); }

constexpr std::uint32_t NONE = ~0u;

// A hash of a node id, eight bytes at a time (ids are short).
std::uint64_t hashId(std::string_view id) noexcept {
  std::uint64_t hash = 0x9E3779B97F4A7C15u ^ id.size();
  const char* p = id.data();
  std::size_t left = id.size();
  for (; left >= 8; p += 8, left -= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    hash = (hash ^ word) * 0xFF51AFD7ED558CCDu;
    hash ^= hash >> 29;
  }
  std::uint64_t tail = 0;
  for (std::size_t i = 0; i < left; ++i) tail |= std::uint64_t(static_cast<unsigned char>(p[i])) << (8 * i);
  hash = (hash ^ tail) * 0xC4CEB9FE1A85EC53u;
  return hash ^ (hash >> 32);
}

// Node positions by id: open addressing over stored hashes, one probe run per lookup.
// (std::unordered_map spent more time on its bucket chains than the rest of repair.)
class IdIndex {
 public:
  explicit IdIndex(const std::vector<Node>& nodes) : nodes_(nodes) {}
  void reserve(std::size_t count) {
    std::size_t capacity = 16;
    while (capacity < count * 2) capacity *= 2;
    slots_.assign(capacity, Slot{0, NONE});
    mask_ = capacity - 1;
  }
  /// Fetches the index line an id with this hash starts at (a lookup soon follows).
  void prefetch(std::uint64_t hash) const noexcept {
    if (!slots_.empty()) __builtin_prefetch(&slots_[hash & mask_]);
  }
  /// False when another node has the same id.
  bool insert(std::uint32_t position, std::uint64_t hash) noexcept {
    const std::string& id = nodes_[position].id;
    auto tag = static_cast<std::uint32_t>(hash >> 32);
    for (std::size_t at = hash & mask_;; at = (at + 1) & mask_) {
      Slot& slot = slots_[at];
      if (slot.position == NONE) {
        slot = Slot{tag, position};
        return true;
      }
      if (slot.tag == tag && nodes_[slot.position].id == id) return false;
    }
  }
  std::uint32_t find(std::string_view id) const noexcept { return find(id, hashId(id)); }
  std::uint32_t find(std::string_view id, std::uint64_t hash) const noexcept {
    if (slots_.empty()) return NONE;
    auto tag = static_cast<std::uint32_t>(hash >> 32);
    for (std::size_t at = hash & mask_;; at = (at + 1) & mask_) {
      const Slot& slot = slots_[at];
      if (slot.position == NONE) return NONE;
      if (slot.tag == tag && nodes_[slot.position].id == id) return slot.position;
    }
  }

 private:
  struct Slot {
    std::uint32_t tag;  // the high half of the id's hash
    std::uint32_t position;
  };
  const std::vector<Node>& nodes_;
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
};

struct Repair {
  Repair(std::vector<std::string>& out, LoadPacer* pacer) : warnings(out), pacer(pacer), index(nodes) {}

  std::vector<std::string>& warnings;
  LoadPacer* pacer;  // a cooperative load counts every node visited in every step
  std::vector<Node> nodes;
  IdIndex index;
  // Child links as positions: node i's children are links[firstLink[i] .. firstLink[i] + linkCount[i]),
  // parallel to nodes[i].children.
  std::vector<std::uint32_t> links, firstLink, linkCount;
  std::vector<std::uint32_t> parentOf;  // after claiming: the claiming node, NONE for pages
  std::vector<bool> removed;

  void warn(std::string message) { warnings.push_back(std::move(message)); }
  void pace() { paceWork(pacer); }

  // Step 1 and the per-node part of step 2: expansion, malformed records, backfilling.
  void expand(const Record& stored, bool compacted) {
    nodes.reserve(stored.size());
    for (const auto& entry : stored) {
      pace();
      const Value& record = entry.value;
      std::string_view id = entry.name();
      auto type = record.isRecord() ? nodeTypeFromName(record["type"].asString()) : std::nullopt;
      // A record without a known type cannot be expanded; it is as malformed as a non-record.
      if (!type) {
        warn("Removed malformed node " + std::string(id));
        continue;
      }
      Node& node = nodes.emplace_back(std::string(id), *type);
      for (const auto& field : record.asRecord()) {
        std::string_view key = field.name();
        if (key == "parent") {
          if (field.value.isString()) node.parent = std::string(field.value.asString());
        } else if (key == "children") {
          node.children.reserve(field.value.size());
          for (const Value& child : field.value.asList()) node.children.emplace_back(idText(child));
        } else if (key != "id" && key != "type" && !field.value.isUndefined()) {
          node.set(key, field.value);
        }
      }
      if (!compacted) {
        for (Field field : detail::templateFor(*type).order) {
          std::string_view key = fieldName(field);
          if (!record.asRecord().has(key)) warn("Node " + node.id + ": backfilled missing field \"" + std::string(key) + "\"");
        }
      }
    }
  }

  /// False when two nodes share an id.
  bool indexNodes() {
    index.reserve(nodes.size());
    // Index lines are fetched a few nodes ahead, so the misses overlap instead of adding up.
    constexpr std::uint32_t AHEAD = 16;
    std::vector<std::uint64_t> hashes(nodes.size());
    for (std::uint32_t i = 0; i < nodes.size(); ++i) hashes[i] = hashId(nodes[i].id);
    for (std::uint32_t i = 0; i < nodes.size(); ++i) {
      pace();
      if (i + AHEAD < nodes.size()) index.prefetch(hashes[i + AHEAD]);
      if (!index.insert(i, hashes[i])) return false;
    }
    removed.assign(nodes.size(), false);
    return true;
  }

  // The common case in one walk: when the stored tree needs no repair at all (every child
  // link names an existing non-page node that no other parent claims, only containers have
  // children, the page order lists every page once and the pages reach every node), this
  // sets each node's parent to the one that lists it and returns the page order. Anything
  // else returns nothing, having changed only parents that the full repair sets the same
  // way, and the full repair takes over.
  std::optional<std::vector<std::string>> cleanTree(const Value& storedOrder) {
    std::size_t pageCount = 0;
    for (const Node& node : nodes) pageCount += node.isPage();
    const List& listed = storedOrder.asList();
    if (listed.size() != pageCount) return std::nullopt;
    std::vector<bool> claimed(nodes.size(), false);
    std::vector<std::string> order;
    order.reserve(pageCount);
    std::vector<std::uint32_t> stack;
    std::vector<std::uint64_t> hashes;
    std::size_t reached = 0;
    for (const Value& entry : listed) {
      std::uint32_t page = entry.isString() ? index.find(entry.asString()) : NONE;
      if (page == NONE || !nodes[page].isPage() || claimed[page]) return std::nullopt;
      claimed[page] = true;
      nodes[page].parent.reset();
      order.push_back(nodes[page].id);
      stack.push_back(page);
      while (!stack.empty()) {
        pace();
        std::uint32_t at = stack.back();
        stack.pop_back();
        ++reached;
        const Node& node = nodes[at];
        if (!node.children.empty() && !isContainerType(node.type)) return std::nullopt;
        // The children's index lines are fetched together before they are looked up.
        hashes.resize(node.children.size());
        for (std::size_t c = 0; c < node.children.size(); ++c) {
          hashes[c] = hashId(node.children[c]);
          index.prefetch(hashes[c]);
        }
        // Children go on the stack last first, so they are visited in list order, depth first.
        for (std::size_t c = node.children.size(); c-- > 0;) {
          std::uint32_t child = index.find(node.children[c], hashes[c]);
          if (child == NONE || claimed[child] || nodes[child].isPage()) return std::nullopt;
          claimed[child] = true;
          Node& claimedNode = nodes[child];
          if (claimedNode.parent != node.id) claimedNode.parent = node.id;
          stack.push_back(child);
        }
      }
    }
    if (reached != nodes.size()) return std::nullopt;
    return order;
  }

  // The rest of step 2: links to nodes that do not exist, children of leaf types.
  void dropDanglingLinks() {
    firstLink.resize(nodes.size());
    linkCount.assign(nodes.size(), 0);
    for (std::uint32_t i = 0; i < nodes.size(); ++i) {
      pace();
      Node& node = nodes[i];
      firstLink[i] = static_cast<std::uint32_t>(links.size());
      std::size_t kept = 0;
      for (std::size_t c = 0; c < node.children.size(); ++c) {
        std::uint32_t child = index.find(node.children[c]);
        if (child == NONE) continue;
        links.push_back(child);
        if (kept != c) node.children[kept] = std::move(node.children[c]);
        ++kept;
      }
      if (kept != node.children.size()) {
        warn("Node " + node.id + ": removed " + std::to_string(node.children.size() - kept) + " dangling child link(s)");
        node.children.resize(kept);
      }
      if (kept && !isContainerType(node.type)) {
        warn("Node " + node.id + " (" + std::string(node.typeName()) + ") cannot hold children; removed " +
             std::to_string(kept) + " child link(s)");
        node.children.clear();
        links.resize(firstLink[i]);
        kept = 0;
      }
      linkCount[i] = static_cast<std::uint32_t>(kept);
    }
  }

  // Step 3.
  std::vector<std::string> pageOrder(const Value& stored) {
    std::vector<std::string> order;
    std::vector<bool> listed(nodes.size(), false);
    for (const Value& entry : stored.asList()) {
      std::uint32_t at = entry.isString() ? index.find(entry.asString()) : NONE;
      if (at == NONE || !nodes[at].isPage()) {
        warn("Removed dangling page reference " + idText(entry));
      } else if (listed[at]) {
        warn("Removed repeated page reference " + nodes[at].id);
      } else {
        listed[at] = true;
        order.push_back(nodes[at].id);
      }
    }
    for (std::uint32_t i = 0; i < nodes.size(); ++i) {
      if (!nodes[i].isPage()) continue;
      nodes[i].parent.reset();
      if (!listed[i]) {
        warn("Page " + nodes[i].id + " was missing from page order; appended");
        order.push_back(nodes[i].id);
      }
    }
    return order;
  }

  // Steps 4 and 5: claim children from the pages down, remove what no page reaches.
  // The walk is depth-first in list order, so a node listed twice stays with the parent
  // that reaches it first in that order (a child's own subtree comes before its siblings).
  void claimFromPages(const std::vector<std::string>& order) {
    std::vector<bool> claimed(nodes.size(), false);
    parentOf.assign(nodes.size(), NONE);
    struct Frame {
      std::uint32_t at;
      std::uint32_t next = 0;  // next listed child to look at
      std::uint32_t kept = 0;  // children kept so far (compacted to the front)
    };
    std::vector<Frame> stack;
    for (const auto& pageId : order) {
      std::uint32_t page = index.find(pageId);
      claimed[page] = true;
      stack.push_back({page});
      while (!stack.empty()) {
        pace();
        Frame& frame = stack.back();
        std::uint32_t at = frame.at;
        Node& node = nodes[at];
        std::uint32_t* slice = links.data() + firstLink[at];
        if (frame.next == linkCount[at]) {
          node.children.resize(frame.kept);
          linkCount[at] = frame.kept;
          stack.pop_back();
          continue;
        }
        std::uint32_t c = frame.next++;
        std::uint32_t child = slice[c];
        const std::string& childId = node.children[c];
        if (child == at) {
          warn("Node " + node.id + " listed itself as a child; removed the link");
        } else if (nodes[child].isPage()) {
          warn("Page " + childId + " was listed as a child of " + node.id + "; removed the link");
        } else if (claimed[child]) {
          warn("Node " + childId + " was claimed by two parents; kept the first");
        } else {
          claimed[child] = true;
          parentOf[child] = at;
          nodes[child].parent = node.id;
          if (frame.kept != c) node.children[frame.kept] = std::move(node.children[c]);
          slice[frame.kept++] = child;
          stack.push_back({child});  // invalidates frame
        }
      }
    }
    for (std::uint32_t i = 0; i < nodes.size(); ++i) {
      if (claimed[i] || nodes[i].isPage()) continue;
      warn("Node " + nodes[i].id + " (\"" + std::string(nodes[i].name()) + "\") was orphaned and has been removed");
      removed[i] = true;
    }
  }

  // Step 6: no parent chain may loop. Claiming from the pages already guarantees this; the
  // net stays for input that reaches here some other way. Linear: each node is climbed once.
  void breakParentCycles() {
    enum : char { UNSEEN, CLIMBING, DONE };
    std::vector<char> state(nodes.size(), UNSEEN);
    std::vector<std::uint32_t> path;
    for (std::uint32_t start = 0; start < nodes.size(); ++start) {
      pace();
      if (removed[start]) continue;
      path.clear();
      std::uint32_t at = start;
      while (at != NONE && state[at] == UNSEEN && path.size() < 10000) {
        state[at] = CLIMBING;
        path.push_back(at);
        at = parentOf[at];
      }
      if (at != NONE && state[at] == CLIMBING) {
        Node& last = nodes[path.back()];
        warn("Broke a parent cycle at node " + last.id);
        last.parent.reset();
      }
      for (std::uint32_t visited : path) state[visited] = DONE;
    }
  }
};

}  // namespace

namespace {

Value repairedMeta(const Value& document) {
  return withMember(document["meta"].isRecord() ? document["meta"] : Value(Record()), "schemaVersion", SCHEMA_VERSION);
}

RepairedDocument finishRepair(Repair& repair, const Value& document) {
  repair.dropDanglingLinks();
  RepairedDocument result;
  result.pageOrder = repair.pageOrder(document["pageOrder"]);
  repair.claimFromPages(result.pageOrder);
  repair.breakParentCycles();
  if (std::find(repair.removed.begin(), repair.removed.end(), true) == repair.removed.end()) {
    result.nodes = std::move(repair.nodes);  // the usual case: nothing to move one by one
  } else {
    result.nodes.reserve(repair.nodes.size());
    for (std::size_t i = 0; i < repair.nodes.size(); ++i) {
      if (!repair.removed[i]) result.nodes.push_back(std::move(repair.nodes[i]));
    }
  }
  result.meta = repairedMeta(document);
  return result;
}

}  // namespace

RepairedDocument repairSteps(const Value& document, bool compacted, std::vector<std::string>& warnings,
                             LoadPacer* pacer) {
  Repair repair(warnings, pacer);
  repair.expand(document["nodes"].asRecord(), compacted);
  repair.indexNodes();  // the keys of one record are distinct
  return finishRepair(repair, document);
}

std::optional<RepairedDocument> repairExpandedNodes(const Value& document, std::vector<Node> nodes,
                                                    std::vector<std::string>& warnings, LoadPacer* pacer) {
  std::vector<std::string> found;
  Repair repair(found, pacer);
  repair.nodes = std::move(nodes);
  if (!repair.indexNodes()) return std::nullopt;
  if (auto order = repair.cleanTree(document["pageOrder"])) {
    RepairedDocument result;
    result.pageOrder = std::move(*order);
    result.nodes = std::move(repair.nodes);
    result.meta = repairedMeta(document);
    return result;
  }
  RepairedDocument result = finishRepair(repair, document);
  warnings.insert(warnings.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
  return result;
}

}  // namespace kovra
