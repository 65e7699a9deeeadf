/*
 * Works out which nodes a transaction touched, which changed in geometry, and which changed in the
 * layer tree. The three getters share one computation: the first call fills all three sets and
 * later calls return them unchanged. It reads the operations next to their inverse, which supplies
 * the former parents.
 */
#include "kovra/document-model/document.hpp"

#include <algorithm>
#include <unordered_set>

#include "document-internal.hpp"

namespace kovra {

// ---- Change ----

const IdSet& Change::touched() const {
  compute();
  return touched_;
}
const IdSet& Change::structural() const {
  compute();
  return structural_;
}
const IdSet& Change::tree() const {
  compute();
  return tree_;
}

namespace {
bool isGeometryKey(std::string_view key) {
  static constexpr std::string_view KEYS[] = {"x",      "y",       "width",       "height",      "rotation",
                                              "originX", "originY", "layout",      "layoutChild", "constraints",
                                              "characters", "style", "autoResize"};
  return std::find(std::begin(KEYS), std::end(KEYS), key) != std::end(KEYS);
}
}  // namespace

void Change::compute() const {
  if (computed_) return;
  computed_ = true;
  const Transaction& tx = *transaction_;
  // The inverse holds the ops' inverse groups in reverse order; find each group's start.
  std::size_t end = tx.inverse.size();
  // A parent whose child list changed: its geometry and its place in the layer tree.
  auto childListChanged = [this](const std::optional<std::string>& parent) {
    if (!parent) return;
    structural_.insert(*parent);
    tree_.insert(*parent);
  };
  // Operations are taken forwards while `end` moves backwards through the inverse. With group
  // sizes 1 and 3, the first operation owns inverse entries [3, 4) and the second [0, 3).
  for (std::size_t i = 0; i < tx.ops.size(); ++i) {
    std::size_t count = i < tx.inverseGroupSizes.size() ? tx.inverseGroupSizes[i] : 0;
    std::size_t start = end >= count ? end - count : 0;
    const Operation& op = tx.ops[i];
    switch (op.t) {
      case OpKind::insert:
        touched_.insert(op.id);
        structural_.insert(op.id);
        tree_.insert(op.id);
        childListChanged(op.parent);
        break;
      case OpKind::remove: {
        touched_.insert(op.id);
        tree_.insert(op.id);
        // The operation names only one id; adding the group's ids marks everything that undoing
        // the removal would bring back.
        for (std::size_t j = start; j < end; ++j) touched_.insert(tx.inverse[j].id);
        if (start < end) {
          childListChanged(tx.inverse[start].parent);
        }
        break;
      }
      case OpKind::set:
        touched_.insert(op.id);
        // A key can count for geometry or for the tree; other keys only mark the node as touched.
        if (isGeometryKey(op.keyName())) structural_.insert(op.id);
        if (op.keyName() == "visible" || op.keyName() == "opacity") tree_.insert(op.id);
        break;
      case OpKind::move:
        touched_.insert(op.id);
        structural_.insert(op.id);
        tree_.insert(op.id);
        childListChanged(op.parent);
        // The operation holds the new parent and the inverse the old one; both child lists
        // changed.
        if (start < end) {
          childListChanged(tx.inverse[start].parent);
        }
        break;
    }
    end = start;
  }
}

}  // namespace kovra
