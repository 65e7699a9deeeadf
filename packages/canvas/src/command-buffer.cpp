/*
 * Packs the strings and raw bytes of commands into side arrays, leaving only an index or offset in
 * the word stream. A string repeated within a batch is stored once, found through an
 * open-addressing hash table whose slots hold the index plus one, 0 meaning free. Clearing empties
 * the arrays and the table together, so an index is valid only until then.
 */
#include "kovra/canvas/command-buffer.hpp"

#include <algorithm>

namespace kovra {
namespace {

std::uint32_t hashOf(std::string_view text) noexcept {
  std::uint32_t hash = 2166136261u;  // FNV-1a
  for (unsigned char c : text) hash = (hash ^ c) * 16777619u;
  return hash;
}

}  // namespace

void CommandBuffer::growStringSlots() {
  // Doubling from 64 keeps the size a power of two, which the mask relies on.
  std::vector<std::uint32_t> slots(std::max<std::size_t>(64, stringSlots_.size() * 2), 0);
  std::size_t mask = slots.size() - 1;
  for (std::uint32_t index = 0; index < stringEnds_.size(); ++index) {
    std::size_t slot = hashOf(stringAt(*this, index)) & mask;
    while (slots[slot] != 0) slot = (slot + 1) & mask;
    slots[slot] = index + 1;
  }
  stringSlots_ = std::move(slots);
}

void CommandBuffer::string(std::string_view value) {
  // At most half the slots are used, so a probe always meets a free one: the 33rd string would
  // need 66 of 64, and the table grows to 128.
  if ((stringEnds_.size() + 1) * 2 > stringSlots_.size()) growStringSlots();
  std::size_t mask = stringSlots_.size() - 1;
  std::size_t slot = hashOf(value) & mask;
  for (; stringSlots_[slot] != 0; slot = (slot + 1) & mask) {
    std::uint32_t index = stringSlots_[slot] - 1;
    if (stringAt(*this, index) == value) {
      words_.push_back(index);
      return;
    }
  }
  auto index = static_cast<std::uint32_t>(stringEnds_.size());
  text_.insert(text_.end(), value.begin(), value.end());
  // Only ends are kept: "ab" then "cde" gives 2 and 5, and stringAt takes the previous end as the
  // start.
  stringEnds_.push_back(static_cast<std::uint32_t>(text_.size()));
  stringSlots_[slot] = index + 1;
  words_.push_back(index);
}

void CommandBuffer::bytes(const std::uint8_t* data, std::size_t size) {
  words_.push_back(static_cast<std::uint32_t>(bytes_.size()));
  bytes_.insert(bytes_.end(), data, data + size);
}

void CommandBuffer::clear() noexcept {
  words_.clear();
  numbers_.clear();
  text_.clear();
  stringEnds_.clear();
  bytes_.clear();
  std::fill(stringSlots_.begin(), stringSlots_.end(), 0);
}

std::string_view stringAt(const CommandBuffer& buffer, std::uint32_t index) {
  const auto& ends = buffer.stringEnds();
  std::uint32_t start = index == 0 ? 0 : ends[index - 1];
  return {reinterpret_cast<const char*>(buffer.text().data()) + start, ends[index] - start};
}

}  // namespace kovra
