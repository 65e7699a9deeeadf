#pragma once
// NodeTable: the store's nodes by id, iterable in insertion order.
//
// Nodes never move once stored, so a node's address is stable until it is removed: the
// nodes a file was read into stay in the list they were read into (adopt), later ones go
// into fixed-size chunks. Ids are found through an open-addressing hash table of slot
// numbers (linear probing, stored hashes, tombstones); insertion order is a doubly linked
// list through the slots. A bare hash map of nodes costs one allocation per node; this
// costs none beyond the node's own field block.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "kovra/document-model/load-pacing.hpp"
#include "kovra/document-model/nodes.hpp"

namespace kovra::detail {

class NodeTable {
 public:
  NodeTable() = default;
  NodeTable(const NodeTable& other);
  NodeTable& operator=(const NodeTable&) = delete;

  std::size_t size() const noexcept { return live_; }
  Node* find(std::string_view id) noexcept;
  const Node* find(std::string_view id) const noexcept { return const_cast<NodeTable*>(this)->find(id); }
  /// Hints that id will be looked up soon. Batches call prefetchEntry a few operations
  /// ahead and prefetchSlot (which reads the entry, by then at hand) a little later.
  void prefetchEntry(std::string_view id) const noexcept;
  void prefetchSlot(std::string_view id) const noexcept;
  /// Makes room for `count` nodes in the id index, so that a large batch of inserts does
  /// not rehash as it grows.
  void reserve(std::size_t count);
  /// Stores a node whose id is not present yet.
  Node& insert(Node node);
  /// Takes over nodes with distinct ids, none present yet, in their order and where they
  /// are (the list is kept, not copied). The table must be empty.
  void adopt(std::vector<Node> nodes, LoadPacer* pacer = nullptr);
  /// Removes the node; returns false when it is not present.
  bool erase(std::string_view id);

  /// While a batch is open, removed nodes keep their place in the insertion order so
  /// that a rolled-back batch can put them back exactly where they were.
  void beginBatch() noexcept { batchOpen_ = true; }
  /// Inserts made while reviving take back the place of a node removed in this batch.
  void setReviving(bool reviving) noexcept { reviving_ = reviving; }
  /// Forgets the places kept for removed nodes.
  void endBatch();

  template <typename Visit>
  void forEach(Visit&& visit) const {
    for (std::uint32_t slot = head_; slot != NONE; slot = slots_[slot].next) {
      if (slots_[slot].live) visit(nodeAt(slot));
    }
  }

  /// Heap bytes owned by the table itself (node storage and hash index), not by the nodes.
  std::size_t ownBytes() const noexcept;

 private:
  static constexpr std::uint32_t NONE = 0xFFFFFFFFu;
  static constexpr std::uint32_t EMPTY = 0xFFFFFFFFu;
  static constexpr std::uint32_t TOMBSTONE = 0xFFFFFFFEu;
  static constexpr std::uint32_t CHUNK_BITS = 10;
  static constexpr std::uint32_t CHUNK_SIZE = 1u << CHUNK_BITS;

  // Everything about a slot but its node.
  struct Slot {
    std::uint64_t hash = 0;
    std::uint32_t prev = NONE;
    std::uint32_t next = NONE;
    bool live = false;    // holds a node of the table
    bool linked = false;  // in the insertion order (live, or removed in the open batch)
    bool bornInBatch = false;  // inserted while the open batch runs
  };

  Node& nodeAt(std::uint32_t slot) noexcept {
    if (slot < adopted_.size()) return adopted_[slot];
    slot -= static_cast<std::uint32_t>(adopted_.size());
    return chunks_[slot >> CHUNK_BITS][slot & (CHUNK_SIZE - 1)];
  }
  const Node& nodeAt(std::uint32_t slot) const noexcept { return const_cast<NodeTable*>(this)->nodeAt(slot); }
  static std::uint64_t hashOf(std::string_view id) noexcept;
  std::size_t probe(std::string_view id, std::uint64_t hash) const noexcept;
  void grow(std::size_t atLeast = 0);
  std::uint32_t allocateSlot();
  void link(std::uint32_t slot) noexcept;

  std::vector<Node> adopted_;                     // slots 0 .. adopted_.size() - 1
  std::vector<std::unique_ptr<Node[]>> chunks_;   // the slots after them
  std::vector<Slot> slots_;
  // Each entry: the slot number in the low half (or EMPTY, TOMBSTONE) and the high half
  // of the id's hash in the upper half, so that most probes never touch a slot.
  std::vector<std::uint64_t> index_;
  static std::uint32_t slotOf(std::uint64_t entry) noexcept { return static_cast<std::uint32_t>(entry); }
  static std::uint32_t tagOf(std::uint64_t hash) noexcept { return static_cast<std::uint32_t>(hash >> 32); }
  static std::uint64_t entryOf(std::uint32_t slot, std::uint64_t hash) noexcept {
    return (static_cast<std::uint64_t>(tagOf(hash)) << 32) | slot;
  }
  std::vector<std::uint32_t> freeSlots_;
  std::size_t live_ = 0;
  std::size_t used_ = 0;  // live plus tombstones in index_
  std::uint32_t head_ = NONE;
  std::uint32_t tail_ = NONE;
  bool batchOpen_ = false;
  bool reviving_ = false;
  std::vector<std::uint32_t> removedInBatch_;
  std::vector<std::uint32_t> bornInBatch_;
  void unlink(std::uint32_t slot, std::size_t position);
  std::size_t positionOfSlot(std::uint32_t slot) const noexcept;
};

}  // namespace kovra::detail
