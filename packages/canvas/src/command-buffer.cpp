#include "kovra/canvas/command-buffer.hpp"

namespace kovra {

void CommandBuffer::string(std::string_view value) {
  auto [entry, added] = stringIndex_.try_emplace(std::string(value), static_cast<std::uint32_t>(stringEnds_.size()));
  if (added) {
    text_.insert(text_.end(), value.begin(), value.end());
    stringEnds_.push_back(static_cast<std::uint32_t>(text_.size()));
  }
  words_.push_back(entry->second);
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
  stringIndex_.clear();
}

std::string_view stringAt(const CommandBuffer& buffer, std::uint32_t index) {
  const auto& ends = buffer.stringEnds();
  std::uint32_t start = index == 0 ? 0 : ends[index - 1];
  return {reinterpret_cast<const char*>(buffer.text().data()) + start, ends[index] - start};
}

}  // namespace kovra
