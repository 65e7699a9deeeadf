/*
 * Stores nodes in slots and finds them by id through a hash index that holds slot numbers, while
 * links between the slots keep insertion order. An insert hashes the id, probes for a free
 * position, takes a slot and links it at the tail; an erase turns the position into a tombstone
 * and frees the slot. While a batch is open, erased slots stay linked and indexed but dead, so
 * that a reviving insert can reuse them, and endBatch releases those still dead. Probing needs a
 * non-empty index with at least one EMPTY entry, which the half-full limit ensures.
 */
#include "node-table.hpp"

#include <algorithm>
#include <cstring>

namespace kovra::detail {

// Slots that are dead in an open batch of the source are skipped by forEach, and the copy starts
// with no batch open.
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
  // The low bits choose the home position and the high 32 bits become the tag, so both halves need
  // to be well mixed.
  hash ^= hash >> 29;
  hash *= 0xbf58476d1ce4e5b9ull;
  hash ^= hash >> 32;
  return hash;
}

// The index must not be empty, or the mask would wrap around; insert grows it first and erase
// checks for it.
std::size_t NodeTable::probe(std::string_view id, std::uint64_t hash) const noexcept {
  // Returns the position holding id, or the first free position on its probe path.
  std::size_t mask = index_.size() - 1;
  std::size_t position = hash & mask;
  std::size_t firstFree = SIZE_MAX;
  for (;;) {
    std::uint64_t entry = index_[position];
    std::uint32_t slotNumber = slotOf(entry);
    // EMPTY ends the path, since an id is placed no further than the first such position. An
    // earlier tombstone is preferred, which keeps paths short.
    if (slotNumber == EMPTY) return firstFree != SIZE_MAX ? firstFree : position;
    if (slotNumber == TOMBSTONE) {
      if (firstFree == SIZE_MAX) firstFree = position;
    } else if ((entry >> 32) == tagOf(hash)) {
      const Slot& slot = slots_[slotNumber];
      // A dead slot kept by the open batch may carry the same id, so it is passed over and the
      // search goes on to a live one.
      if (slot.live && slot.hash == hash && nodeAt(slotNumber).id == id) return position;
    }
    position = (position + 1) & mask;
  }
}

// Searches by slot number instead of id, because a dead slot and a live one can share an id during
// a batch. SIZE_MAX means the slot has no index entry.
std::size_t NodeTable::positionOfSlot(std::uint32_t slotNumber) const noexcept {
  std::size_t mask = index_.size() - 1;
  for (std::size_t position = slots_[slotNumber].hash & mask;; position = (position + 1) & mask) {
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
    // A tombstone must not end the search: the id may have been placed beyond it while that
    // position was still taken.
    if (slotNumber == TOMBSTONE || (entry >> 32) != tagOf(hash)) continue;
    const Slot& slot = slots_[slotNumber];
    Node& node = nodeAt(slotNumber);
    if (slot.live && slot.hash == hash && node.id == id) return &node;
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
  // The size check also rules out EMPTY and TOMBSTONE, which are the two largest 32-bit values.
  // Only the home position is read, so an id placed further along gets no hint.
  if (slotNumber < slots_.size() && (entry >> 32) == tagOf(hash)) {
    __builtin_prefetch(&slots_[slotNumber]);
    __builtin_prefetch(&nodeAt(slotNumber));
  }
}

void NodeTable::reserve(std::size_t count) {
  // The count is a total, not an addition: grow uses the larger of it and live_. Dead slots of the
  // open batch still take index positions, so they are added.
  if ((count + removedInBatch_.size() + 1) * 2 > index_.size()) grow(count);
  // Exact for one large batch into an empty table, geometric for later ones.
  if (count > slots_.capacity()) slots_.reserve(std::max(count, slots_.capacity() * 3 / 2));
}

void NodeTable::grow(std::size_t atLeast) {
  std::size_t capacity = index_.empty() ? 64 : index_.size();
  // Keep the load (live and tombstones) at or below one half.
  while ((std::max(live_, atLeast) + removedInBatch_.size() + 1) * 2 > capacity) capacity *= 2;
  // Refilling from the linked list drops all tombstones but keeps the batch's dead slots, which a
  // rollback still needs. With 10 live nodes and 22 tombstones in 64 entries, the capacity stays
  // 64 and used_ falls to 10.
  index_.assign(capacity, EMPTY);
  used_ = 0;
  std::size_t mask = capacity - 1;
  for (std::uint32_t slot = head_; slot != NONE; slot = slots_[slot].next) {
    std::size_t position = slots_[slot].hash & mask;
    while (slotOf(index_[position]) != EMPTY) position = (position + 1) & mask;
    index_[position] = entryOf(slot, slots_[slot].hash);
    ++used_;
  }
}

std::uint32_t NodeTable::allocateSlot() {
  if (!freeSlots_.empty()) {
    std::uint32_t slot = freeSlots_.back();
    freeSlots_.pop_back();
    return slot;
  }
  auto slot = static_cast<std::uint32_t>(slots_.size());
  std::size_t inChunks = slot - adopted_.size();
  // A new chunk is due whenever the slots after the adopted ones fill the last chunk. With 10
  // adopted nodes, slot 10 starts the first chunk and slot 1034 the second. Existing chunks are
  // not resized, so node addresses hold.
  if ((inChunks & (CHUNK_SIZE - 1)) == 0) chunks_.push_back(std::make_unique<Node[]>(CHUNK_SIZE));
  slots_.emplace_back();
  return slot;
}

// Appends at the tail, so a reused low slot number still comes last in iteration.
void NodeTable::link(std::uint32_t slotNumber) noexcept {
  Slot& slot = slots_[slotNumber];
  slot.linked = true;
  slot.prev = tail_;
  slot.next = NONE;
  if (tail_ != NONE) slots_[tail_].next = slotNumber;
  tail_ = slotNumber;
  if (head_ == NONE) head_ = slotNumber;
}

Node& NodeTable::insert(Node node) {
  // Checked before probing, because grow rebuilds the index and would make a position found
  // earlier stale. At 64 entries, the insert that finds used_ at 32 triggers it, as 33 * 2 exceeds
  // 64.
  if ((used_ + 1) * 2 > index_.size()) grow();
  std::uint64_t hash = hashOf(node.id);
  if (reviving_) {
    // A rollback puts back what existed before the batch: prefer the place of a node that
    // was there before it started over one the batch itself inserted under the same id.
    std::uint32_t place = NONE;
    for (std::uint32_t kept : removedInBatch_) {
      const Slot& slot = slots_[kept];
      if (slot.live || slot.hash != hash || nodeAt(kept).id != node.id) continue;
      if (place == NONE || (slots_[place].bornInBatch && !slot.bornInBatch)) place = kept;
    }
    if (place != NONE) {
      nodeAt(place) = std::move(node);
      // The slot kept its links and index entry while dead, so setting it live is enough to
      // restore its old place in the order.
      slots_[place].live = true;
      ++live_;
      return nodeAt(place);
    }
  }
  std::size_t position = probe(node.id, hash);
  std::uint32_t slotNumber = allocateSlot();
  Node& stored = nodeAt(slotNumber);
  stored = std::move(node);
  Slot& slot = slots_[slotNumber];
  slot.hash = hash;
  slot.live = true;
  if (batchOpen_) {
    slot.bornInBatch = true;
    bornInBatch_.push_back(slotNumber);
  }
  link(slotNumber);
  // A reused tombstone is already counted in used_.
  if (slotOf(index_[position]) == EMPTY) ++used_;
  index_[position] = entryOf(slotNumber, hash);
  ++live_;
  return stored;
}

void NodeTable::adopt(std::vector<Node> nodes, LoadPacer* pacer) {
  // The list becomes slots 0 to count - 1 in its own order, which is why the table must be empty.
  adopted_ = std::move(nodes);
  auto count = static_cast<std::uint32_t>(adopted_.size());
  slots_.resize(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    paceWork(pacer);
    Slot& slot = slots_[i];
    slot.hash = hashOf(adopted_[i].id);
    slot.live = true;
    slot.linked = true;
    slot.prev = i ? i - 1 : NONE;
    slot.next = i + 1 < count ? i + 1 : NONE;
  }
  head_ = count ? 0 : NONE;
  tail_ = count ? count - 1 : NONE;
  live_ = count;
  std::size_t capacity = 64;
  while ((std::size_t(count) + 1) * 2 > capacity) capacity *= 2;
  index_.assign(capacity, EMPTY);
  std::size_t mask = capacity - 1;
  // The ids are distinct: each takes the first free place from its home. Index lines
  // are fetched a few nodes ahead, so the misses overlap instead of adding up.
  constexpr std::uint32_t AHEAD = 16;
  for (std::uint32_t i = 0; i < count; ++i) {
    paceWork(pacer);
    if (i + AHEAD < count) __builtin_prefetch(&index_[slots_[i + AHEAD].hash & mask], 1);
    std::size_t position = slots_[i].hash & mask;
    while (slotOf(index_[position]) != EMPTY) position = (position + 1) & mask;
    index_[position] = entryOf(i, slots_[i].hash);
  }
  used_ = count;
}

bool NodeTable::erase(std::string_view id) {
  if (index_.empty()) return false;
  std::uint64_t hash = hashOf(id);
  std::size_t position = probe(id, hash);
  std::uint32_t slotNumber = slotOf(index_[position]);
  // probe returns a free position when the id is absent.
  if (slotNumber == EMPTY || slotNumber == TOMBSTONE) return false;
  Slot& slot = slots_[slotNumber];
  if (nodeAt(slotNumber).id != id) return false;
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

// Clears the node, which releases what it holds, and offers the slot for reuse. used_ stays as it
// is, because the tombstone still takes up an index position.
void NodeTable::unlink(std::uint32_t slotNumber, std::size_t position) {
  Slot& slot = slots_[slotNumber];
  if (position != SIZE_MAX) index_[position] = TOMBSTONE;
  if (slot.prev != NONE) slots_[slot.prev].next = slot.next; else head_ = slot.next;
  if (slot.next != NONE) slots_[slot.next].prev = slot.prev; else tail_ = slot.prev;
  nodeAt(slotNumber) = Node();
  slot.prev = slot.next = NONE;
  slot.linked = false;
  freeSlots_.push_back(slotNumber);
}

void NodeTable::endBatch() {
  batchOpen_ = false;
  reviving_ = false;
  for (std::uint32_t slotNumber : removedInBatch_) {
    // A node removed, revived and removed again is listed twice: unlink it once.
    const Slot& slot = slots_[slotNumber];
    if (!slot.live && slot.linked) unlink(slotNumber, positionOfSlot(slotNumber));
  }
  removedInBatch_.clear();
  // Slots erased again in the batch are cleared here too, so a later reuse does not start out
  // marked.
  for (std::uint32_t slotNumber : bornInBatch_) slots_[slotNumber].bornInBatch = false;
  bornInBatch_.clear();
}

// Counts reserved capacity, not just the part in use.
std::size_t NodeTable::ownBytes() const noexcept {
  return adopted_.capacity() * sizeof(Node) + chunks_.size() * CHUNK_SIZE * sizeof(Node) +
         slots_.capacity() * sizeof(Slot) + index_.capacity() * sizeof(std::uint64_t) +
         freeSlots_.capacity() * sizeof(std::uint32_t);
}

}  // namespace kovra::detail
