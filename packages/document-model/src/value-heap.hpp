#pragma once
// Heap blocks behind Value. Private to the package.

#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kovra/document-model/value.hpp"

namespace kovra::detail {

struct HeapString {
  std::uint32_t refs;
  std::uint32_t size;
  char data[1];

  static HeapString* make(std::string_view text);
  std::string_view view() const noexcept { return {data, size}; }
};

// Heap lists and records may carry the JSON text of a shared packed value; such a
// block is frozen: copy-on-write always copies it, even when it has one owner.
struct HeapList {
  std::uint32_t refs = 1;
  std::vector<Value> items;
  Value packedText;
  std::uint64_t packedBytes = 0;
};

struct HeapRecord {
  std::uint32_t refs = 1;
  std::vector<Record::Entry> entries;
  Value packedText;
  std::uint64_t packedBytes = 0;
  // Key positions, built on first lookup of a large record and dropped by every change.
  std::unique_ptr<std::unordered_map<std::string_view, std::uint32_t>> index;
};

constexpr std::size_t RECORD_INDEX_THRESHOLD = 16;

}  // namespace kovra::detail

namespace kovra {

// Access to Value internals for the package's own helpers (packed values).
struct ValueAccess {
  static detail::HeapList* list(const List& list) noexcept { return list.heap_; }
  static detail::HeapRecord* record(const Record& record) noexcept { return record.heap_; }
};

}  // namespace kovra
