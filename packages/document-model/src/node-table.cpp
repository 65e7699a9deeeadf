#include "node-table.hpp"

#include <algorithm>
#include <cstring>

namespace kovra::detail {

NodeTable::NodeTable(const NodeTable& other) {
  // Rebuilt in insertion order: the copy has no holes and the same iteration order.
  other.forEach([&](const Node& node) { insert(node); });
}

std::uint64_t NodeTable::hashOf(std::string_view id) noexcept {
  // FNV-1a with a final mix; ids are short.
  std::uint64_t hash = 1469598103934665603ull;
  for (unsigned char c : id) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  hash ^= hash >> 29;
  hash *= 0xbf58476d1ce4e5b9ull;
  hash ^= hash >> 32;
  return hash;
}

std::size_t NodeTable::probe(std::string_view id, std::uint64_t hash) const noexcept {
  // Returns the position holding id, or the first free position on its probe path.
  std::size_t mask = index_.size() - 1;
  std::size_t position = hash & mask;
  std::size_t firstFree = SIZE_MAX;
  for (;;) {
    std::uint64_t entry = index_[position];
    std::uint32_t slotNumber = slotOf(entry);
    if (slotNumber == EMPTY) return firstFree != SIZE_MAX ? firstFree : position;
    if (slotNumber == TOMBSTONE) {
      if (firstFree == SIZE_MAX) firstFree = position;
    } else if ((entry >> 32) == tagOf(hash)) {
      const Slot& slot = slotAt(slotNumber);
      if (slot.live && slot.hash == hash && slot.node.id == id) return position;
    }
    position = (position + 1) & mask;
  }
}

std::size_t NodeTable::positionOfSlot(std::uint32_t slotNumber) const noexcept {
  std::size_t mask = index_.size() - 1;
  for (std::size_t position = slotAt(slotNumber).hash & mask;; position = (position + 1) & mask) {
    if (slotOf(index_[position]) == slotNumber) return position;
    if (slotOf(index_[position]) == EMPTY) return SIZE_MAX;
  }
}

Node* NodeTable::find(std::string_view id) noexcept {
  if (index_.empty()) return nullptr;
  std::uint64_t hash = hashOf(id);
  std::size_t mask = index_.size() - 1;
  for (std::size_t position = hash & mask;; position = (position + 1) & mask) {
    std::uint64_t entry = index_[position];
    std::uint32_t slotNumber = slotOf(entry);
    if (slotNumber == EMPTY) return nullptr;
    if (slotNumber == TOMBSTONE || (entry >> 32) != tagOf(hash)) continue;
    Slot& slot = slotAt(slotNumber);
    if (slot.live && slot.hash == hash && slot.node.id == id) return &slot.node;
  }
}

void NodeTable::prefetchEntry(std::string_view id) const noexcept {
  if (!index_.empty()) __builtin_prefetch(&index_[hashOf(id) & (index_.size() - 1)]);
}

void NodeTable::prefetchSlot(std::string_view id) const noexcept {
  if (index_.empty()) return;
  std::uint64_t hash = hashOf(id);
  std::uint64_t entry = index_[hash & (index_.size() - 1)];
  std::uint32_t slotNumber = slotOf(entry);
  if (slotNumber < slotCount_ && (entry >> 32) == tagOf(hash)) __builtin_prefetch(&slotAt(slotNumber));
}

void NodeTable::reserve(std::size_t count) {
  if ((count + removedInBatch_.size() + 1) * 2 > index_.size()) grow(count);
}

void NodeTable::grow(std::size_t atLeast) {
  std::size_t capacity = index_.empty() ? 64 : index_.size();
  // Keep the load (live and tombstones) at or below one half.
  while ((std::max(live_, atLeast) + removedInBatch_.size() + 1) * 2 > capacity) capacity *= 2;
  index_.assign(capacity, EMPTY);
  used_ = 0;
  std::size_t mask = capacity - 1;
  for (std::uint32_t slot = head_; slot != NONE; slot = slotAt(slot).next) {
    std::size_t position = slotAt(slot).hash & mask;
    while (slotOf(index_[position]) != EMPTY) position = (position + 1) & mask;
    index_[position] = entryOf(slot, slotAt(slot).hash);
    ++used_;
  }
}

std::uint32_t NodeTable::allocateSlot() {
  if (!freeSlots_.empty()) {
    std::uint32_t slot = freeSlots_.back();
    freeSlots_.pop_back();
    return slot;
  }
  if ((slotCount_ & (CHUNK_SIZE - 1)) == 0) chunks_.push_back(std::make_unique<Slot[]>(CHUNK_SIZE));
  return slotCount_++;
}

Node& NodeTable::insert(Node node) {
  if ((used_ + 1) * 2 > index_.size()) grow();
  std::uint64_t hash = hashOf(node.id);
  if (reviving_) {
    // A rollback puts back what existed before the batch: prefer the place of a node that
    // was there before it started over one the batch itself inserted under the same id.
    Slot* place = nullptr;
    for (std::uint32_t kept : removedInBatch_) {
      Slot& slot = slotAt(kept);
      if (slot.live || slot.hash != hash || slot.node.id != node.id) continue;
      if (!place || (place->bornInBatch && !slot.bornInBatch)) place = &slot;
    }
    if (place) {
      place->node = std::move(node);
      place->live = true;
      ++live_;
      return place->node;
    }
  }
  std::size_t position = probe(node.id, hash);
  std::uint32_t slotNumber = allocateSlot();
  Slot& slot = slotAt(slotNumber);
  slot.node = std::move(node);
  slot.hash = hash;
  slot.live = true;
  slot.linked = true;
  if (batchOpen_) {
    slot.bornInBatch = true;
    bornInBatch_.push_back(slotNumber);
  }
  slot.prev = tail_;
  slot.next = NONE;
  if (tail_ != NONE) slotAt(tail_).next = slotNumber;
  tail_ = slotNumber;
  if (head_ == NONE) head_ = slotNumber;
  if (slotOf(index_[position]) == EMPTY) ++used_;
  index_[position] = entryOf(slotNumber, hash);
  ++live_;
  return slot.node;
}

bool NodeTable::erase(std::string_view id) {
  if (index_.empty()) return false;
  std::uint64_t hash = hashOf(id);
  std::size_t position = probe(id, hash);
  std::uint32_t slotNumber = slotOf(index_[position]);
  if (slotNumber == EMPTY || slotNumber == TOMBSTONE) return false;
  Slot& slot = slotAt(slotNumber);
  if (slot.node.id != id) return false;
  --live_;
  if (batchOpen_) {
    // Keep the slot linked and indexed (as dead) so a rollback can revive it in place.
    slot.live = false;
    removedInBatch_.push_back(slotNumber);
    return true;
  }
  slot.live = false;
  unlink(slotNumber, position);
  return true;
}

void NodeTable::unlink(std::uint32_t slotNumber, std::size_t position) {
  Slot& slot = slotAt(slotNumber);
  if (position != SIZE_MAX) index_[position] = TOMBSTONE;
  if (slot.prev != NONE) slotAt(slot.prev).next = slot.next; else head_ = slot.next;
  if (slot.next != NONE) slotAt(slot.next).prev = slot.prev; else tail_ = slot.prev;
  slot.node = Node();
  slot.prev = slot.next = NONE;
  slot.linked = false;
  freeSlots_.push_back(slotNumber);
}

void NodeTable::endBatch() {
  batchOpen_ = false;
  reviving_ = false;
  for (std::uint32_t slotNumber : removedInBatch_) {
    // A node removed, revived and removed again is listed twice: unlink it once.
    const Slot& slot = slotAt(slotNumber);
    if (!slot.live && slot.linked) unlink(slotNumber, positionOfSlot(slotNumber));
  }
  removedInBatch_.clear();
  for (std::uint32_t slotNumber : bornInBatch_) slotAt(slotNumber).bornInBatch = false;
  bornInBatch_.clear();
}

std::size_t NodeTable::ownBytes() const noexcept {
  return chunks_.size() * CHUNK_SIZE * sizeof(Slot) + index_.capacity() * sizeof(std::uint64_t) +
         freeSlots_.capacity() * sizeof(std::uint32_t);
}

}  // namespace kovra::detail
