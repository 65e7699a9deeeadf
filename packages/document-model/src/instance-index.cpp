#include "kovra/document-model/instance-index.hpp"

#include <algorithm>

#include "kovra/document-model/components.hpp"

namespace kovra {

InstanceIndex::InstanceIndex(KovraDocument& doc) : doc_(doc) {
  doc.forEachNode([&](const Node& node) { update(node.id); });
  // Only inserts, removes and sets of componentId or detached change what is listed; the
  // removed subtrees are the inserts of the inverse. Walking the operations is cheaper than
  // the change's touched set, which hashes every id of a large propagation batch.
  unsubscribe_ = doc.subscribe([this](const Change& change) {
    const Transaction& tx = change.transaction();
    for (const auto& op : tx.ops) {
      if (op.t == OpKind::insert || (op.t == OpKind::set && (op.keyName() == "componentId" || op.keyName() == "detached"))) {
        update(op.id);
      }
    }
    for (const auto& op : tx.inverse) {
      if (op.t == OpKind::insert) update(op.id);
    }
  });
}

InstanceIndex::~InstanceIndex() {
  if (unsubscribe_) unsubscribe_();
}

void InstanceIndex::update(const std::string& id) {
  const Node* node = doc_.get(id);
  bool listed = node && isLiveInstance(*node) && !insideRepeatCopy(id);
  std::string componentId = listed ? std::string(node->text(Field::componentId)) : std::string();
  auto found = instances_.find(id);
  if (found != instances_.end()) {
    if (listed && found->second.componentId == componentId) return;
    auto& members = byComponent_[found->second.componentId];
    members.erase(id);
    if (members.empty()) byComponent_.erase(found->second.componentId);
    instances_.erase(found);
  }
  if (!listed) return;
  std::uint64_t order = next_++;
  instances_.emplace(id, Entry{order, componentId});
  byComponent_[componentId].emplace(id, order);
}

std::vector<std::string> InstanceIndex::instancesOf(std::string_view componentId) const {
  auto found = byComponent_.find(std::string(componentId));
  if (found == byComponent_.end()) return {};
  std::vector<std::pair<std::uint64_t, std::string>> ordered;
  ordered.reserve(found->second.size());
  for (const auto& [id, order] : found->second) ordered.emplace_back(order, id);
  std::sort(ordered.begin(), ordered.end());
  std::vector<std::string> out;
  out.reserve(ordered.size());
  for (auto& entry : ordered) out.push_back(std::move(entry.second));
  return out;
}

}  // namespace kovra
