/*
 * Keeps a list of unique ids in an order that can be changed by moving one id at a time, without
 * shifting the rest. The order lives in a height-balanced binary tree stored in parallel arrays;
 * it holds no sort keys, and a slot's position is its in-order rank, worked out from subtree
 * sizes. The arrays held_ (slot to name) and slotOf_ (name to slot) are inverses and must change
 * together. A move erases a slot and inserts the same one elsewhere, and writeTo reads the result
 * back as a list.
 */
#include "kovra/document-model/move-order.hpp"

#include <algorithm>
#include <utility>

#include "kovra/document-model/errors.hpp"

namespace kovra {

MoveOrder::MoveOrder(const std::vector<std::string>& ids) : names_(ids) {
  auto n = static_cast<std::int32_t>(names_.size());
  nameOf_.reserve(names_.size());
  for (std::int32_t i = 0; i < n; ++i) {
    if (!nameOf_.emplace(names_[static_cast<std::size_t>(i)], i).second) {
      throw KovraError("Cannot order a list with a repeated id: " + names_[static_cast<std::size_t>(i)]);
    }
  }
  held_.resize(names_.size());
  slotOf_.resize(names_.size());
  for (std::int32_t i = 0; i < n; ++i) held_[static_cast<std::size_t>(i)] = slotOf_[static_cast<std::size_t>(i)] = i;
  left_.assign(names_.size(), NONE);
  right_.assign(names_.size(), NONE);
  parent_.assign(names_.size(), NONE);
  height_.assign(names_.size(), 1);
  size_.assign(names_.size(), 1);
  root_ = build(0, n - 1, NONE);
}

std::int32_t MoveOrder::build(std::int32_t from, std::int32_t to, std::int32_t parent) {
  if (from > to) return NONE;
  // Splitting at the middle gives a balanced tree from the start. For five ids, slot 2 is the root
  // with slots 0 and 3 as children, and 1 and 4 are their right children.
  std::int32_t middle = from + (to - from) / 2;
  parent_[middle] = parent;
  left_[middle] = build(from, middle - 1, middle);
  right_[middle] = build(middle + 1, to, middle);
  update(middle);
  return middle;
}

// Reads the children's stored values, so those must be correct first; callers work from the bottom
// up.
void MoveOrder::update(std::int32_t slot) noexcept {
  height_[slot] = 1 + std::max(heightOf(left_[slot]), heightOf(right_[slot]));
  size_[slot] = 1 + sizeOf(left_[slot]) + sizeOf(right_[slot]);
}

void MoveOrder::replaceChild(std::int32_t parent, std::int32_t from, std::int32_t to) noexcept {
  // No parent means that the replaced slot was the root.
  if (parent == NONE) {
    root_ = to;
  } else if (left_[parent] == from) {
    left_[parent] = to;
  } else {
    right_[parent] = to;
  }
  if (to != NONE) parent_[to] = parent;
}

std::int32_t MoveOrder::rotateLeft(std::int32_t slot) noexcept {
  std::int32_t pivot = right_[slot];
  replaceChild(parent_[slot], slot, pivot);
  right_[slot] = left_[pivot];
  if (left_[pivot] != NONE) parent_[left_[pivot]] = slot;
  left_[pivot] = slot;
  parent_[slot] = pivot;
  // slot now hangs below pivot, so it has to be updated first.
  update(slot);
  update(pivot);
  return pivot;
}

std::int32_t MoveOrder::rotateRight(std::int32_t slot) noexcept {
  std::int32_t pivot = left_[slot];
  replaceChild(parent_[slot], slot, pivot);
  left_[slot] = right_[pivot];
  if (right_[pivot] != NONE) parent_[right_[pivot]] = slot;
  right_[pivot] = slot;
  parent_[slot] = pivot;
  update(slot);
  update(pivot);
  return pivot;
}

void MoveOrder::rebalanceFrom(std::int32_t slot) noexcept {
  while (slot != NONE) {
    update(slot);
    std::int32_t balance = heightOf(left_[slot]) - heightOf(right_[slot]);
    if (balance > 1) {
      // If the left child leans to the right, a single rotation would only shift the excess height
      // to the other side, so the child is rotated first.
      if (heightOf(left_[left_[slot]]) < heightOf(right_[left_[slot]])) rotateLeft(left_[slot]);
      slot = rotateRight(slot);
    } else if (balance < -1) {
      if (heightOf(right_[right_[slot]]) < heightOf(left_[right_[slot]])) rotateRight(right_[slot]);
      slot = rotateLeft(slot);
    }
    // Climbs to the root even when no rotation was needed, because an insert or erase changes the
    // size of every ancestor.
    slot = parent_[slot];
  }
}

std::size_t MoveOrder::rankOf(std::int32_t slot) const noexcept {
  auto rank = static_cast<std::size_t>(sizeOf(left_[slot]));
  while (parent_[slot] != NONE) {
    std::int32_t parent = parent_[slot];
    // Coming up from a right child, the parent and its left subtree come earlier in the order. In
    // the five-slot tree, slot 4 starts at 0, gains 1 at slot 3 and 2 + 1 at slot 2, giving rank
    // 4.
    if (right_[parent] == slot) rank += static_cast<std::size_t>(sizeOf(left_[parent])) + 1;
    slot = parent;
  }
  return rank;
}

std::int64_t MoveOrder::indexOf(std::string_view id) const {
  auto found = nameOf_.find(id);
  if (found == nameOf_.end()) return -1;
  return static_cast<std::int64_t>(rankOf(slotOf_[static_cast<std::size_t>(found->second)]));
}

const std::string& MoveOrder::at(std::size_t index) const {
  std::int32_t slot = root_;
  auto rank = static_cast<std::int32_t>(index);
  while (slot != NONE) {
    std::int32_t leftSize = sizeOf(left_[slot]);
    if (rank < leftSize) {
      slot = left_[slot];
    } else if (rank == leftSize) {
      return names_[static_cast<std::size_t>(held_[static_cast<std::size_t>(slot)])];
    } else {
      // Leaves out the left subtree and this slot: index 3 of five becomes 3 - (2 + 1) = 0 within
      // the root's right subtree.
      rank -= leftSize + 1;
      slot = right_[slot];
    }
  }
  throw KovraError("Position " + std::to_string(index) + " is outside the list.");
}

void MoveOrder::erase(std::int32_t slot) noexcept {
  if (left_[slot] != NONE && right_[slot] != NONE) {
    // Swap places with the in-order successor by exchanging the ids the two slots hold.
    std::int32_t successor = right_[slot];
    while (left_[successor] != NONE) successor = left_[successor];
    std::swap(held_[static_cast<std::size_t>(slot)], held_[static_cast<std::size_t>(successor)]);
    slotOf_[static_cast<std::size_t>(held_[static_cast<std::size_t>(slot)])] = slot;
    slotOf_[static_cast<std::size_t>(held_[static_cast<std::size_t>(successor)])] = successor;
    slot = successor;
  }
  // At most one child remains here, since a successor has no left child.
  std::int32_t child = left_[slot] != NONE ? left_[slot] : right_[slot];
  std::int32_t parent = parent_[slot];
  replaceChild(parent, slot, child);
  left_[slot] = right_[slot] = parent_[slot] = NONE;
  height_[slot] = size_[slot] = 1;
  rebalanceFrom(parent);
  // The slot left over now holds the erased id (after a possible exchange).
  erasedSlot_ = slot;
}

// Expects a detached slot with height and size 1, as erase leaves it.
void MoveOrder::insertAt(std::int32_t slot, std::size_t rank) noexcept {
  if (root_ == NONE) {
    root_ = slot;
    parent_[slot] = NONE;
    return;
  }
  std::int32_t at = root_;
  auto remaining = static_cast<std::int32_t>(rank);
  for (;;) {
    std::int32_t leftSize = sizeOf(left_[at]);
    // A tie goes left, which puts the new slot just before the one that held this rank.
    if (remaining <= leftSize) {
      if (left_[at] == NONE) {
        left_[at] = slot;
        break;
      }
      at = left_[at];
    } else {
      remaining -= leftSize + 1;
      if (right_[at] == NONE) {
        right_[at] = slot;
        break;
      }
      at = right_[at];
    }
  }
  parent_[slot] = at;
  rebalanceFrom(at);
}

std::size_t MoveOrder::move(std::string_view id, std::int64_t index) {
  auto found = nameOf_.find(id);
  if (found == nameOf_.end()) throw KovraError("Cannot move " + std::string(id) + ": it is not in the list.");
  std::int32_t slot = slotOf_[static_cast<std::size_t>(found->second)];
  std::size_t oldIndex = rankOf(slot);
  erase(slot);
  slot = erasedSlot_;  // holds the moved id after erase
  auto remaining = static_cast<std::int64_t>(sizeOf(root_));
  // The index counts positions with the id already taken out: moving a to 2 in a, b, c, d gives b,
  // c, a, d. A negative index, or one at or past the remaining count, means the end.
  std::size_t rank = index < 0 || index >= remaining ? static_cast<std::size_t>(remaining) : static_cast<std::size_t>(index);
  insertAt(slot, rank);
  return oldIndex;
}

void MoveOrder::writeTo(std::vector<std::string>& list) const {
  list.clear();
  list.reserve(names_.size());
  std::vector<std::int32_t> stack;
  std::int32_t slot = root_;
  // In-order walk with an explicit stack, which holds no more slots than the tree is high.
  while (slot != NONE || !stack.empty()) {
    while (slot != NONE) {
      stack.push_back(slot);
      slot = left_[slot];
    }
    slot = stack.back();
    stack.pop_back();
    list.push_back(names_[static_cast<std::size_t>(held_[static_cast<std::size_t>(slot)])]);
    slot = right_[slot];
  }
}

}  // namespace kovra
