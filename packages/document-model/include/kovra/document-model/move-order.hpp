#pragma once
// MoveOrder: an order-statistic tree over a list of ids, for long runs of reorderings
// inside one large container. Each move costs O(log n) instead of a list splice.
//
// A balanced (AVL) tree over the slots of the initial list, with heights and subtree
// sizes per slot. `move(id, index)` takes the id out and re-inserts it at `index`
// (below 0 or at or past the last position means last) and returns the old index, so
// a sequence of moves gives exactly the list that splicing one by one would give.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kovra {

class MoveOrder {
 public:
  /// Throws KovraError("Cannot order a list with a repeated id: <id>") for a repeated id.
  explicit MoveOrder(const std::vector<std::string>& ids);

  std::size_t size() const noexcept { return names_.size(); }
  /// Position of id, or -1 when it is not in the list.
  std::int64_t indexOf(std::string_view id) const;
  const std::string& at(std::size_t index) const;
  /// Throws KovraError for an unknown id.
  std::size_t move(std::string_view id, std::int64_t index);
  void writeTo(std::vector<std::string>& list) const;

 private:
  static constexpr std::int32_t NONE = -1;
  std::int32_t build(std::int32_t from, std::int32_t to, std::int32_t parent);
  std::int32_t sizeOf(std::int32_t slot) const noexcept { return slot == NONE ? 0 : size_[slot]; }
  std::int32_t heightOf(std::int32_t slot) const noexcept { return slot == NONE ? 0 : height_[slot]; }
  void update(std::int32_t slot) noexcept;
  void replaceChild(std::int32_t parent, std::int32_t from, std::int32_t to) noexcept;
  std::int32_t rotateLeft(std::int32_t slot) noexcept;
  std::int32_t rotateRight(std::int32_t slot) noexcept;
  void rebalanceFrom(std::int32_t slot) noexcept;
  std::size_t rankOf(std::int32_t slot) const noexcept;
  void erase(std::int32_t slot) noexcept;
  void insertAt(std::int32_t slot, std::size_t rank) noexcept;

  std::vector<std::string> names_;                            // the initial ids, never changed
  std::unordered_map<std::string_view, std::int32_t> nameOf_;  // id -> position in names_
  std::vector<std::int32_t> held_;                            // slot -> name it holds
  std::vector<std::int32_t> slotOf_;                          // name -> slot holding it
  std::vector<std::int32_t> left_, right_, parent_, height_, size_;
  std::int32_t root_ = NONE;
  std::int32_t erasedSlot_ = NONE;
};

}  // namespace kovra
