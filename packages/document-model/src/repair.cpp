#include "kovra/document-model/repair.hpp"

#include <unordered_map>

#include "kovra/document-model/document.hpp"
#include "kovra/document-model/json.hpp"
#include "node-templates.hpp"

namespace kovra {
namespace {

// An id as it appears in a message: strings as they are, anything else as JSON text.
std::string idText(const Value& id) { return id.isString() ? std::string(id.asString()) : toJson(id); }

constexpr std::uint32_t NONE = ~0u;

struct Repair {
  std::vector<std::string>& warnings;
  std::vector<Node> nodes;
  std::vector<bool> removed;
  std::unordered_map<std::string_view, std::uint32_t> index;

  std::uint32_t find(std::string_view id) const {
    auto found = index.find(id);
    return found == index.end() || removed[found->second] ? NONE : found->second;
  }
  void warn(std::string message) { warnings.push_back(std::move(message)); }

  // Step 1 and the per-node part of step 2: expansion, malformed records, backfilling.
  void expand(const Record& stored, bool compacted) {
    nodes.reserve(stored.size());
    index.reserve(stored.size());
    for (const auto& entry : stored) {
      const Value& record = entry.value;
      std::string_view id = entry.name();
      auto type = record.isRecord() ? nodeTypeFromName(record["type"].asString()) : std::nullopt;
      // A record without a known type cannot be expanded; it is as malformed as a non-record.
      if (!type) {
        warn("Removed malformed node " + std::string(id));
        continue;
      }
      Node node(std::string(id), *type);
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
      index.emplace(entry.name(), static_cast<std::uint32_t>(nodes.size()));
      nodes.push_back(std::move(node));
    }
    removed.assign(nodes.size(), false);
  }

  // The rest of step 2: links to nodes that do not exist, children of leaf types.
  void dropDanglingLinks() {
    for (Node& node : nodes) {
      std::size_t before = node.children.size();
      std::erase_if(node.children, [&](const std::string& child) { return find(child) == NONE; });
      if (node.children.size() != before) {
        warn("Node " + node.id + ": removed " + std::to_string(before - node.children.size()) + " dangling child link(s)");
      }
      if (!node.children.empty() && !isContainerType(node.type)) {
        warn("Node " + node.id + " (" + std::string(node.typeName()) + ") cannot hold children; removed " +
             std::to_string(node.children.size()) + " child link(s)");
        node.children.clear();
      }
    }
  }

  // Step 3.
  std::vector<std::string> pageOrder(const Value& stored) {
    std::vector<std::string> order;
    std::vector<bool> listed(nodes.size(), false);
    for (const Value& entry : stored.asList()) {
      std::uint32_t at = entry.isString() ? find(entry.asString()) : NONE;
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
  void claimFromPages(const std::vector<std::string>& order) {
    std::vector<bool> claimed(nodes.size(), false);
    std::vector<std::uint32_t> stack;
    for (const auto& pageId : order) {
      std::uint32_t page = find(pageId);
      claimed[page] = true;
      stack.push_back(page);
      while (!stack.empty()) {
        Node& node = nodes[stack.back()];
        stack.pop_back();
        std::vector<std::string> kept;
        kept.reserve(node.children.size());
        for (auto& childId : node.children) {
          std::uint32_t child = find(childId);
          if (child == NONE) continue;
          if (nodes[child].id == node.id) {
            warn("Node " + node.id + " listed itself as a child; removed the link");
          } else if (nodes[child].isPage()) {
            warn("Page " + childId + " was listed as a child of " + node.id + "; removed the link");
          } else if (claimed[child]) {
            warn("Node " + childId + " was claimed by two parents; kept the first");
          } else {
            claimed[child] = true;
            nodes[child].parent = node.id;
            kept.push_back(std::move(childId));
          }
        }
        node.children = std::move(kept);
        // Pre-order: the first child is walked first.
        for (auto it = node.children.rbegin(); it != node.children.rend(); ++it) stack.push_back(find(*it));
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
      if (removed[start]) continue;
      path.clear();
      std::uint32_t at = start;
      while (at != NONE && state[at] == UNSEEN && path.size() < 10000) {
        state[at] = CLIMBING;
        path.push_back(at);
        at = nodes[at].parent ? find(*nodes[at].parent) : NONE;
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

RepairedDocument repairSteps(const Value& document, bool compacted, std::vector<std::string>& warnings) {
  Repair repair{warnings, {}, {}, {}};
  repair.expand(document["nodes"].asRecord(), compacted);
  repair.dropDanglingLinks();
  RepairedDocument result;
  result.pageOrder = repair.pageOrder(document["pageOrder"]);
  repair.claimFromPages(result.pageOrder);
  repair.breakParentCycles();
  result.nodes.reserve(repair.nodes.size());
  for (std::size_t i = 0; i < repair.nodes.size(); ++i) {
    if (!repair.removed[i]) result.nodes.push_back(std::move(repair.nodes[i]));
  }
  result.meta = withMember(document["meta"].isRecord() ? document["meta"] : Value(Record()), "schemaVersion",
                           SCHEMA_VERSION);
  return result;
}

}  // namespace kovra
